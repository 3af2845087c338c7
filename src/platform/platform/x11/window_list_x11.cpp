// The desktop's window list on X11, through a connection of its own to $DISPLAY (not the toolkit's: the program may
// run as a Wayland client while the game is an X11 window). Windows are listed in the window manager's
// _NET_CLIENT_LIST order; minimise, restore, hide (ICCCM withdraw) and show each ask the window manager or the
// server and then poll the window's state for a short while, so the caller learns whether it took effect.
#include "platform/client_windows.h"

#include "core/client_title.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>
#include <thread>

namespace tavrel {

namespace {

// Window managers answer in a few tens of milliseconds; a second bounds how long the interface thread waits.
constexpr auto state_deadline = std::chrono::milliseconds{1000};
constexpr auto poll_interval = std::chrono::milliseconds{4};
// Bounds on what other programs can make this process read: at most this many windows, and a title of at most
// max_title_bytes.
constexpr std::uint32_t max_windows = 4096;
constexpr std::uint32_t max_state_atoms = 64;

constexpr std::uint32_t iconic_state = 3;  // ICCCM WM_STATE / WM_CHANGE_STATE
constexpr std::uint32_t normal_state = 1;

template <typename T> struct FreeDeleter {
    void operator()(T* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter<T>>;

class X11WindowList final : public WindowList {
public:
    ~X11WindowList() override { disconnect(); }

    std::vector<ClientWindow> list() override {
        std::vector<ClientWindow> windows;
        if (!connected())
            return windows;
        const std::vector<xcb_window_t> ids = client_list();
        // All requests first, then the replies: one round trip for the whole list.
        struct Pending {
            xcb_get_property_cookie_t net_name, name, net_state, wm_state;
        };
        std::vector<Pending> pending;
        pending.reserve(ids.size());
        for (const xcb_window_t id : ids)
            pending.push_back({request_property(id, ewmh_._NET_WM_NAME, ewmh_.UTF8_STRING, max_title_longs()),
                               request_property(id, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, max_title_longs()),
                               request_property(id, ewmh_._NET_WM_STATE, XCB_ATOM_ATOM, max_state_atoms),
                               request_property(id, wm_state_, wm_state_, 2)});
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const Reply<xcb_get_property_reply_t> net_name = reply(pending[i].net_name);
            const Reply<xcb_get_property_reply_t> name = reply(pending[i].name);
            const Reply<xcb_get_property_reply_t> net_state = reply(pending[i].net_state);
            const Reply<xcb_get_property_reply_t> wm_state = reply(pending[i].wm_state);
            if (!name && !net_name && !wm_state && !net_state)
                continue; // gone while being listed
            windows.push_back({title_of(net_name.get(), name.get()),
                               minimised_by(net_state.get(), wm_state.get()), ids[i]});
        }
        return windows;
    }

    bool minimise(const ClientWindow& window) override {
        if (!connected())
            return false;
        const auto id = static_cast<xcb_window_t>(window.handle);
        // What XIconifyWindow sends: a WM_CHANGE_STATE request for IconicState to the root window.
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = id;
        message.type = wm_change_state_;
        message.data.data32[0] = iconic_state;
        if (!send_to_root(message))
            return false;
        return wait_for([&] { return is_minimised(id); });
    }

    bool restore(const ClientWindow& window) override {
        if (!connected())
            return false;
        const auto id = static_cast<xcb_window_t>(window.handle);
        // Ask the window manager to activate it (as a pager would: source 2), and map it, which ICCCM defines as
        // leaving the iconic state.
        xcb_ewmh_request_change_active_window(&ewmh_, screen_number_, id, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER,
                                              XCB_CURRENT_TIME, XCB_NONE);
        if (!checked(xcb_map_window_checked(connection_, id)))
            return false;
        return wait_for([&] { return is_normal(id); });
    }

    bool hide(const ClientWindow& window) override {
        if (!connected())
            return false;
        const auto id = static_cast<xcb_window_t>(window.handle);
        // ICCCM withdraw: unmap, then a synthetic UnmapNotify to the root, which also withdraws an iconic window
        // (it is unmapped already, so the real unmap tells the window manager nothing).
        if (!checked(xcb_unmap_window_checked(connection_, id)))
            return false;
        xcb_unmap_notify_event_t notify{};
        notify.response_type = XCB_UNMAP_NOTIFY;
        notify.event = root_;
        notify.window = id;
        notify.from_configure = 0;
        if (!send_to_root(notify))
            return false;
        // The server unmaps the window at once; the window manager then withdraws it (drops its frame and takes
        // it off its list), within milliseconds, or once it catches up when it is busy. That is waited for
        // briefly, not required: the window is off the screen either way and comes back when it is mapped again,
        // so a busy manager must not make the caller take it for shown.
        wait_for([&] { return is_withdrawn(id); });
        return is_unmapped(id);
    }

    bool show(const ClientWindow& window) override {
        if (!connected())
            return false;
        const auto id = static_cast<xcb_window_t>(window.handle);
        // A withdrawn window is no longer listed: the caller kept its id. Mapping it hands it back to the window
        // manager, which manages it anew.
        if (!checked(xcb_map_window_checked(connection_, id)))
            return false;
        return wait_for([&] { return is_listed(id) && is_normal(id); });
    }

private:
    static std::uint32_t max_title_longs() { return static_cast<std::uint32_t>(max_title_bytes / 4); }

    // Connects on first use and again after the connection broke (the X server went away).
    bool connected() {
        if (connection_ && xcb_connection_has_error(connection_))
            disconnect();
        if (connection_) {
            drain_events();
            return true;
        }
        if (const char* display = std::getenv("DISPLAY"); display == nullptr || *display == '\0')
            return false;
        int screen = 0;
        xcb_connection_t* connection = xcb_connect(nullptr, &screen);
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            return false;
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screen && it.rem; ++i)
            xcb_screen_next(&it);
        if (!it.rem) {
            xcb_disconnect(connection);
            return false;
        }
        const xcb_window_t root = it.data->root;
        xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(connection, &ewmh_);
        const xcb_intern_atom_cookie_t wm_state = xcb_intern_atom(connection, 0, 8, "WM_STATE");
        const xcb_intern_atom_cookie_t wm_change_state = xcb_intern_atom(connection, 0, 15, "WM_CHANGE_STATE");
        const xcb_intern_atom_cookie_t compound_text = xcb_intern_atom(connection, 0, 13, "COMPOUND_TEXT");
        const bool ewmh_ok = xcb_ewmh_init_atoms_replies(&ewmh_, cookies, nullptr) != 0;
        const Reply<xcb_intern_atom_reply_t> a(xcb_intern_atom_reply(connection, wm_state, nullptr));
        const Reply<xcb_intern_atom_reply_t> b(xcb_intern_atom_reply(connection, wm_change_state, nullptr));
        const Reply<xcb_intern_atom_reply_t> c(xcb_intern_atom_reply(connection, compound_text, nullptr));
        if (!ewmh_ok || !a || !b || !c) {
            if (ewmh_ok)
                xcb_ewmh_connection_wipe(&ewmh_);
            xcb_disconnect(connection);
            return false;
        }
        connection_ = connection;
        screen_number_ = screen;
        root_ = root;
        wm_state_ = a->atom;
        wm_change_state_ = b->atom;
        compound_text_ = c->atom;
        return true;
    }

    void disconnect() {
        if (!connection_)
            return;
        xcb_ewmh_connection_wipe(&ewmh_);
        xcb_disconnect(connection_);
        connection_ = nullptr;
    }

    // Errors of requests without a reply, and any event, would pile up unread: nothing here waits for events.
    void drain_events() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_))
            std::free(event);
    }

    xcb_get_property_cookie_t request_property(xcb_window_t id, xcb_atom_t property, xcb_atom_t type,
                                               std::uint32_t longs) {
        return xcb_get_property(connection_, 0, id, property, type, 0, longs);
    }

    Reply<xcb_get_property_reply_t> reply(xcb_get_property_cookie_t cookie) {
        xcb_generic_error_t* error = nullptr;
        Reply<xcb_get_property_reply_t> result(xcb_get_property_reply(connection_, cookie, &error));
        std::free(error);
        return result;
    }

    Reply<xcb_get_property_reply_t> property(xcb_window_t id, xcb_atom_t property, xcb_atom_t type,
                                             std::uint32_t longs) {
        return reply(request_property(id, property, type, longs));
    }

    bool checked(xcb_void_cookie_t cookie) {
        xcb_generic_error_t* error = xcb_request_check(connection_, cookie);
        std::free(error);
        return error == nullptr;
    }

    template <typename Event> bool send_to_root(const Event& event) {
        // xcb_send_event takes the 32 bytes of an event.
        char bytes[32] = {};
        static_assert(sizeof(Event) <= sizeof bytes);
        std::memcpy(bytes, &event, sizeof(Event));
        return checked(xcb_send_event_checked(
            connection_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, bytes));
    }

    std::vector<xcb_window_t> client_list() {
        std::vector<xcb_window_t> ids;
        const auto list = property(root_, ewmh_._NET_CLIENT_LIST, XCB_ATOM_WINDOW, max_windows);
        if (!list || list->type != XCB_ATOM_WINDOW || list->format != 32)
            return ids;
        const auto* data = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
        const int count = xcb_get_property_value_length(list.get()) / 4;
        ids.assign(data, data + std::max(count, 0));
        return ids;
    }

    std::string title_of(const xcb_get_property_reply_t* net_name, const xcb_get_property_reply_t* name) const {
        if (net_name && net_name->type == ewmh_.UTF8_STRING && net_name->format == 8 &&
            xcb_get_property_value_length(net_name) > 0)
            return std::string(bytes_of(net_name));
        if (!name || name->format != 8)
            return {};
        const std::string_view bytes = bytes_of(name);
        if (name->type == XCB_ATOM_STRING)
            return latin1_to_utf8(bytes);
        if (name->type == compound_text_)
            return compound_text_to_utf8(bytes);
        if (name->type == ewmh_.UTF8_STRING)
            return std::string(bytes);
        return {}; // an encoding this program does not read
    }

    static std::string_view bytes_of(const xcb_get_property_reply_t* reply) {
        const int length = std::max(xcb_get_property_value_length(reply), 0);
        return {static_cast<const char*>(xcb_get_property_value(reply)),
                std::min(static_cast<std::size_t>(length), max_title_bytes)};
    }

    bool has_hidden_state(const xcb_get_property_reply_t* net_state) const {
        if (!net_state || net_state->type != XCB_ATOM_ATOM || net_state->format != 32)
            return false;
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(net_state));
        const int count = xcb_get_property_value_length(net_state) / 4;
        return std::find(atoms, atoms + std::max(count, 0), ewmh_._NET_WM_STATE_HIDDEN) != atoms + std::max(count, 0);
    }

    // WM_STATE's first field, or -1 when the window has none.
    std::int64_t state_field(const xcb_get_property_reply_t* wm_state) const {
        if (!wm_state || wm_state->type != wm_state_ || wm_state->format != 32 ||
            xcb_get_property_value_length(wm_state) < 4)
            return -1;
        return *static_cast<const std::uint32_t*>(xcb_get_property_value(wm_state));
    }

    bool minimised_by(const xcb_get_property_reply_t* net_state, const xcb_get_property_reply_t* wm_state) const {
        return has_hidden_state(net_state) || state_field(wm_state) == iconic_state;
    }

    bool is_minimised(xcb_window_t id) {
        const auto net_state = property(id, ewmh_._NET_WM_STATE, XCB_ATOM_ATOM, max_state_atoms);
        const auto wm_state = property(id, wm_state_, wm_state_, 2);
        return minimised_by(net_state.get(), wm_state.get());
    }

    // Mapped and neither iconic nor hidden.
    bool is_normal(xcb_window_t id) {
        const auto net_state = request_property(id, ewmh_._NET_WM_STATE, XCB_ATOM_ATOM, max_state_atoms);
        const auto wm_state = request_property(id, wm_state_, wm_state_, 2);
        const auto attributes = xcb_get_window_attributes(connection_, id);
        const auto net_state_reply = reply(net_state);
        const auto wm_state_reply = reply(wm_state);
        xcb_generic_error_t* error = nullptr;
        const Reply<xcb_get_window_attributes_reply_t> attrs(
            xcb_get_window_attributes_reply(connection_, attributes, &error));
        std::free(error);
        if (!attrs || attrs->map_state != XCB_MAP_STATE_VIEWABLE)
            return false;
        const std::int64_t state = state_field(wm_state_reply.get());
        return !has_hidden_state(net_state_reply.get()) && (state == -1 || state == normal_state);
    }

    bool is_listed(xcb_window_t id) {
        const std::vector<xcb_window_t> ids = client_list();
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }

    // Unmapped, and still there: a window that no longer exists is not hidden, it went.
    bool is_unmapped(xcb_window_t id) {
        xcb_generic_error_t* error = nullptr;
        const Reply<xcb_get_window_attributes_reply_t> attrs(
            xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, id), &error));
        std::free(error);
        return attrs && attrs->map_state == XCB_MAP_STATE_UNMAPPED;
    }

    // Unmapped and no longer managed.
    bool is_withdrawn(xcb_window_t id) { return is_unmapped(id) && !is_listed(id); }

    // Polls `reached` until it holds or the deadline passes. Gives up at once when the connection breaks.
    bool wait_for(const std::function<bool()>& reached) {
        const auto deadline = std::chrono::steady_clock::now() + state_deadline;
        while (true) {
            if (xcb_connection_has_error(connection_))
                return false;
            if (reached())
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(poll_interval);
        }
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_ewmh_connection_t ewmh_{};
    int screen_number_ = 0;
    xcb_window_t root_ = XCB_NONE;
    xcb_atom_t wm_state_ = XCB_NONE;
    xcb_atom_t wm_change_state_ = XCB_NONE;
    xcb_atom_t compound_text_ = XCB_NONE;
};

} // namespace

std::unique_ptr<WindowList> make_window_list() { return std::make_unique<X11WindowList>(); }

} // namespace tavrel
