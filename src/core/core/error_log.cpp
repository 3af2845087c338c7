// Error-log records for failed start-ups.
#include "error_log.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <iostream>

namespace tavrel {

std::string format_error_record(Instant when, const std::string& message, const std::string& description) {
    const ZonedTime local = in_local_zone(when);
    const std::chrono::year_month_day date{local.local_date()};
    const auto millis = std::chrono::floor<std::chrono::milliseconds>(local.local() - local.local_date()).count() % 1000;
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02u-%02u %s,%03d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), local.hms().c_str(),
                  static_cast<int>(millis));
    return std::string(stamp) + " ERROR " + error_logger_name + " " + message + "\n" + description + "\n";
}

bool write_error_record(const std::string& path, const std::string& record) {
    std::cerr << record << std::flush;
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    // Records go to a regular file only, never to a device or a pipe that happens to bear the name.
    if (!QFileInfo(file.fileName()).isFile())
        return false;
    const qint64 before = file.size();
    const auto size = static_cast<qint64>(record.size());
    const bool whole = file.write(record.data(), size) == size;
    // A record cut short (a full disk) is taken back, so the next record never continues a broken line.
    if (!whole && file.size() > before && !file.resize(before))
        std::cerr << "error.log could not be restored after a cut record\n";
    file.close();
    return whole && file.error() == QFileDevice::NoError;
}

} // namespace tavrel
