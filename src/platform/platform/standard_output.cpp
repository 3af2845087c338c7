// The process's standard output as the program's line output.
#include "standard_output.h"

#include <QByteArray>

#include <cstdio>

namespace tavrel {

void StandardOutput::write_line(const QString& text) {
    const QByteArray line = (text + QLatin1Char('\n')).toLocal8Bit();
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fflush(stdout);
}

} // namespace tavrel
