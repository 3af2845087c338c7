// The game client's window shown again when the process ends through exit() during a tray mode.
#include "client_windows.h"

#include <cstdlib>
#include <utility>

namespace tavrel {

namespace {

// What is to be shown at exit: one window of one list, for the whole process (exit handlers are).
struct AtExit {
    WindowList* list = nullptr;
    ClientWindow window;
    std::function<void(bool)> report;
    bool registered = false;
};
AtExit at_exit;

void show_at_exit_now() {
    WindowList* const list = std::exchange(at_exit.list, nullptr);
    if (!list)
        return;
    const bool shown = list->show(at_exit.window);
    if (at_exit.report)
        at_exit.report(shown);
}

} // namespace

WindowList::~WindowList() { cancel_show_at_exit(); }

void WindowList::show_at_exit(const ClientWindow& window, std::function<void(bool shown)> report) {
    at_exit.list = this;
    at_exit.window = window;
    at_exit.report = std::move(report);
    if (!at_exit.registered)
        at_exit.registered = std::atexit(show_at_exit_now) == 0;
}

void WindowList::cancel_show_at_exit() {
    if (at_exit.list != this)
        return;
    at_exit.list = nullptr;
    at_exit.report = {};
}

} // namespace tavrel
