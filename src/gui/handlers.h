// Small helpers for handlers and timers: the per-call failure guard, pointer bindings and the
// once-a-second re-arming of the refreshes.
#pragma once

#include <QObject>
#include <QWidget>

#include <cstdio>
#include <exception>
#include <functional>

namespace tavrel {

// Runs one handler or timer call. Qt lets no exception cross its event loop, so a failure ends this call
// only; it is reported on standard error and the event loop goes on.
template <typename Body> void run_handler(const char* what, Body&& body) noexcept {
    try {
        body();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Exception in %s: %s\n", what, error.what());
    } catch (...) {
        std::fprintf(stderr, "Exception in %s\n", what);
    }
}

// Calls `enter` when the pointer enters the widget and `leave` when it leaves it.
void bind_hover(QWidget* widget, std::function<void()> enter, std::function<void()> leave);

// Calls `press` when the left (first) mouse button goes down on the widget.
void bind_left_press(QWidget* widget, std::function<void()> press);

// Milliseconds from now until a few milliseconds past the next whole second of the clock.
int ms_until_next_second();

// Calls `body` once, at the next whole second of the clock, on the interface thread, unless `context`
// is gone by then. A failure in `body` ends that call only.
void call_at_next_second(QObject* context, const char* what, std::function<void()> body);

} // namespace tavrel
