// The settings file's default table, and how a settings value is described in an error message.
#include "settings_map.h"

namespace tavrel {

// Built on the first call and shared afterwards. The reference stays valid while the program runs,
// which lets stored_or_default hand out references into the table.
const SettingsMap& default_settings() {
    // The braces become an object because every row is a pair starting with a text. A single row
    // of another shape would turn the whole table into a list, and lookups by key would throw.
    static const SettingsMap table = {
        {"Tavrels Clash", false},     {"Unique Clash", false},    {"Styria Clash", false},
        {"Carnage Arena", false},     {"Ghost Hunt", false},      {"BA Random", false},
        {"BA Party", false},          {"BA Guild", false},        {"BA Flag", false},
        {"BA Job", false},            {"Special Trade", false},   {"Fence Trade", false},
        {"Capture the Flag", false},  {"SA Solo", false},         {"SA Party", false},
        {"Anubis & Isis", false},     {"Selket & Neith", false},  {"Haroeris & Seth", false},
        {"Fortress War", false},      {"Daily Reset", false},     {"Clash of the Gods", false},
        {"Sound Alerts", false},      {"Voice Name", ""},         {"Announce Start", false},
        {"Announce Pre", false},      {"Announce Pre Time", 60},  {"Alert Volume", 50},
        {"Window Size", "500x500"},
    };
    return table;
}

// Goes by the stored type, not by what a text contains: 60 is "a whole number", "60" is "a text".
std::string kind_of(const SettingsMap& value) {
    switch (value.type()) {
    case SettingsMap::value_t::null: return "null";
    case SettingsMap::value_t::boolean: return "true/false";
    case SettingsMap::value_t::number_integer:
    case SettingsMap::value_t::number_unsigned: return "a whole number";
    case SettingsMap::value_t::number_float: return "a fractional number";
    case SettingsMap::value_t::string: return "a text";
    case SettingsMap::value_t::array: return "a list";
    case SettingsMap::value_t::object: return "an object";
    // Binary and discarded values end here.
    default: return "an unknown kind of value";
    }
}

} // namespace tavrel
