// Instants, the replaceable "now", and zoned date-times.
#include "clock.h"

#include <QDateTime>

#include <array>
#include <atomic>
#include <cmath>

namespace tavrel {

namespace {

// Supplies the current instant from a replaceable source and turns instants into wall-clock text.
// clock::now calls the function held in one atomic pointer, which starts as the system clock in
// microseconds. Zoned times take their offset from a constant for the server or from Qt for the
// computer, and hms and hm share one formatter.
Instant system_now() {
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

std::atomic<clock::Source> current_source{&system_now};

constexpr std::array<std::string_view, 7> names{"Monday", "Tuesday", "Wednesday", "Thursday",
                                                "Friday", "Saturday", "Sunday"};
constexpr std::array<std::string_view, 7> abbreviations{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

} // namespace

Instant clock::now() { return current_source.load(std::memory_order_relaxed)(); }

// A null source brings the system clock back, so now() has a function to call.
void clock::set_source(Source source) { current_source.store(source ? source : &system_now); }

clock::Source clock::source() { return current_source.load(); }

// Index 0 is Monday; above 6, at() throws std::out_of_range.
std::string_view weekday_name(unsigned monday_based_index) { return names.at(monday_based_index); }
std::string_view weekday_abbreviation(unsigned monday_based_index) { return abbreviations.at(monday_based_index); }

unsigned ZonedTime::weekday_index() const {
    // ISO numbers Monday 1 to Sunday 7, so Sunday becomes 6, the last index of the name tables.
    return std::chrono::weekday{local_date()}.iso_encoding() - 1;
}

// Written digit by digit: this runs dozens of times a second.
std::string clock_text(std::chrono::seconds time_of_day, bool with_seconds) {
    const std::chrono::hh_mm_ss parts{time_of_day};
    // Writes exactly two digits, so the value must be 0 to 99: 7 gives "07".
    const auto put = [](std::string& text, long value) {
        text += static_cast<char>('0' + value / 10);
        text += static_cast<char>('0' + value % 10);
    };
    std::string text;
    text.reserve(8);
    put(text, parts.hours().count());
    text += ':';
    put(text, parts.minutes().count());
    if (with_seconds) {
        text += ':';
        put(text, parts.seconds().count());
    }
    return text;
}

std::string ZonedTime::hms() const {
    return clock_text(std::chrono::floor<std::chrono::seconds>(local() - local_date()), true);
}

std::string ZonedTime::hm() const {
    return clock_text(std::chrono::floor<std::chrono::seconds>(local() - local_date()), false);
}

ZonedTime in_server_zone(Instant instant) { return {instant, server_zone_offset}; }

namespace {

// Qt's local time reads the system's zone as the C library does (TZ included, read again at each call).
class CLibraryZone final : public Zone {
public:
    std::chrono::seconds offset_at(Instant instant) const override {
        // floor rounds instants before 1970 down as well: half a second before the epoch becomes
        // -1, not 0.
        const qint64 whole = std::chrono::floor<std::chrono::seconds>(instant).time_since_epoch().count();
        return std::chrono::seconds{QDateTime::fromSecsSinceEpoch(whole, Qt::LocalTime).offsetFromUtc()};
    }
};

const CLibraryZone c_library_zone;

} // namespace

const Zone& local_zone() { return c_library_zone; }

// Rounds to the nearest microsecond and keeps the sign: -0.25 gives -250000.
Duration seconds_to_duration(double seconds) { return Duration{std::llround(seconds * 1e6)}; }

} // namespace tavrel
