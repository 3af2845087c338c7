// The alert trigger, the alert and announcement texts, and the announcer's body.
#include "alerts.h"

#include <cstdint>
#include <utility>

namespace tavrel {

namespace {

using std::chrono::seconds;

// Decides at each refresh whether the first upcoming occurrence is due for a start or a pre alert,
// words both, and posts spoken texts for ticked events. decide_alerts keeps no state: it takes the
// flags of the previous refresh and returns updated ones, which the caller must pass in next time.
// The lead parsed from the seconds entry both sets when the pre alert is due and appears in its
// line. announce_event runs apart from the trigger, splitting the joined names and queueing a text
// for each ticked one.
constexpr seconds default_pre_announce_time{600};

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// "10 minutes", "1 minute", "45 seconds", "1 minutes and 30 seconds": the lead as the line and the text give it.
std::string lead_words(Duration pre_announce_time) {
    const std::int64_t p = std::chrono::duration_cast<seconds>(pre_announce_time).count();
    if (p < 60)
        return std::to_string(p) + " seconds";
    if (p == 60)
        return "1 minute";
    // Whole minutes leave out the seconds: 600 gives "10 minutes", while 630 falls through to "10
    // minutes and 30 seconds".
    if (p % 60 == 0)
        return std::to_string(p / 60) + " minutes";
    return std::to_string(p / 60) + " minutes and " + std::to_string(p % 60) + " seconds";
}

} // namespace

Duration pre_announce_time_from(std::string_view seconds_entry) {
    const std::string_view text = trimmed(seconds_entry);
    if (text.empty())
        return default_pre_announce_time;
    // The entry admits digits only; anything else is read as the default rather than ending the refresh.
    std::int64_t value = 0;
    const std::int64_t limit = longest_pre_announce_time.count();
    for (const char c : text) {
        if (c < '0' || c > '9')
            return default_pre_announce_time;
        const int digit = c - '0';
        // The test comes before the multiplication, so the sum cannot overflow. "90" goes 0, 9,
        // 90; once the value reaches the limit it stays there, and the loop still runs on so that
        // a later non-digit gives the default.
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }
    return seconds{value};
}

AlertDecision decide_alerts(const AlertFlags& flags, const std::optional<std::string>& first_names,
                            Duration first_remaining, const AlertSwitches& switches) {
    AlertDecision decision{flags, {}};
    // The flags go back unchanged here, remembered time included, so the next refresh that passes
    // compares with the value from before the gap.
    if (!switches.sound_alerts || !first_names || first_names->empty())
        return decision;
    AlertFlags& state = decision.flags;
    // A rise of the remaining time means the awaited occurrence has begun and a later one is now first.
    if (first_remaining > state.previous_remaining_time) {
        state.start_made = false;
        state.pre_made = false;
    }
    // Must follow the comparison above, which needs the older value: 5 s followed by 3600 s is a
    // rise and rearms both alerts, 5 s followed by 4 s is not.
    state.previous_remaining_time = first_remaining;
    const Duration lead = pre_announce_time_from(switches.seconds_entry);

    if (switches.announce_start && first_remaining < seconds{2} && !state.start_made) {
        // Stamped one second ahead: the refresh that sees 1 s left stands for the second the occurrence begins.
        decision.alerts.push_back({true, start_alert_line(*first_names), 1, lead});
        state.start_made = true;
    }
    // The bound is inclusive: a lead of 600 s is due at exactly 600 s left. The start alert does
    // not exclude this one, so an occurrence first seen at 1 s can yield both.
    if (switches.announce_pre && first_remaining <= lead && !state.pre_made) {
        decision.alerts.push_back({false, pre_alert_line(*first_names, lead), 0, lead});
        state.pre_made = true;
    }
    return decision;
}

std::string start_alert_line(std::string_view names) { return std::string(names) + " has started..."; }

std::string pre_alert_line(std::string_view names, Duration pre_announce_time) {
    return std::string(names) + " will start in " + lead_words(pre_announce_time) + "...";
}

std::string announcement_text(std::string_view event, bool start_mode, Duration pre_announce_time) {
    if (start_mode)
        return "Event: " + std::string(event) + " has started.";
    return "Event: " + std::string(event) + " will start in " + lead_words(pre_announce_time) + ".";
}

std::vector<std::string> split_names(std::string_view names) {
    std::vector<std::string> parts;
    for (;;) {
        const auto at = names.find(", ");
        // Without a further separator `at` is npos and substr takes the whole rest, so an empty
        // input yields one empty name.
        parts.emplace_back(names.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        names.remove_prefix(at + 2);
    }
}

void announce_names(std::string_view first_names, const std::function<bool(const std::string&)>& is_ticked,
                    Duration pre_announce_time, bool start_mode, const std::function<void(std::string)>& post) {
    for (const std::string& name : split_names(first_names))
        if (is_ticked(name))
            post(announcement_text(name, start_mode, pre_announce_time));
}

void announce_event(const std::string& first_names, const EventColumn& event_data_left,
                    const EventColumn& event_data_right, Duration pre_announce_time, bool mode,
                    const AlertTag& alert, MessageQueue& queue) {
    const auto ticked_in = [](const EventColumn& column, const std::string& name) -> std::optional<bool> {
        // The first record with the name decides for its column. An absent name and an unticked
        // one both count as false below, so the right column is asked in either case.
        for (const EventRecord& record : column)
            if (record.name == name)
                return record.variable->get();
        return std::nullopt;
    };
    const auto is_ticked = [&](const std::string& name) {
        return ticked_in(event_data_left, name).value_or(false) || ticked_in(event_data_right, name).value_or(false);
    };
    announce_names(first_names, is_ticked, pre_announce_time, mode,
                   [&](std::string text) { queue.put(std::move(text), alert); });
}

} // namespace tavrel
