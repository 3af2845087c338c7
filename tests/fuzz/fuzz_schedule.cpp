// Fuzz target: the schedule document, its listing, and both searches at fixed instants in fixed zones.
#include "core/event.h"
#include "core/schedule.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::chrono;

// A zone that moves its clocks forward an hour at one instant, as daylight-saving zones do.
class SwitchingZone final : public tavrel::Zone {
public:
    explicit SwitchingZone(tavrel::Instant change) : change_(change) {}
    seconds offset_at(tavrel::Instant instant) const override { return instant < change_ ? hours{1} : hours{2}; }

private:
    tavrel::Instant change_;
};

// A refusal describes its cause in a line, whatever the size of the document.
void check_description(const std::exception& error) {
    if (std::strlen(error.what()) > 1000) {
        std::fprintf(stderr, "failure description of %zu characters\n", std::strlen(error.what()));
        std::abort();
    }
}

struct Moment {
    tavrel::Instant reading;
    tavrel::Duration delay;
    const tavrel::Zone* zone;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::shared_ptr<const tavrel::Schedule> schedule;
    try {
        schedule = tavrel::parse_schedule(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const std::runtime_error& error) {
        check_description(error);
        return 0;
    }
    try {
        (void)tavrel::schedule_listing(*schedule);
    } catch (const std::runtime_error& error) {
        check_description(error);
    }

    // Sunday 2024-03-31 00:59:59.5 UTC, an instant before a zone's spring change, and a Monday morning.
    static const SwitchingZone spring(tavrel::Instant{seconds{1711846800}});
    static const tavrel::FixedZone east(hours{14}), west(-hours{12});
    const Moment moments[] = {
        {tavrel::Instant{seconds{1711846799} + milliseconds{500}}, tavrel::Duration{0}, &spring},
        {tavrel::Instant{seconds{1711929600}}, tavrel::seconds_to_duration(2.5), &east},
        {tavrel::Instant{seconds{1711929600}}, tavrel::seconds_to_duration(-90), &west},
    };

    // Every event of the document is selected, then looked up by name, as is one name it lacks.
    // A schedule is usable when the document's top level is an object; the searches of any other throw.
    const bool usable = schedule->document().is_object();
    std::vector<std::string> selection;
    if (usable)
        for (const auto& event : schedule->events())
            selection.push_back(event.name);
    std::vector<std::string> names = selection;
    names.emplace_back("Ghost Hunt");
    for (const Moment& moment : moments) {
        try {
            const auto next = tavrel::find_next_events(*schedule, selection, moment.reading, moment.delay);
            (void)tavrel::next_events_line(next);
            if (next && next->first_remaining <= tavrel::Duration{0})
                std::abort();
        } catch (const std::runtime_error& error) {
            if (usable)
                throw;
            check_description(error);
        }
        for (const std::string& name : names) {
            try {
                (void)tavrel::countdown_text(*schedule, name, moment.reading, moment.delay, *moment.zone);
            } catch (const std::runtime_error& error) {
                if (usable)
                    throw;
                check_description(error);
            }
        }
    }
    return 0;
}
