// Encoding and reading the speech host's lines.
#include "speech_protocol.h"

#include <QStringDecoder>

namespace tavrel::speech_protocol {

namespace {

// Only unreserved characters stay as they are; every other byte, the blank and the line break included, is
// written as %XX.
QByteArray field_bytes(const QString& field) { return field.toUtf8().toPercentEncoding(); }

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Turns one received field back into text, or gives nothing if it breaks the encoding that
// field_bytes writes. An empty field is valid and gives an empty text.
std::optional<QString> field_text(QByteArrayView bytes) {
    // Every '%' must begin an escape: QByteArray::fromPercentEncoding would pass a stray one through unchanged.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '%') {
            // Both hex digits must lie inside the field: "%4" has size 2, so at i = 0 the test 2
            // >= 2 refuses it before any byte past the end is read.
            if (i + 2 >= bytes.size() || !is_hex(bytes[i + 1]) || !is_hex(bytes[i + 2]))
                return std::nullopt;
            i += 2;
        } else if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f) {
            return std::nullopt;
        }
    }
    const QByteArray raw = QByteArray::fromPercentEncoding(bytes.toByteArray());
    // Stateless makes a sequence cut off at the end, such as a lone %C3, an error instead of a
    // remainder kept for a next call. The decoding runs when the result becomes a QString, so
    // hasError is asked only afterwards.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(raw);
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

} // namespace

// The word is written unescaped, so it must be lower-case letters for decode to accept it; "say"
// with the field "a b" gives "say a%20b" and a line break.
QByteArray encode(const QByteArray& word, const QStringList& fields) {
    QByteArray line = word;
    for (const QString& field : fields)
        line += ' ' + field_bytes(field);
    line += '\n';
    return line;
}

std::optional<Message> decode(QByteArrayView line) {
    // The line comes without its break, which longest_line counts, so 65535 bytes are the most
    // that pass.
    if (line.isEmpty() || line.size() >= longest_line)
        return std::nullopt;
    Message message;
    qsizetype start = 0;
    bool first = true;
    // The bound is inclusive so that a trailing blank yields a last, empty field: "say " has size
    // 4, and the round with start = 4 reads the empty field that encode wrote.
    while (start <= line.size()) {
        qsizetype end = line.indexOf(' ', start);
        if (end < 0)
            end = line.size();
        const QByteArrayView part = line.sliced(start, end - start);
        if (first) {
            if (part.isEmpty())
                return std::nullopt;
            for (const char c : part)
                if (c < 'a' || c > 'z')
                    return std::nullopt;
            message.word = part.toByteArray();
            first = false;
        } else {
            std::optional<QString> text = field_text(part);
            if (!text)
                return std::nullopt;
            message.fields << *text;
        }
        start = end + 1;
    }
    return message;
}

} // namespace tavrel::speech_protocol
