// Shared test fixtures: a settable clock and the C library's local zone.
#pragma once

#include "core/clock.h"

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace tavrel::test {

// The instant the fake clock reports; install it with clock::set_source(&read_fake_now).
inline Instant fake_now;
inline Instant read_fake_now() { return fake_now; }

// Sets the local zone (TZ) and makes the C library read it again.
inline void set_zone(const QByteArray& zone) {
    qputenv("TZ", zone);
    tzset();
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
