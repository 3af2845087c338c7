// The game client's window title: the matcher that recognises it and the decoders of the legacy X11 title
// encodings. Titles come from other programs and are hostile: every function here looks at a bounded amount.
#pragma once

#include <QStringView>

#include <string>
#include <string_view>

namespace tavrel {

// Characters (code points) in a game client's window title.
inline constexpr int client_title_length = 12;

// True when the whole title is exactly 12 code points, each a letter of any script, a digit or other numeric
// character (Unicode categories L* and N*) or "_". A lone surrogate, a combining mark, a blank or any other
// character rules the title out. Looks at no more than 24 UTF-16 units.
bool is_client_title(QStringView title);

// Longest legacy title the decoders read, in bytes; longer input is cut there.
inline constexpr std::size_t max_title_bytes = 4096;

// ISO 8859-1 bytes (the X11 type STRING) as UTF-8.
std::string latin1_to_utf8(std::string_view bytes);

// COMPOUND_TEXT as UTF-8. The Latin-1 parts (ASCII on the left half, ISO 8859-1 on the right, the initial
// state and what the designations "ESC ( B" and "ESC - A" bring back) are decoded; every byte of any other
// character set, of an extended segment and every control other than tab and newline becomes U+FFFD, so such a
// title never passes for a game client's.
std::string compound_text_to_utf8(std::string_view bytes);

} // namespace tavrel
