// The X display as the window list reads it, through a connection of its own to $DISPLAY (not the toolkit's: the
// program may run as a Wayland client while the game is an X11 window on XWayland): the top-level client windows,
// each window's title and state, and the requests the window list makes. Other programs decide what is read here,
// so every reading is bounded: the number of windows, the depth searched below a top-level window, a title's
// length.
#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrel::x11 {

template <typename T> struct FreeDeleter {
    void operator()(T* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter<T>>;

inline constexpr std::uint32_t withdrawn_state = 0; // ICCCM WM_STATE / WM_CHANGE_STATE
inline constexpr std::uint32_t normal_state = 1;
inline constexpr std::uint32_t iconic_state = 3;

// A window as the server and the window manager describe it.
struct WindowState {
    bool exists = false;        // the server still has the window
    bool mapped = false;        // mapped itself (an ancestor may not be)
    bool viewable = false;      // mapped with every ancestor: on the screen
    std::int64_t wm_state = -1; // WM_STATE's first field; -1 when it has none
    bool hidden = false;        // _NET_WM_STATE holds _NET_WM_STATE_HIDDEN

    // Minimised as the player sees it: marked iconic or hidden by the window manager and off the screen. A window
    // the desktop still shows (sway marks a window iconic and leaves it in place) is not.
    bool minimised() const { return exists && (wm_state == iconic_state || hidden) && !viewable; }
};

struct Listed {
    xcb_window_t id = XCB_NONE;
    std::string title; // UTF-8, at most max_title_bytes of the property read
    WindowState state;
};

class Desktop final {
public:
    Desktop() = default;
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // Connects on first use and again after the connection broke (the X server went away); false when no display
    // can be reached. Drops events and errors left unread since the last call.
    bool connected();
    bool broken() const { return !connection_ || xcb_connection_has_error(connection_); }

    // The desktop's client windows with their titles and states: in the window manager's _NET_CLIENT_LIST order,
    // or, where the manager keeps no such list, the server's top-level windows in stacking order (bottom first),
    // each as the client window found below it.
    std::vector<Listed> list();

    WindowState state(xcb_window_t id);
    // Managed by the window manager: in its _NET_CLIENT_LIST, or, without one, marked normal or iconic in WM_STATE.
    bool managed(xcb_window_t id);

    // The requests, each true when the server took it (not whether the window manager acted on it).
    bool request_iconic(xcb_window_t id);
    bool request_activate_and_map(xcb_window_t id);
    bool withdraw(xcb_window_t id);
    bool map(xcb_window_t id);

private:
    bool connect();
    void disconnect();
    xcb_get_property_cookie_t request_property(xcb_window_t id, xcb_atom_t property, xcb_atom_t type,
                                               std::uint32_t longs);
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_cookie_t cookie);
    bool checked(xcb_void_cookie_t cookie);
    bool send_to_root(const char (&event)[32]);
    // _NET_CLIENT_LIST, or nothing when the root window has none.
    std::optional<std::vector<xcb_window_t>> client_list();
    // The children of each window, bottom first, at most max_windows of each.
    std::vector<std::vector<xcb_window_t>> children(const std::vector<xcb_window_t>& ids);
    std::vector<xcb_window_t> tree_clients();
    std::vector<WindowState> states(const std::vector<xcb_window_t>& ids);
    std::string title_of(const xcb_get_property_reply_t* net_name, const xcb_get_property_reply_t* name) const;
    std::int64_t state_field(const xcb_get_property_reply_t* wm_state) const;
    bool has_hidden_state(const xcb_get_property_reply_t* net_state) const;

    xcb_connection_t* connection_ = nullptr;
    xcb_ewmh_connection_t ewmh_{};
    int screen_number_ = 0;
    xcb_window_t root_ = XCB_NONE;
    xcb_atom_t wm_state_ = XCB_NONE;
    xcb_atom_t wm_change_state_ = XCB_NONE;
    xcb_atom_t compound_text_ = XCB_NONE;
};

} // namespace tavrel::x11
