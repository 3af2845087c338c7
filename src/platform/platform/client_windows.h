// The desktop's top-level windows and the four actions the program takes on the game client's window.
// Plain C++ only (no Qt), so each platform's backend builds against this header alone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavrel {

struct ClientWindow {
    std::string title;         // UTF-8
    bool minimised = false;
    std::uint64_t handle = 0;  // the platform's native handle (an X11 window id, an HWND)
};

class WindowList {
public:
    // Also cancels a show_at_exit() of this list's.
    virtual ~WindowList();
    // The desktop's top-level windows in the platform's order; empty when the desktop cannot be reached.
    virtual std::vector<ClientWindow> list() = 0;
    // Each action asks the platform and then waits, within a short limit, for the window to reach the new state;
    // false when it did not (the window is gone, the request was refused or ignored).
    virtual bool minimise(const ClientWindow& window) = 0;
    virtual bool restore(const ClientWindow& window) = 0;
    virtual bool hide(const ClientWindow& window) = 0;
    virtual bool show(const ClientWindow& window) = 0;

    // Should the process end through exit() before cancel_show_at_exit() (the toolkit ends it so when its display
    // connection breaks), `window` is shown again then, and `report` is told whether it came back: a window that a
    // tray mode hid is never left hidden. One window at a time, for the whole process; interface thread only.
    void show_at_exit(const ClientWindow& window, std::function<void(bool shown)> report);
    void cancel_show_at_exit();
};

// The backend of the platform the program was built for.
std::unique_ptr<WindowList> make_window_list();

} // namespace tavrel
