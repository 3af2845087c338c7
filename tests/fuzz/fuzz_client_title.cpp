// Fuzz target for window titles: the game client title matcher on the bytes read as UTF-8 and as UTF-16, and the
// decoders of the X11 title encodings STRING (Latin-1) and COMPOUND_TEXT. A title that matches has twelve code
// points, each a letter, a number or "_"; a decoder's output is valid UTF-8 of at most one character per input
// byte, read from at most max_title_bytes.
#include "core/client_title.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace tavrel;

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

void check_match(const QString& title) {
    if (!is_client_title(title))
        return;
    const QList<uint> points = title.toUcs4();
    require(points.size() == client_title_length);
    for (const uint c : points) {
        const QChar::Category category = QChar::category(static_cast<char32_t>(c));
        require(c == '_' || (category >= QChar::Number_DecimalDigit && category <= QChar::Number_Other) ||
                (category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other));
    }
}

void check_decoded(const std::string& decoded, std::size_t input_size) {
    const QString text = QString::fromStdString(decoded);
    require(text.toStdString() == decoded); // valid UTF-8 round-trips byte for byte
    require(static_cast<std::size_t>(text.toUcs4().size()) <= std::min(input_size, max_title_bytes));
    check_match(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check_match(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(size)));
    check_match(QString(reinterpret_cast<const QChar*>(data), static_cast<qsizetype>(size / 2)));
    check_decoded(latin1_to_utf8(bytes), size);
    check_decoded(compound_text_to_utf8(bytes), size);
    return 0;
}
