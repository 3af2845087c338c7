// The in-memory form of the settings file "config.txt", its default table, its limits, the error its readers and
// writers throw, and how a value is described in that error.
#pragma once

#include "message_text.h"

#include <QtGlobal>

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

namespace tavrel {

// The in-memory form of the settings file: a JSON object whose members keep their order.
using SettingsMap = nlohmann::ordered_json;

// The default table: 28 keys in this order. The created file holds it, a load appends the keys a file lacks from
// it, and a value read from a map that lacks its key is its default.
const SettingsMap& default_settings();

// The settings file cannot be read, is not a settings file, holds a value that cannot be applied, or cannot
// be written.
class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Largest settings file read or written, in bytes (a real one is under 1 KB).
inline constexpr qsizetype config_size_limit = 64 * 1024;
// Deepest nesting of lists and objects read; the top-level object counts as 1.
inline constexpr int config_depth_limit = 32;

// The kind of a value as a message names it: "null", "true/false", "a whole number", "a text", ...
std::string kind_of(const SettingsMap& value);

} // namespace tavrel
