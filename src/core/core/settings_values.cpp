// The settings record read from the settings map and written back to one: tick states, the voice, the
// announcement seconds, the alert volume (with its own reader of decimal numbers written as text) and the window
// geometry.
#include "settings_values.h"

#include "json_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tavrel {

namespace {

// The keys of the seven plain values, in the order a save writes them.
const std::string sound_alerts_key = "Sound Alerts";
const std::string voice_name_key = "Voice Name";
const std::string announce_start_key = "Announce Start";
const std::string announce_pre_key = "Announce Pre";
const std::string announce_pre_time_key = "Announce Pre Time";
const std::string alert_volume_key = "Alert Volume";
const std::string window_size_key = "Window Size";

// The value under `key`, or its default when the map lacks it.
const SettingsMap& stored_or_default(const SettingsMap& config, const std::string& key) {
    const auto found = config.find(key);
    // The result refers into config or into the shared default table, so config must outlive it.
    // For a key that neither holds, at() throws the JSON library's own exception, not ConfigError;
    // the seven keys above are all in the table.
    return found != config.end() ? *found : default_settings().at(key);
}

// Does not return, so readers can end with a call to it and need no value after it. A null is
// named without its content, as in: "Sound Alerts" in config.txt is null, not true or false. Other
// kinds are followed by their shortened content in parentheses.
[[noreturn]] void refuse(const std::string& key, const SettingsMap& value, const std::string& wanted) {
    const std::string shown = value.is_null() ? std::string() : " (" + shortened(config_text_of(value)) + ")";
    throw ConfigError("\"" + key + "\" in config.txt is " + kind_of(value) + shown + ", not " + wanted);
}

// Folds A to Z only, whatever the locale; other bytes must match exactly.
bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// A tick state: true/false, a whole number (true unless 0), or one of the usual true/false words.
bool read_flag(const std::string& key, const SettingsMap& value) {
    switch (value.type()) {
    case SettingsMap::value_t::boolean: return value.get<bool>();
    case SettingsMap::value_t::number_integer: return value.get<std::int64_t>() != 0;
    case SettingsMap::value_t::number_unsigned: return value.get<std::uint64_t>() != 0;
    case SettingsMap::value_t::string: {
        const std::string& text = value.get_ref<const std::string&>();
        // The whole text has to match and blanks are not trimmed: "YES" is true, while " yes" is
        // refused. The number 2 counts as true, but the text "2" is refused.
        for (const char* word : {"true", "yes", "on", "1"})
            if (ascii_equal_ignoring_case(text, word))
                return true;
        for (const char* word : {"false", "no", "off", "0"})
            if (ascii_equal_ignoring_case(text, word))
                return false;
        break;
    }
    // Null, fractional numbers, lists and objects go on to the refusal below, so 1.0 is not taken
    // as true.
    default: break;
    }
    refuse(key, value, "true or false");
}

// True for an empty text too, which is how read_announce_pre_time lets an empty entry through
// unchanged.
bool all_ascii_digits(std::string_view text) {
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The voice list shows any value; null means no voice, and a value that is not text shows as the file writes it.
QString read_voice_name(const SettingsMap& value) {
    if (value.is_null())
        return {};
    if (value.is_string())
        return QString::fromStdString(value.get_ref<const std::string&>());
    return QString::fromStdString(config_text_of(value));
}

// The seconds entry takes only an empty text or digits; anything else leaves it empty.
QString read_announce_pre_time(const std::string& key, const SettingsMap& value) {
    switch (value.type()) {
    // Null is the one kind refused here, and since refuse throws, control does not run into the
    // next case.
    case SettingsMap::value_t::null: refuse(key, value, "a number of seconds");
    case SettingsMap::value_t::number_unsigned: return QString::number(value.get<std::uint64_t>());
    case SettingsMap::value_t::number_integer: {
        const std::int64_t seconds = value.get<std::int64_t>();
        // A negative number such as -5 leaves the entry empty and raises no error.
        return seconds >= 0 ? QString::number(seconds) : QString();
    }
    case SettingsMap::value_t::string: {
        const std::string& text = value.get_ref<const std::string&>();
        // Digits are kept as written, so "060" keeps its leading zero and the length is not
        // limited here.
        return all_ascii_digits(text) ? QString::fromStdString(text) : QString();
    }
    default: return {};
    }
}

// Gives the same answer in any locale and is defined for negative char values, unlike
// std::isspace.
bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::size_t count_digits(std::string_view text, std::size_t from) {
    std::size_t i = from;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    return i - from;
}

// A decimal number written as text, with optional surrounding blanks: [+-]digits[.digits][e[+-]digits] or
// [+-].digits[e[+-]digits]. Magnitudes beyond the range of a double read as infinite, below it as zero.
std::optional<double> parse_number_text(std::string_view text) {
    while (!text.empty() && is_ascii_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_ascii_space(text.back()))
        text.remove_suffix(1);
    // The sign is taken off first because std::from_chars does not accept a leading plus. A second
    // sign, as in "+-5", is then refused for having no digits where the number should start.
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const std::size_t whole_digits = count_digits(text, 0);
    std::size_t i = whole_digits;
    std::size_t fraction_digits = 0;
    if (i < text.size() && text[i] == '.') {
        fraction_digits = count_digits(text, i + 1);
        i += 1 + fraction_digits;
    }
    // Refuses a lone "." and also "inf" and "nan", which std::from_chars would otherwise read as
    // numbers. "5." and ".5" both pass with one digit.
    if (whole_digits + fraction_digits == 0)
        return std::nullopt;
    const std::size_t mantissa_end = i;
    long long exponent = 0; // saturated: only its sign and rough size matter below
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        const bool negative_exponent = i < text.size() && text[i] == '-';
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        const std::size_t exponent_digits = count_digits(text, i);
        // Without this check "1e" would get past the shape test, and std::from_chars would stop
        // after the 1.
        if (exponent_digits == 0)
            return std::nullopt;
        // Stops adding digits once the value reaches 1000000, so it stays below ten million and
        // cannot overflow however long the exponent is. The position still moves past all the
        // digits.
        for (std::size_t k = i; k < i + exponent_digits && exponent < 1000000; ++k)
            exponent = exponent * 10 + (text[k] - '0');
        if (negative_exponent)
            exponent = -exponent;
        i += exponent_digits;
    }
    // Anything left over refuses the text, so "50%" is not read as 50.
    if (i != text.size())
        return std::nullopt;

    double magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    // On this error std::from_chars leaves magnitude untouched and does not say in which direction
    // the range was missed.
    if (error == std::errc::result_out_of_range) {
        // Too large or too small for a double: the decimal order of the first significant digit tells which.
        const std::string_view mantissa = text.substr(0, mantissa_end);
        // A nonzero digit exists here, since a zero mantissa is in range whatever its exponent.
        const std::size_t first = mantissa.find_first_not_of("0.");
        const std::size_t point = whole_digits;
        // The order is the power of ten just above the mantissa. "12e400" has first 0 and point 2,
        // so order 2, and 2 + 400 is positive: infinite. "0.001e-400" has first 4 and point 1, so
        // order -2, and -402 gives zero.
        const long long order = first < point ? static_cast<long long>(point - first)
                                              : -static_cast<long long>(first - point - 1);
        magnitude = order + exponent > 0 ? HUGE_VAL : 0.0;
    } else if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return negative ? -magnitude : magnitude;
}

// The slider's value: a number, true/false as 1/0, or a text holding a decimal number; limited to 0..100.
double read_alert_volume(const std::string& key, const SettingsMap& value) {
    std::optional<double> volume;
    switch (value.type()) {
    case SettingsMap::value_t::boolean: volume = value.get<bool>() ? 1.0 : 0.0; break;
    case SettingsMap::value_t::number_integer:
    case SettingsMap::value_t::number_unsigned:
    case SettingsMap::value_t::number_float: volume = value.get<double>(); break;
    case SettingsMap::value_t::string: volume = parse_number_text(value.get_ref<const std::string&>()); break;
    default: break;
    }
    // NaN has to be caught before the clamp, whose comparisons are all false for it and would let
    // it through. Past this check volume holds a value, because refuse throws.
    if (!volume || std::isnan(*volume))
        refuse(key, value, "a number");
    // Numbers outside the range are limited, not refused: 250 gives 100, -5 gives 0, and the text
    // "1e999", read as infinite, gives 100.
    return std::clamp(*volume, 0.0, 100.0);
}

// A value that is not text and a text that parse_geometry cannot read end in the same refusal.
WindowGeometry read_window_size(const std::string& key, const SettingsMap& value) {
    if (value.is_string())
        if (const auto geometry = parse_geometry(value.get_ref<const std::string&>()))
            return *geometry;
    refuse(key, value, "a window geometry such as 500x500 or 500x500+120+80");
}

} // namespace

