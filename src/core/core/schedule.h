// The schedule document as read, and the index of its start times that the searches walk.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tavrel {

using Json = nlohmann::ordered_json;

// Reads "%H:%M": hour 0-23 and minute 0-59, one or two digits each, nothing else in the text.
// Returns minutes since midnight, or nothing for any other text.
std::optional<int> parse_time_of_day(std::string_view text);

class Schedule final {
public:
    // One event of the document, in document order.
    struct Event {
        std::string name;
        // Per weekday (0 = Monday): whether the weekday is a key, and its valid start times in listed order.
        std::array<bool, 7> has_day{};
        std::array<std::vector<int>, 7> minutes;
    };

    // Takes the parsed document. A top level that is not an object makes the schedule unusable: the
    // searches and the listing throw. Within an event, entries of the wrong shape (an event that is not an
    // object, times that are not a list, a time that is not a valid "%H:%M" text) are left out.
    explicit Schedule(Json document);

    const Json& document() const { return document_; }
    // Throws when the document's top level is not an object.
    void require_usable() const;

    const std::vector<Event>& events() const { return events_; }
    // Index of the first event of that name in document order, or nothing.
    std::optional<std::size_t> find(const std::string& name) const;

private:
    Json document_;
    bool usable_ = false;
    std::vector<Event> events_;
    std::unordered_map<std::string, std::size_t> index_;
};

// Parses the body of the schedule document; throws std::runtime_error when it is not valid JSON, or is
// larger than 1 MB, nested more than 64 levels deep or holds an object of more than 256 members.
std::shared_ptr<const Schedule> parse_schedule(std::string_view body);

// The Schedule tab's listing: each event, its weekday lines and an empty line, in document order. Texts
// stand as the document gives them; what cannot be shown as text (an event that is not an object, times
// that are not a list, a time that is not text) is left out.
std::string schedule_listing(const Schedule& schedule);

} // namespace tavrel
