// Alerts: the trigger that decides once a refresh whether the first upcoming occurrence is due for a start or a
// pre alert, the texts of its activity lines and spoken announcements, and the announcer's body that posts those
// texts (the threads it runs on are announcers.h's).
#pragma once

#include "clock.h"
#include "message_queue.h"
#include "observable.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

// What the trigger remembers between refreshes (kept in Globals by the caller).
struct AlertFlags {
    bool start_made = false;
    bool pre_made = false;
    Duration previous_remaining_time = std::chrono::days{14};
};

// The Settings tab's alert switches as read in one refresh.
struct AlertSwitches {
    bool sound_alerts = false;
    bool announce_start = false;
    bool announce_pre = false;
    // The seconds entry's text: decimal digits, or nothing for the default lead.
    std::string seconds_entry;
};

// One alert: its activity line (with the stamp's adjustment in seconds) and the announcer to start.
struct Alert {
    bool start_mode = false;
    std::string line;
    double adjust_time = 0;
    Duration pre_announce_time{};
};

struct AlertDecision {
    AlertFlags flags;
    // In the order they are made: the start alert before the pre alert.
    std::vector<Alert> alerts;
};

// The longest lead the seconds entry can give: the whole seconds a Duration holds. Larger entries are clamped
// to it, which makes every pre alert due as soon as its occurrence becomes the first upcoming one.
inline constexpr std::chrono::seconds longest_pre_announce_time =
    std::chrono::duration_cast<std::chrono::seconds>(Duration::max());

// The lead P from the seconds entry: its number of seconds, or 600 s when it is empty (blanks removed).
Duration pre_announce_time_from(std::string_view seconds_entry);

// One refresh of the trigger: `first_names` absent (or empty) when the search found nothing.
AlertDecision decide_alerts(const AlertFlags& flags, const std::optional<std::string>& first_names,
                            Duration first_remaining, const AlertSwitches& switches);

// "{names} has started..."
std::string start_alert_line(std::string_view names);
// "{names} will start in ...": the lead described in seconds, minutes, or minutes and seconds.
std::string pre_alert_line(std::string_view names, Duration pre_announce_time);
// The spoken text for one event: "Event: {event} has started." or "Event: {event} will start in ...".
std::string announcement_text(std::string_view event, bool start_mode, Duration pre_announce_time);

// The first names split at every ", ", in order.
std::vector<std::string> split_names(std::string_view names);

// The announcer's work without its thread: for each name, asks `is_ticked` at that moment and posts the text of
// each ticked one.
void announce_names(std::string_view first_names, const std::function<bool(const std::string&)>& is_ticked,
                    Duration pre_announce_time, bool start_mode, const std::function<void(std::string)>& post);

// The announcer's body: the tick states are read from the two columns (left first), texts go to `queue`, each
// tagged with its alert.
void announce_event(const std::string& first_names, const EventColumn& event_data_left,
                    const EventColumn& event_data_right, Duration pre_announce_time, bool mode,
                    const AlertTag& alert, MessageQueue& queue = message_queue);

} // namespace tavrel
