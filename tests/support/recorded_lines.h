// A line output that records each line, for tests of code that writes lines for a reader outside the program.
#pragma once

#include "core/line_output.h"

#include <QStringList>

namespace tavrel::test {

class RecordedLines final : public LineOutput {
public:
    QStringList lines;
    void write_line(const QString& text) override { lines << text; }
};

} // namespace tavrel::test
