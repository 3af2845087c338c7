// The desktop's window list on X11 (x11_desktop.h reads the display). Minimise, restore, hide (ICCCM withdraw)
// and show each ask the window manager or the server and then poll the window's state for a short while, so the
// caller learns what came of it as the player sees it: whether the window left the screen or came back onto it.
#include "platform/client_windows.h"
#include "platform/x11/x11_desktop.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

namespace tavrel {

namespace {

// Window managers answer in a few tens of milliseconds; a second bounds how long the interface thread waits.
constexpr auto state_deadline = std::chrono::milliseconds{1000};
constexpr auto poll_interval = std::chrono::milliseconds{4};

// A Wayland session: its own programs' windows are not X11 windows, and only XWayland's can be listed.
bool wayland_session() {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    const char* type = std::getenv("XDG_SESSION_TYPE");
    return (display && *display) || (type && std::strcmp(type, "wayland") == 0);
}

class X11WindowList final : public WindowList {
public:
    std::vector<ClientWindow> list() override {
        std::vector<ClientWindow> windows;
        reached_ = desktop_.connected();
        if (!reached_)
            return windows;
        for (x11::Listed& w : desktop_.list())
            windows.push_back({std::move(w.title), w.state.minimised(), w.id});
        return windows;
    }

    ListScope scope() override { return {reached_, wayland_session()}; }

    MinimiseOutcome minimise(const ClientWindow& window) override {
        const auto id = static_cast<xcb_window_t>(window.handle);
        if (!desktop_.connected() || !desktop_.request_iconic(id))
            return MinimiseOutcome::failed;
        // Off the screen is what counts. A window manager may mark the window iconic and leave it in place (sway
        // does), or ignore the request (weston): the window is still viewable once the wait is over.
        wait_for([&] {
            const x11::WindowState s = desktop_.state(id);
            return s.minimised() || !s.exists;
        });
        const x11::WindowState now = desktop_.state(id);
        if (!now.exists || desktop_.broken())
            return MinimiseOutcome::failed;
        return now.viewable ? MinimiseOutcome::kept_on_screen : MinimiseOutcome::minimised;
    }

    bool restore(const ClientWindow& window) override {
        const auto id = static_cast<xcb_window_t>(window.handle);
        if (!desktop_.connected() || !desktop_.request_activate_and_map(id))
            return false;
        // Back on the screen is what counts; the window manager's marks follow within the wait.
        wait_for([&] { return normal(desktop_.state(id)); });
        return desktop_.state(id).viewable;
    }

    bool hide(const ClientWindow& window) override {
        const auto id = static_cast<xcb_window_t>(window.handle);
        if (!desktop_.connected() || !desktop_.withdraw(id))
            return false;
        // The server unmaps the window at once; the window manager then withdraws it (drops its frame and takes it
        // off its list), within milliseconds, or once it catches up when it is busy. That is waited for briefly,
        // not required: the window is off the screen either way and comes back when it is mapped again, so a busy
        // manager must not make the caller take it for shown.
        wait_for([&] { return unmapped(id) && !desktop_.managed(id); });
        return unmapped(id);
    }

    bool show(const ClientWindow& window) override {
        const auto id = static_cast<xcb_window_t>(window.handle);
        // A withdrawn window is no longer listed: the caller kept its id. Mapping it hands it back to the window
        // manager, which manages it anew and maps it: on the screen is what counts (an X server without a window
        // manager maps it at once, and nobody marks it managed).
        if (!desktop_.connected() || !desktop_.map(id))
            return false;
        wait_for([&] { return desktop_.managed(id) && normal(desktop_.state(id)); });
        return desktop_.state(id).viewable;
    }

private:
    // On the screen and marked neither iconic nor hidden.
    static bool normal(const x11::WindowState& s) {
        return s.viewable && !s.hidden && (s.wm_state == -1 || s.wm_state == x11::normal_state);
    }

    // Unmapped, and still there: a window that no longer exists is not hidden, it went.
    bool unmapped(xcb_window_t id) {
        const x11::WindowState s = desktop_.state(id);
        return s.exists && !s.mapped;
    }

    // Polls `reached` until it holds or the deadline passes. Gives up at once when the connection breaks.
    bool wait_for(const std::function<bool()>& reached) {
        const auto deadline = std::chrono::steady_clock::now() + state_deadline;
        while (true) {
            if (desktop_.broken())
                return false;
            if (reached())
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(poll_interval);
        }
    }

    x11::Desktop desktop_;
    bool reached_ = true;
};

} // namespace

std::unique_ptr<WindowList> make_window_list() { return std::make_unique<X11WindowList>(); }

} // namespace tavrel
