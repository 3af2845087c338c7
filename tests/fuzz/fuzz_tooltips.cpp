// Fuzz target: the tooltip document.
#include "core/remote_documents.h"

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const tavrel::TooltipTexts texts = tavrel::parse_tooltips(body);
        // Every text stands in the document, so there cannot be more texts than bytes.
        if (texts.size() > size)
            std::abort();
    } catch (const tavrel::DocumentError& error) {
        // A refusal describes its cause in a line, whatever the size of the document.
        if (std::strlen(error.what()) > 1000) {
            std::fprintf(stderr, "failure description of %zu characters\n", std::strlen(error.what()));
            std::abort();
        }
    }
    return 0;
}
