// Fuzz target: one line from the speech host. A line that reads back must encode to the same words and fields,
// and nothing of the line may be lost or invented on the way.
#include "core/speech_protocol.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView line(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<tavrel::speech_protocol::Message> message = tavrel::speech_protocol::decode(line);
    if (!message)
        return 0;
    if (line.size() >= tavrel::speech_protocol::longest_line || line.contains('\n'))
        std::abort();
    const QByteArray again = tavrel::speech_protocol::encode(message->word, message->fields);
    const std::optional<tavrel::speech_protocol::Message> reread =
        tavrel::speech_protocol::decode(QByteArrayView(again).chopped(1));
    if (!reread || *reread != *message)
        std::abort();
    return 0;
}
