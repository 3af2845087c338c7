// Small helpers for handlers and timers: the per-call failure guard and pointer bindings.
#pragma once

#include <QObject>
#include <QWidget>

#include <exception>
#include <functional>

namespace tavrel {

// Runs one handler or timer call. Qt lets no exception cross its event loop, so a failure ends this call
// only; it is reported on standard error and the event loop goes on.
template <typename Body> void run_handler(const char* what, Body&& body) noexcept {
    try {
        body();
    } catch (const std::exception& error) {
        qWarning("Exception in %s: %s", what, error.what());
    } catch (...) {
        qWarning("Exception in %s", what);
    }
}

// Calls `enter` when the pointer enters the widget and `leave` when it leaves it.
void bind_hover(QWidget* widget, std::function<void()> enter, std::function<void()> leave);

// Where the pointer was (screen coordinates, as the toolkit gives them) when it last entered a widget bound with
// bind_hover. Unlike the toolkit's pointer position, this is right also where the desktop reports the pointer to
// a window only while it moves inside it (Wayland), and the pointer came straight onto the widget from elsewhere.
QPoint last_entry_position();

// Whether a press that follows another within the double-click interval, which the toolkit delivers as a double
// click, counts as a press of its own.
enum class SecondPress { ignored, counts };

// Calls `press` when the left (first) mouse button goes down on the widget; the second press of a double click
// calls it too when it counts.
void bind_left_press(QWidget* widget, std::function<void()> press, SecondPress second = SecondPress::ignored);

} // namespace tavrel
