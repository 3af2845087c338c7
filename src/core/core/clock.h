// Instants, the replaceable "now", and date-times expressed in the server zone or the computer's zone.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace tavrel {

using Instant = std::chrono::sys_time<std::chrono::microseconds>;
using Duration = std::chrono::microseconds;

namespace clock {

// Every reading of "now" in the program goes through here.
Instant now();

// Replaces the source of "now" (nullptr restores the system clock). Used by tests to set and step time.
using Source = Instant (*)();
void set_source(Source source);
// The source in use (the system clock's when none was set).
Source source();

} // namespace clock

// The server zone: a fixed offset of three hours ahead of UTC all year.
inline constexpr std::chrono::seconds server_zone_offset{3 * 3600};

// English weekday names, Monday first, whatever the locale.
std::string_view weekday_name(unsigned monday_based_index);
std::string_view weekday_abbreviation(unsigned monday_based_index);

// "HH:MM:SS" (or "HH:MM") of a span of less than a day.
std::string clock_text(std::chrono::seconds time_of_day, bool with_seconds = true);

// An instant together with the UTC offset of the zone it is expressed in.
struct ZonedTime {
    Instant instant;
    std::chrono::seconds offset{0};

    std::chrono::local_time<std::chrono::microseconds> local() const {
        return std::chrono::local_time<std::chrono::microseconds>{instant.time_since_epoch() + offset};
    }
    std::chrono::local_days local_date() const { return std::chrono::floor<std::chrono::days>(local()); }
    // 0 for Monday up to 6 for Sunday.
    unsigned weekday_index() const;
    std::string_view weekday() const { return weekday_name(weekday_index()); }
    // "%H:%M:%S" and "%H:%M" of the local time of day.
    std::string hms() const;
    std::string hm() const;
};

// A time zone: the offset from UTC in force at an instant.
class Zone {
public:
    virtual ~Zone() = default;
    virtual std::chrono::seconds offset_at(Instant instant) const = 0;
};

// The computer's zone through the C library (honours TZ), with its daylight-saving rules.
const Zone& local_zone();

// A zone with one offset all year.
class FixedZone final : public Zone {
public:
    explicit constexpr FixedZone(std::chrono::seconds offset) : offset_(offset) {}
    std::chrono::seconds offset_at(Instant) const override { return offset_; }

private:
    std::chrono::seconds offset_;
};

inline ZonedTime in_zone(Instant instant, const Zone& zone) { return {instant, zone.offset_at(instant)}; }
ZonedTime in_server_zone(Instant instant);
// In the computer's zone, with the offset in force at that instant.
inline ZonedTime in_local_zone(Instant instant) { return in_zone(instant, local_zone()); }

// Converts a number of seconds, whole or fractional, to a duration in microseconds (rounded to the nearest).
Duration seconds_to_duration(double seconds);

} // namespace tavrel
