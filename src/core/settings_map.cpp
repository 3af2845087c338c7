// How a settings value is described in an error message.
#include "settings_map.h"

namespace tavrel {

// Names the kind of a settings value in words for an error message. Signed and unsigned integers
// share one wording, since the difference lies only in storage, and kinds without a case get the
// default text.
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
    default: return "an unknown kind of value";
    }
}

} // namespace tavrel
