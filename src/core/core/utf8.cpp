// The strict UTF-8 check that the settings file must pass before it is read as JSON.
#include "utf8.h"

namespace tavrel {

// Checks bytes for strict UTF-8 in one pass, taking a whole sequence at a time. The lead byte
// fixes the sequence's length and narrows the range of the second byte where overlong forms,
// surrogates or too large values would begin. Any failure returns the offset of the sequence's
// lead byte, even when a later byte is the wrong one.
std::optional<qsizetype> first_invalid_utf8(const QByteArray& bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        const unsigned char lead = data[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            if (lead == 0xF4)
                high = 0x8F;
        } else {
            return i;
        }
        // A sequence cut off by the end, such as a final E2 82, stops here, which also keeps the
        // reads below in bounds.
        if (size - i < length)
            return i;
        if (data[i + 1] < low || data[i + 1] > high)
            return i;
        for (int k = 2; k < length; ++k)
            if (data[i + k] < 0x80 || data[i + k] > 0xBF)
                return i;
        i += length;
    }
    return std::nullopt;
}

} // namespace tavrel