// The first value refused throws out of the whole read, so a caller gets a complete record or
// none.
StoredSettings read_stored_settings(const SettingsMap& config, const std::vector<std::string>& event_names) {
    if (!config.is_object())
        throw ConfigError("the settings are not an object but " + kind_of(config));
    // The spelled-out return type keeps this a reference; a deduced one would copy the value on
    // each call.
    const auto stored = [&config](const std::string& key) -> const SettingsMap& {
        return stored_or_default(config, key);
    };
    StoredSettings settings;
    settings.sound_alerts = read_flag(sound_alerts_key, stored(sound_alerts_key));
    settings.voice_name = read_voice_name(stored(voice_name_key));
    settings.announce_start = read_flag(announce_start_key, stored(announce_start_key));
    settings.announce_pre = read_flag(announce_pre_key, stored(announce_pre_key));
    settings.announce_pre_time = read_announce_pre_time(announce_pre_time_key, stored(announce_pre_time_key));
    settings.alert_volume = read_alert_volume(alert_volume_key, stored(alert_volume_key));
    settings.window_size = read_window_size(window_size_key, stored(window_size_key));
    settings.ticks.reserve(event_names.size());
    for (const std::string& name : event_names) {
        const auto found = config.find(name);
        // An event missing from the map is unticked without consulting the default table. The
        // end() test must come first, as it guards the dereference.
        settings.ticks.emplace_back(name, found != config.end() && read_flag(name, *found));
    }
    return settings;
}

