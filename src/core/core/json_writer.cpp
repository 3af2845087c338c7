// The settings file's one-line text: a settings map written as compact, ASCII-only JSON.
#include "json_writer.h"

#include "number_format.h"

#include <cmath>

namespace tavrel {

namespace {

// Recurses through objects and arrays and places the ", " and ": " separators itself, because
// dump(-1) would write {"a":1} where the file holds {"a": 1}. Text is appended as the walk goes,
// so a throw leaves out half written; both callers pass a local string that is then discarded.
void append_value(std::string& out, const SettingsMap& value) {
    switch (value.type()) {
    case SettingsMap::value_t::object: {
        out += '{';
        bool first = true;
        for (const auto& [key, member] : value.items()) {
            if (!first)
                out += ", ";
            first = false;
            out += SettingsMap(key).dump(-1, ' ', true);
            out += ": ";
            append_value(out, member);
        }
        out += '}';
        return;
    }
    case SettingsMap::value_t::array: {
        out += '[';
        bool first = true;
        for (const SettingsMap& item : value) {
            if (!first)
                out += ", ";
            first = false;
            append_value(out, item);
        }
        out += ']';
        return;
    }
    case SettingsMap::value_t::number_float: {
        const double number = value.get<double>();
        // JSON has no form for the "inf" or "nan" that format_float returns, so the throw comes
        // before anything is appended.
        if (!std::isfinite(number))
            throw ConfigError("the number " + format_float(number) + " cannot be written to the settings file");
        out += format_float(number);
        return;
    }
    case SettingsMap::value_t::null:
    case SettingsMap::value_t::boolean:
    case SettingsMap::value_t::number_integer:
    case SettingsMap::value_t::number_unsigned:
    case SettingsMap::value_t::string: out += value.dump(-1, ' ', true); return;
    default: throw ConfigError("a value of unknown kind cannot be written to the settings file");
    }
}

} // namespace

std::string config_text_of(const SettingsMap& value) {
    std::string out;
    append_value(out, value);
    return out;
}

QByteArray config_text(const SettingsMap& config) {
    std::string text;
    append_value(text, config);
    // The output is pure ASCII, so bytes equal characters; a text of exactly config_size_limit
    // still passes.
    if (static_cast<qsizetype>(text.size()) > config_size_limit)
        throw ConfigError("the settings would be larger than " + std::to_string(config_size_limit / 1024) +
                          " KiB");
    return QByteArray::fromStdString(text);
}

} // namespace tavrel
