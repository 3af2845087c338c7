// The clocks and the upcoming-event searches of EventsTZ.
#include "event.h"

#include "global_vars.h"

#include <cstdio>
#include <stdexcept>

namespace tavrel {

namespace {

using std::chrono::days;
using std::chrono::floor;
using std::chrono::minutes;
using std::chrono::seconds;

// The reading cut to whole seconds and pulled back by the server-time delay.
Instant delayed(Instant reading, Duration delay) { return floor<seconds>(reading) - delay; }

// The start of the search window: today's date in the server zone and today's weekday position (0 = Monday).
struct Window {
    // A server-zone calendar date carried in a sys_days, so its midnight is not yet a true UTC
    // instant; occurrence() takes the zone offset off.
    std::chrono::sys_days today;
    unsigned start;
};

// Relabels the local day count as sys_days so that days can be added to it. At 22:30 UTC on a
// Sunday the server zone already has 01:30 on Monday, so `today` is Monday's date and `start` is
// 0.
Window window_for(Instant server_now) {
    const ZonedTime server = in_server_zone(server_now);
    return {std::chrono::sys_days{server.local_date().time_since_epoch()}, server.weekday_index()};
}

// Turns a server-zone date and minute of the day into a true instant: minute 60 (01:00) becomes
// 22:00 UTC on the day before.
Instant occurrence(std::chrono::sys_days date, int minutes_of_day) {
    return Instant{date + minutes{minutes_of_day} - server_zone_offset};
}

std::string join_names(const Schedule& schedule, const std::vector<std::size_t>& indices) {
    std::string names;
    for (std::size_t i = 0; i < indices.size(); ++i) {
        if (i)
            names += ", ";
        names += schedule.events()[indices[i]].name;
    }
    return names;
}

} // namespace

ZonedTime server_clock_at(Instant reading, Duration delay) { return in_server_zone(delayed(reading, delay)); }

// The weekday returned is the server zone's, not that of `zone`, and the two can differ: a user on
// UTC at 22:30 on Sunday gets "Monday".
std::pair<ZonedTime, std::string> user_clock_at(Instant reading, Duration delay, const Zone& zone) {
    const ZonedTime user_time = in_zone(delayed(reading, delay), zone);
    return {user_time, std::string(in_server_zone(user_time.instant).weekday())};
}

// Keeps the two earliest distinct start instants in one pass over the window, each with the names
// of the events that share it. The remaining times are measured from the delayed reading, not the
// raw one.
std::optional<NextEvents> find_next_events(const Schedule& schedule, const std::vector<std::string>& selection,
                                           Instant reading, Duration delay) {
    if (selection.empty())
        return std::nullopt;
    schedule.require_usable();

    // Both clocks stand for the same instant; one reading keeps them on the same second.
    const Instant now = delayed(reading, delay);
    const Window window = window_for(now);

    // One flag for each event, by its index in the schedule. Selected names the schedule lacks are
    // skipped, and a name selected twice only sets the same flag again.
    std::vector<char> selected(schedule.events().size(), 0);
    for (const std::string& name : selection)
        if (const auto index = schedule.find(name))
            selected[*index] = 1;

    std::optional<Instant> first, second;
    std::vector<std::size_t> first_names, second_names;
    // Runs to the end of next week: 14 days from a Monday, 8 from a Sunday. Today's weekday
    // therefore comes up again a week later, so a weekly event whose time has already passed today
    // is still found.
    for (unsigned position = window.start; position < 14; ++position) {
        const unsigned day = position % 7;
        const std::chrono::sys_days date = window.today + days{position - window.start};
        for (std::size_t index = 0; index < schedule.events().size(); ++index) {
            const Schedule::Event& event = schedule.events()[index];
            if (!selected[index] || !event.has_day[day])
                continue;
            for (const int minutes_of_day : event.minutes[day]) {
                const Instant at = occurrence(date, minutes_of_day);
                // An event starting at this very instant counts as passed, so the remaining times
                // are always above zero.
                if (at <= now)
                    continue;
                // Starts are visited event by event, not in time order, so a later find can
                // displace the first. With 12:00 and 18:00 held, 11:00 moves 12:00 into second
                // place and drops 18:00. The old first must be moved down before it is
                // overwritten.
                if (!first || at < *first) {
                    second = first;
                    second_names = std::move(first_names);
                    first = at;
                    first_names = {index};
                } else if (at == *first) {
                    first_names.push_back(index);
                } else if (!second || at < *second) {
                    second = at;
                    second_names = {index};
                } else if (at == *second) {
                    second_names.push_back(index);
                }
            }
        }
    }
    if (!first)
        return std::nullopt;

    NextEvents result{join_names(schedule, first_names), *first - now, std::nullopt, std::nullopt};
    if (second) {
        result.second_names = join_names(schedule, second_names);
        result.second_remaining = *second - now;
    }
    return result;
}

// Gives the time left and the local start time, parted by a tab and a space. An unknown name, or
// an event with no start in the window, gives nothing.
std::optional<std::string> countdown_text(const Schedule& schedule, const std::string& name, Instant reading,
                                          Duration delay, const Zone& zone) {
    schedule.require_usable();
    const auto index = schedule.find(name);
    if (!index)
        return std::nullopt;
    const Schedule::Event& event = schedule.events()[*index];

    const Instant now = delayed(reading, delay);
    const Window window = window_for(now);

    std::optional<Instant> next;
    for (unsigned position = window.start; position < 14 && !next; ++position) {
        const unsigned day = position % 7;
        if (!event.has_day[day])
            continue;
        const std::chrono::sys_days date = window.today + days{position - window.start};
        // Stops at the first listed start after `now`, which is the earliest one only if the day's
        // minutes are in ascending order.
        for (const int minutes_of_day : event.minutes[day]) {
            const Instant at = occurrence(date, minutes_of_day);
            if (at > now) {
                next = at;
                break;
            }
        }
    }
    if (!next)
        return std::nullopt;

    const Duration remaining = *next - now;
    // Splits off whole days, leaving a rest below 24 hours, as clock_text requires.
    const auto whole_days = floor<days>(remaining);
    const std::chrono::hh_mm_ss rest{floor<seconds>(remaining - whole_days)};

    const ZonedTime local_start = in_zone(*next, zone);
    // The local weekday of the present, read without the server-time delay.
    const bool same_weekday = local_start.weekday_index() == in_zone(reading, zone).weekday_index();
    std::string time_text = local_start.hm();
    // Only weekdays are compared, so a start on the same weekday next week shows no day name; the
    // "days" part of the countdown tells it apart.
    if (!same_weekday)
        time_text = std::string(weekday_abbreviation(local_start.weekday_index())) + ' ' + time_text;

    std::string text;
    // From one day up only the day count is shown: 47 hours reads ">1 day", while 90 minutes reads
    // "01:30:00".
    if (whole_days.count() == 1)
        text = ">1 day";
    else if (whole_days.count() > 1)
        text = ">" + std::to_string(whole_days.count()) + " days";
    else
        text = clock_text(rest.to_duration());
    text += "\t ";
    text += time_text;
    return text;
}

// The first schedule that parses is kept, and later calls return it without touching the source.
// After a failure the cache stays empty, so the next call fetches again.
std::shared_ptr<const Schedule> EventsTZ::get_event_schedule(ScheduleSource& source) {
    if (event_schedule_cache)
        return event_schedule_cache;
    std::string description;
    try {
        event_schedule_cache = parse_schedule(source.fetch());
        return event_schedule_cache;
    } catch (const std::exception& failure) {
        // Copied because the exception ends with this handler, while the report is made after it.
        description = failure.what();
    }
    source.report_failure(description);
    return nullptr;
}

// Needs a filled cache, so get_event_schedule must have succeeded first. The reference stays good
// only while the cache holds that schedule.
const Schedule& EventsTZ::schedule() {
    if (!event_schedule_cache)
        throw std::logic_error("the schedule document has not been loaded");
    return *event_schedule_cache;
}

Duration EventsTZ::delay() { return seconds_to_duration(Globals::server_time_delay); }

ZonedTime EventsTZ::get_srv_dt() { return server_clock_at(clock::now(), delay()); }

std::pair<ZonedTime, std::string> EventsTZ::get_user_dt() { return user_clock_at(clock::now(), delay(), local_zone()); }

std::optional<NextEvents> EventsTZ::get_next_events() {
    // Tested before schedule() is called, so an empty selection gives nothing instead of throwing
    // when no schedule is loaded.
    if (valid_events.empty())
        return std::nullopt;
    return find_next_events(schedule(), valid_events, clock::now(), delay());
}

std::optional<std::string> EventsTZ::get_next_event_by_name(const std::string& name) {
    return countdown_text(schedule(), name, clock::now(), delay(), local_zone());
}

std::string format_duration(Duration duration) {
    // Rounding down keeps the rest at zero or above even for a negative duration: minus one second
    // becomes "-1 day, 23:59:59".
    const auto whole_days = floor<days>(duration);
    const Duration rest = duration - whole_days;
    const std::chrono::hh_mm_ss parts{rest};
    char text[80];
    int length = 0;
    if (whole_days.count() != 0)
        length = std::snprintf(text, sizeof text, "%lld day%s, ", static_cast<long long>(whole_days.count()),
                               whole_days.count() == 1 || whole_days.count() == -1 ? "" : "s");
    // Continues after the day part, or at the start of the buffer when there was none. Hours are
    // not padded: 90061 s reads "1 day, 1:01:01".
    length += std::snprintf(text + length, sizeof text - length, "%d:%02d:%02d",
                            static_cast<int>(parts.hours().count()), static_cast<int>(parts.minutes().count()),
                            static_cast<int>(parts.seconds().count()));
    // The fraction appears only when it is not zero: 1.5 s reads "0:00:01.500000".
    if (parts.subseconds().count() != 0)
        std::snprintf(text + length, sizeof text - length, ".%06d", static_cast<int>(parts.subseconds().count()));
    return text;
}

std::string next_events_line(const std::optional<NextEvents>& next) {
    if (!next)
        return "No Events selected!";
    std::string line = "Next Event: " + next->first_names + " in " + format_duration(next->first_remaining);
    // With a single upcoming instant in the search window there is nothing to name after the arrow.
    if (next->second_names && next->second_remaining)
        line += " -> " + *next->second_names + " in " + format_duration(*next->second_remaining);
    return line;
}

} // namespace tavrel
