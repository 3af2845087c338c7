// The schedule document and its index of start times.
#include "schedule.h"

#include "clock.h"
#include "message_text.h"

#include <array>
#include <stdexcept>

namespace tavrel {

namespace {

// Reads one or two decimal digits from the front of text; returns the value and the number used.
std::pair<int, std::size_t> leading_number(std::string_view text) {
    int value = 0;
    std::size_t used = 0;
    while (used < text.size() && used < 2 && text[used] >= '0' && text[used] <= '9') {
        value = value * 10 + (text[used] - '0');
        ++used;
    }
    return {value, used};
}

// Bounds on the document from the network. Today's is about 6 KB, three levels deep, with 23 events of at
// most 7 weekdays. The JSON reader keeps members in order and looks for an equal name on every insertion, so
// an object of n members costs n^2/2 comparisons: bounding the members keeps a hostile document's cost to a
// fraction of a second.
constexpr std::size_t max_document_bytes = 1024 * 1024;
constexpr std::size_t max_nesting = 64;
constexpr std::size_t max_members = 256;

// What the text's shape exceeds, read before parsing (brackets and commas within strings not counted), so
// that neither the reader nor any later walk of the document goes deeper or meets a huge object.
std::optional<std::string> shape_beyond_bounds(std::string_view text) {
    // Per open array or object: whether it is an object, and its commas so far.
    struct Level {
        bool object;
        std::size_t commas;
    };
    std::array<Level, max_nesting> levels{};
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (in_string) {
            if (c == '\\')
                ++at;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (depth == max_nesting)
                return "nests arrays and objects more than " + std::to_string(max_nesting) + " levels deep";
            levels[depth++] = {c == '{', 0};
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        } else if (c == ',' && depth > 0 && levels[depth - 1].object && ++levels[depth - 1].commas >= max_members) {
            return "has an object of more than " + std::to_string(max_members) + " members";
        }
    }
    return std::nullopt;
}

int weekday_of_key(std::string_view key) {
    for (unsigned day = 0; day < 7; ++day)
        if (weekday_name(day) == key)
            return static_cast<int>(day);
    return -1;
}

} // namespace

std::optional<int> parse_time_of_day(std::string_view text) {
    const auto [hour, hour_digits] = leading_number(text);
    if (hour_digits == 0 || hour_digits >= text.size() || text[hour_digits] != ':')
        return std::nullopt;
    const std::string_view rest = text.substr(hour_digits + 1);
    const auto [minute, minute_digits] = leading_number(rest);
    if (minute_digits == 0 || minute_digits != rest.size() || hour > 23 || minute > 59)
        return std::nullopt;
    return hour * 60 + minute;
}

Schedule::Schedule(Json document) : document_(std::move(document)), usable_(document_.is_object()) {
    if (!usable_)
        return;
    events_.reserve(document_.size());
    for (const auto& [name, days] : document_.items()) {
        Event event{name, {}, {}};
        if (days.is_object()) {
            for (const auto& [key, times] : days.items()) {
                const int day = weekday_of_key(key);
                if (day < 0)
                    continue;
                event.has_day[day] = true;
                if (!times.is_array())
                    continue;
                for (const auto& time : times)
                    if (time.is_string())
                        if (const auto minutes = parse_time_of_day(time.get_ref<const std::string&>()))
                            event.minutes[day].push_back(*minutes);
            }
        }
        index_.emplace(event.name, events_.size());
        events_.push_back(std::move(event));
    }
}

void Schedule::require_usable() const {
    if (!usable_)
        throw std::runtime_error("the schedule document is not a JSON object of events (its top level is " +
                                 std::string(document_.type_name()) + ")");
}

std::optional<std::size_t> Schedule::find(const std::string& name) const {
    const auto found = index_.find(name);
    if (found == index_.end())
        return std::nullopt;
    return found->second;
}

std::shared_ptr<const Schedule> parse_schedule(std::string_view body) {
    if (body.size() > max_document_bytes)
        throw std::runtime_error("the schedule document is larger than " + std::to_string(max_document_bytes) +
                                 " bytes (" + std::to_string(body.size()) + " bytes)");
    if (const auto beyond = shape_beyond_bounds(body))
        throw std::runtime_error("the schedule document " + *beyond);
    Json document;
    try {
        document = Json::parse(body.begin(), body.end());
    } catch (const Json::parse_error& error) {
        throw std::runtime_error("the schedule document is not valid JSON: " + shortened(error.what()));
    } catch (const Json::exception& error) {
        // A number beyond the range of a double.
        throw std::runtime_error("the schedule document cannot be read: " + shortened(error.what()));
    }
    return std::make_shared<const Schedule>(std::move(document));
}

std::string schedule_listing(const Schedule& schedule) {
    schedule.require_usable();
    std::string text;
    for (const auto& [name, days] : schedule.document().items()) {
        text += name;
        text += '\n';
        if (days.is_object()) {
            for (const auto& [key, times] : days.items()) {
                if (!times.is_array())
                    continue;
                text += "  ";
                text += key;
                text += ": ";
                bool first = true;
                for (const auto& time : times) {
                    if (!time.is_string())
                        continue;
                    if (!first)
                        text += ", ";
                    text += time.get_ref<const std::string&>();
                    first = false;
                }
                text += '\n';
            }
        }
        text += '\n';
    }
    return text;
}

} // namespace tavrel
