// EventsTZ: the two clocks, the cached schedule, the selection and the upcoming-event searches.
#pragma once

#include "clock.h"
#include "schedule.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrel {

// The next two upcoming instants among the selected events. The second pair is absent when the search
// window holds only one upcoming instant.
struct NextEvents {
    std::string first_names;
    Duration first_remaining{};
    std::optional<std::string> second_names;
    std::optional<Duration> second_remaining;
};

// The searches and clocks as pure functions of their inputs: `reading` is one reading of the computer's clock,
// `delay` the server-time delay. The named operations of EventsTZ read the clock once and call these.

// The server clock: the reading cut to whole seconds, less the delay, in the server zone.
ZonedTime server_clock_at(Instant reading, Duration delay);
// The user clock: the same moment in `zone`, and its weekday name in the server zone.
std::pair<ZonedTime, std::string> user_clock_at(Instant reading, Duration delay, const Zone& zone);
// The next two upcoming instants among the selected events, or nothing when there is none. Throws when the
// schedule is not usable and the selection is not empty.
std::optional<NextEvents> find_next_events(const Schedule& schedule, const std::vector<std::string>& selection,
                                           Instant reading, Duration delay);
// One event's countdown text ("HH:MM:SS\t HH:MM", ">N days\t Ddd HH:MM", ...), its local start time read in
// `zone`; nothing when the event has no occurrence in the search window. Throws when the schedule is not usable.
std::optional<std::string> countdown_text(const Schedule& schedule, const std::string& name, Instant reading,
                                          Duration delay, const Zone& zone);

// Where the schedule document comes from, and how a failure to get it is shown to the user.
class ScheduleSource {
public:
    virtual ~ScheduleSource() = default;
    // The document's body; throws when it cannot be had.
    virtual std::string fetch() = 0;
    // Shows the failure to the user; returns when the user has seen it.
    virtual void report_failure(const std::string& description) = 0;
};

class EventsTZ final {
public:
    EventsTZ() = delete;

    // Time-zone database name of the server zone (UTC+3; the sign is inverted by that naming convention).
    static inline const std::string str_srv_tz = "Etc/GMT-3";
    // The ticked event names in display order; replaced whole on every change, never edited in place.
    static inline std::vector<std::string> valid_events;
    static inline const std::array<std::string, 7> days_of_week{"Monday", "Tuesday", "Wednesday", "Thursday",
                                                                "Friday", "Saturday", "Sunday"};
    // The schedule document as read by the first successful fetch; empty until then.
    static inline std::shared_ptr<const Schedule> event_schedule_cache;

    // Returns the cached schedule, or fetches, reads and caches it from the source. When it cannot be fetched
    // or is not JSON, the source reports the failure and nothing is returned; the cache stays empty.
    static std::shared_ptr<const Schedule> get_event_schedule(ScheduleSource& source);

    // The cached schedule; throws when none is loaded.
    static const Schedule& schedule();
    // The server-time delay of Globals as a duration.
    static Duration delay();

    // The server clock: now, cut to whole seconds, less the server-time delay, in the server zone.
    static ZonedTime get_srv_dt();
    // The user clock: the same moment in the computer's zone, and its weekday name in the server zone.
    static std::pair<ZonedTime, std::string> get_user_dt();

    // The next two upcoming instants of the selection, or nothing when there is none.
    static std::optional<NextEvents> get_next_events();
    // The countdown text of one event, or nothing when it has no occurrence in the search window.
    static std::optional<std::string> get_next_event_by_name(const std::string& name);
};

// The remaining-time display of the next-events line: "H:MM:SS", "1 day, H:MM:SS", "N days, H:MM:SS",
// with ".ffffff" microseconds when there is a fraction of a second.
std::string format_duration(Duration duration);

// The next-events line for a search result.
std::string next_events_line(const std::optional<NextEvents>& next);

} // namespace tavrel
