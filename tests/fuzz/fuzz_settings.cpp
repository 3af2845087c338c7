// Fuzz target: the remote settings document, its delay applied to the server clock, and its disclaimer line.
#include "core/event.h"
#include "core/remote_documents.h"

#include <QByteArray>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A refusal describes its cause in a line, whatever the size of the document.
void check_description(const tavrel::DocumentError& error) {
    if (std::strlen(error.what()) > 1000) {
        std::fprintf(stderr, "failure description of %zu characters\n", std::strlen(error.what()));
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    tavrel::RemoteSettings settings;
    try {
        settings = tavrel::parse_remote_settings(body);
    } catch (const tavrel::DocumentError& error) {
        check_description(error);
        return 0;
    }
    if (!std::isfinite(settings.server_delay) || std::fabs(settings.server_delay) > 1e9)
        std::abort();
    // 2024-03-10 12:00:00 UTC.
    const tavrel::Instant reading{std::chrono::seconds{1710072000}};
    const auto server_time = tavrel::server_clock_at(reading, tavrel::seconds_to_duration(settings.server_delay));
    (void)server_time.hms();
    try {
        const auto line = tavrel::disclaimer_line(settings);
        if (line && line->empty())
            std::abort();
    } catch (const tavrel::DocumentError& error) {
        check_description(error);
    }
    return 0;
}
