// Fuzz target: the Date header of a web server's answer, and the clock warning made from it.
#include "core/clock_check.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace std::chrono;
    const std::string_view header(reinterpret_cast<const char*>(data), size);
    const tavrel::Instant now{sys_days{year{2026} / 12 / 16} + hours{8}};
    const std::optional<tavrel::Instant> stated = tavrel::parse_http_date(header, now);
    // Any date read lies between the years 0 and 9999 and is a whole second.
    if (stated && (*stated < tavrel::Instant{sys_days{year{0} / 1 / 1}} ||
                   *stated >= tavrel::Instant{sys_days{year{10000} / 1 / 1}} ||
                   stated->time_since_epoch() % seconds{1} != tavrel::Duration::zero()))
        std::abort();
    const std::optional<tavrel::Duration> difference = tavrel::clock_difference(header, now, now + seconds{1});
    const bool off = stated && abs(now + milliseconds{500} - *stated) > tavrel::clock_tolerance;
    if (difference.has_value() != off)
        std::abort();
    if (difference && tavrel::clock_warning_text(*difference).empty())
        std::abort();
    return 0;
}
