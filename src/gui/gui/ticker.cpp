// The once-a-second ticker.
#include "ticker.h"

#include "core/clock.h"
#include "gui/handlers.h"

namespace tavrel {

namespace {
// Lands this far past the whole second, so a timer that fires a little early still reads the new second.
constexpr int margin_ms = 4;
} // namespace

int ms_until_next_second() {
    const auto into_second = clock::now().time_since_epoch() % std::chrono::seconds{1};
    const auto left = std::chrono::seconds{1} - into_second;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count()) + margin_ms;
}

SecondTicker::SecondTicker(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &SecondTicker::tick);
}

void SecondTicker::add(const char* what, std::function<void()> refresh) {
    refreshes_.push_back({what, std::move(refresh)});
    if (!timer_.isActive())
        arm();
}

void SecondTicker::arm() { timer_.start(ms_until_next_second()); }

void SecondTicker::tick() {
    for (const Refresh& refresh : refreshes_)
        run_handler(refresh.what, refresh.run);
    // Re-armed from the clock after the work, so a slow second never shifts the next one.
    arm();
}

} // namespace tavrel
