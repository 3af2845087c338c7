// The settings file's one-line text: a settings map written as compact, ASCII-only JSON.
#pragma once

#include "settings_map.h"

#include <QByteArray>

#include <string>

namespace tavrel {

// The file's text for a settings map: one line, ", " and ": " separators, ASCII only with \u escapes,
// floating-point numbers in their shortest form with a decimal point. Throws ConfigError for a number that
// is not finite and when the text would be larger than config_size_limit.
QByteArray config_text(const SettingsMap& config);

// The compact file form of one value, for messages and for values shown as text; no size limit. Throws
// ConfigError as config_text does for a number that is not finite.
std::string config_text_of(const SettingsMap& value);

} // namespace tavrel
