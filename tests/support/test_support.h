// Shared test fixtures: a settable clock, instants built from dates and times, and the C library's local zone.
#pragma once

#include "core/clock.h"

#include <QByteArray>
#include <QMetaType>
#include <QtGlobal>

#include <chrono>
#include <ctime>

// Instants as columns of data-driven tests.
Q_DECLARE_METATYPE(tavrel::Instant)

namespace tavrel::test {

// The instant the fake clock reports; install it with clock::set_source(&read_fake_now).
inline Instant fake_now;
inline Instant read_fake_now() { return fake_now; }

// The server's clock runs three hours ahead of UTC all year. Written out here, not taken from the program, so
// that the program's own offset is checked against it.
inline constexpr std::chrono::seconds server_offset{3 * 3600};

// The instant at a date and time of day in UTC.
inline Instant utc(std::chrono::sys_days date, std::chrono::microseconds time_of_day) {
    return Instant{date + time_of_day};
}

// The instant at a date and time of day in UTC, field by field, with a part of a second (600ms, 123'999us)
// where one is wanted.
inline Instant utc(int y, unsigned mo, unsigned d, int h, int mi, int s, std::chrono::microseconds fraction = {}) {
    using namespace std::chrono;
    return utc(sys_days{year{y} / month{mo} / day{d}}, hours{h} + minutes{mi} + seconds{s} + fraction);
}

// The instant at a date and time of day on the server's clock.
inline Instant server(std::chrono::sys_days date, std::chrono::microseconds time_of_day) {
    return utc(date, time_of_day - server_offset);
}

// Microseconds since the epoch, to compare instants as numbers.
inline qint64 micros(Instant instant) { return instant.time_since_epoch().count(); }

// Sets the local zone (TZ) and makes the C library read it again.
inline void set_zone(const QByteArray& zone) {
    qputenv("TZ", zone);
    tzset();
}

// The UTC offset, in seconds, that the C library gives for an instant in the current local zone.
inline long local_offset(std::chrono::sys_seconds instant) {
    const std::time_t whole = std::chrono::system_clock::to_time_t(instant);
    std::tm parts{};
    localtime_r(&whole, &parts);
    return parts.tm_gmtoff;
}

// Sets the local zone for one scope (or only remembers it) and puts the previous one back.
class LocalZone final {
public:
    LocalZone() : had_zone_(qEnvironmentVariableIsSet("TZ")), saved_(qgetenv("TZ")) {}
    explicit LocalZone(const QByteArray& zone) : had_zone_(qEnvironmentVariableIsSet("TZ")), saved_(qgetenv("TZ")) {
        set_zone(zone);
    }
    ~LocalZone() {
        if (had_zone_)
            set_zone(saved_);
        else {
            qunsetenv("TZ");
            tzset();
        }
    }
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

private:
    bool had_zone_;
    QByteArray saved_;
};

} // namespace tavrel::test