// Insertion order becomes the order in the map: the seven plain values, then the ticks. Keys of a
// loaded map that the record does not hold are not carried over.
SettingsMap stored_settings_map(const StoredSettings& settings) {
    SettingsMap config = SettingsMap::object();
    config[sound_alerts_key] = settings.sound_alerts;
    config[voice_name_key] = settings.voice_name.toStdString();
    config[announce_start_key] = settings.announce_start;
    config[announce_pre_key] = settings.announce_pre;
    // Written as text even if it was loaded as a number: 60 comes back as "60", which
    // read_announce_pre_time accepts as digits.
    config[announce_pre_time_key] = settings.announce_pre_time.toStdString();
    config[alert_volume_key] = settings.alert_volume;
    config[window_size_key] = format_geometry(settings.window_size).toStdString();
    // Assignment by key means a repeated event name keeps its first position and takes its last
    // state. An event must not share a name with one of the seven plain keys, or its tick would
    // replace that value.
    for (const auto& [name, ticked] : settings.ticks)
        config[name] = ticked;
    return config;
}

// Lists the left column before the right, the same order tick_states uses.
std::vector<std::string> event_names(const EventColumn& event_data_left, const EventColumn& event_data_right) {
    std::vector<std::string> names;
    names.reserve(event_data_left.size() + event_data_right.size());
    for (const EventColumn* column : {&event_data_left, &event_data_right})
        for (const EventRecord& record : *column)
            names.push_back(record.name);
    return names;
}

std::vector<std::pair<std::string, bool>> tick_states(const EventColumn& event_data_left,
                                                      const EventColumn& event_data_right) {
    std::vector<std::pair<std::string, bool>> ticks;
    ticks.reserve(event_data_left.size() + event_data_right.size());
    for (const EventColumn* column : {&event_data_left, &event_data_right})
        for (const EventRecord& record : *column)
            ticks.emplace_back(record.name, record.variable != nullptr && record.variable->get());
    // A record without a variable counts as unticked; the null test must stay ahead of get().
    return ticks;
}

} // namespace tavrel
