// Fuzz target: the version text.
#include "core/remote_documents.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

// Decodes the input as UTF-8, parses it as a version text and aborts if the result has white space
// at either end or outgrows the decoded text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString body = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = tavrel::parse_version_text(body);
    if (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()))
        std::abort();
    if (text.size() > body.size())
        std::abort();
    return 0;
}
