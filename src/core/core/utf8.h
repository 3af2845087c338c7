// The strict UTF-8 check that the settings file must pass before it is read as JSON.
#pragma once

#include <QByteArray>

#include <optional>

namespace tavrel {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. Returns the offset of the first
// bad byte, or nothing.
std::optional<qsizetype> first_invalid_utf8(const QByteArray& bytes);

} // namespace tavrel
