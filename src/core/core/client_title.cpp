// The game client's window title: matcher and legacy-encoding decoders.
#include "client_title.h"

#include <QChar>
#include <QString>

namespace tavrel {

namespace {

// Recognises a window title made of exactly twelve letters, numeric characters or underscores, and
// converts titles in two older X11 encodings to UTF-8. The matcher walks UTF-16 units, joins
// surrogate pairs and tests each code point by its Unicode category. Both decoders cut their input
// at max_title_bytes and write through the same UTF-8 encoder. Where the compound text decoder
// cannot tell a character it writes U+FFFD, a symbol by category, which the matcher rejects.
bool is_title_character(char32_t c) {
    if (c == U'_')
        return true;
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

// Picks one to four bytes by the size of the code point, six bits in each continuation byte. 0xE9
// takes two: 0xC0 | 3 is 0xC3 and 0x80 | 0x29 is 0xA9. Callers pass single byte values or U+FFFD.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

constexpr char32_t replacement = 0xFFFD;

} // namespace

bool is_client_title(QStringView title) {
    // Twelve code points take 12 to 24 UTF-16 units: anything else is ruled out before a character is read.
    if (title.size() < client_title_length || title.size() > 2 * client_title_length)
        return false;
    int count = 0;
    for (qsizetype i = 0; i < title.size(); ++i) {
        // The size test admits up to 24 units, which may be more than twelve characters when they
        // are not pairs, so the count stops the walk at the thirteenth.
        if (++count > client_title_length)
            return false;
        const char16_t unit = title[i].unicode();
        char32_t c = unit;
        if (QChar::isHighSurrogate(unit)) {
            // The end test comes first so that the next unit is read only when there is one.
            if (i + 1 == title.size() || !QChar::isLowSurrogate(title[i + 1].unicode()))
                return false;
            // Moving the index past the low half makes the pair count as one character.
            c = QChar::surrogateToUcs4(unit, title[++i].unicode());
        } else if (QChar::isLowSurrogate(unit)) {
            return false;
        }
        if (!is_title_character(c))
            return false;
    }
    // Twelve units holding one pair are only eleven characters and fail here.
    return count == client_title_length;
}

std::string latin1_to_utf8(std::string_view bytes) {
    bytes = bytes.substr(0, max_title_bytes);
    std::string out;
    // Bytes from 0x80 up take two bytes in UTF-8, so twice the input is the most this can need.
    out.reserve(bytes.size() * 2);
    // The cast keeps bytes above 0x7F from turning negative where char is signed, which would give
    // a huge code point.
    for (const char byte : bytes)
        append_utf8(out, static_cast<unsigned char>(byte));
    return out;
}

std::string compound_text_to_utf8(std::string_view bytes) {
    bytes = bytes.substr(0, max_title_bytes);
    std::string out;
    out.reserve(bytes.size() * 2);
    bool left_latin = true;  // G0 (bytes 0x20–0x7F) holds ASCII
    bool right_latin = true; // G1 (bytes 0xA0–0xFF) holds the right half of ISO 8859-1
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == 0x1B) {
            // ESC, intermediate bytes 0x20–0x2F, one final byte 0x30–0x7E.
            std::size_t end = i + 1;
            while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) >= 0x20 &&
                   static_cast<unsigned char>(bytes[end]) <= 0x2F)
                ++end;
            if (end >= bytes.size() || static_cast<unsigned char>(bytes[end]) < 0x30 ||
                static_cast<unsigned char>(bytes[end]) > 0x7E) {
                // Broken sequence: the rest cannot be read safely.
                for (; i < bytes.size(); ++i)
                    append_utf8(out, replacement);
                break;
            }
            // Leaves out ESC but includes the final byte, so ESC ( B is compared as "(B".
            const std::string_view sequence = bytes.substr(i + 1, end - i);
            // The two known designations must be tested before the general prefixes below, which
            // would match them too and switch their half off.
            if (sequence == "(B") {
                left_latin = true;
            } else if (sequence == "-A") {
                right_latin = true;
            } else if (sequence.starts_with('%')) {
                // An extended segment carries bytes of an encoding of its own: nothing after it is trusted.
                for (; i < bytes.size(); ++i)
                    append_utf8(out, replacement);
                break;
            } else if (sequence.starts_with('(') || sequence.starts_with("$(")) {
                left_latin = false;
            } else if (sequence.starts_with(')') || sequence.starts_with('-') || sequence.starts_with("$)")) {
                right_latin = false;
            } else {
                append_utf8(out, replacement);
            }
            i = end + 1;
            continue;
        }
        // Tab and newline pass whatever set the left half holds; the other controls, 0x7F and 0x80
        // to 0x9F drop to the last branch.
        if (byte == '\t' || byte == '\n')
            out += static_cast<char>(byte);
        else if (byte >= 0x20 && byte < 0x7F)
            append_utf8(out, left_latin ? byte : replacement);
        else if (byte >= 0xA0)
            append_utf8(out, right_latin ? byte : replacement);
        else
            append_utf8(out, replacement);
        ++i;
    }
    return out;
}

} // namespace tavrel
