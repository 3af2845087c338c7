// Reading the X display for the window list: the connection, the client windows, titles and states.
#include "platform/x11/x11_desktop.h"

#include "core/client_title.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace tavrel::x11 {

namespace {

// At most this many windows are listed, and at most this many looked at while searching the server's tree.
constexpr std::uint32_t max_windows = 4096;
// Counted over all levels of one search, top-level windows included: 4096 top-level windows leave
// room for 12288 below them.
constexpr std::size_t max_tree_windows = 16384;
// A client window lies this many levels below its top-level window at most (a window manager's frame, and a
// wrapper inside it, hold it).
constexpr int max_client_depth = 3;
// Passed as a property length, which X counts in 32-bit units: at most 64 atoms, 256 bytes, are
// read, and an atom past those goes unseen.
constexpr std::uint32_t max_state_atoms = 64;

// GetProperty takes its length in 32-bit units, so a limit of 1000 bytes would be asked for as
// 250.
std::uint32_t max_title_longs() { return static_cast<std::uint32_t>(max_title_bytes / 4); }

// The view points into the reply's own memory, so it must not outlive the reply; title_of turns it
// into a string of its own before returning.
std::string_view bytes_of(const xcb_get_property_reply_t* reply) {
    const int length = std::max(xcb_get_property_value_length(reply), 0);
    return {static_cast<const char*>(xcb_get_property_value(reply)),
            std::min(static_cast<std::size_t>(length), max_title_bytes)};
}

} // namespace

Desktop::~Desktop() { disconnect(); }

// A broken connection is torn down first, which nulls connection_ and lets the same call
// reconnect. The other methods use connection_ without testing it, so a caller has to get true
// from here before using them.
bool Desktop::connected() {
    if (connection_ && xcb_connection_has_error(connection_))
        disconnect();
    if (!connection_ && !connect())
        return false;
    // Errors of requests without a reply, and any event, would pile up unread: nothing here waits for events.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_))
        std::free(event);
    return true;
}

// Works on locals and sets connection_ only once everything has succeeded, so a failed attempt
// leaves it null and the next connected() starts afresh. ewmh_ is the exception: it is filled in
// place and has to be wiped on a later failure.
bool Desktop::connect() {
    if (const char* display = std::getenv("DISPLAY"); display == nullptr || *display == '\0')
        return false;
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screen);
    // xcb_connect reports failure through an error state, not a null pointer, and even a failed
    // connection has to be released with xcb_disconnect.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // The screen number comes from the display string: ":0.1" gives 1, so the iterator moves one
    // step. If it runs out first, the server has no such screen.
    for (int i = 0; i < screen && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(connection);
        return false;
    }
    const xcb_window_t root = it.data->root;
    // The atom requests are all sent before the first reply is awaited, so they share a round
    // trip. In the calls below, 0 lets the server create an atom that does not exist yet, and 8,
    // 15 and 13 are the name lengths without the terminator.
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

// Nulling connection_ makes a second call harmless and tells connected() to connect again. ewmh_
// holds memory of its own, wiped here because connect() fills it anew.
void Desktop::disconnect() {
    if (!connection_)
        return;
    xcb_ewmh_connection_wipe(&ewmh_);
    xcb_disconnect(connection_);
    connection_ = nullptr;
}

// Only sends the request; the cookie must go to reply() later, which lets callers queue many
// requests before waiting. If the property has another type than the one asked for, the server
// answers with the actual type and no data, which is why the readers check the type first.
xcb_get_property_cookie_t Desktop::request_property(xcb_window_t id, xcb_atom_t property, xcb_atom_t type,
                                                    std::uint32_t longs) {
    return xcb_get_property(connection_, 0, id, property, type, 0, longs);
}

// Null when the request failed, for instance because the window was destroyed meanwhile; the
// readers of properties accept null as "not set".
Reply<xcb_get_property_reply_t> Desktop::reply(xcb_get_property_cookie_t cookie) {
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_get_property_reply_t> result(xcb_get_property_reply(connection_, cookie, &error));
    std::free(error);
    return result;
}

// Waits until the server has dealt with the request, so each call costs a round trip. A window
// that no longer exists gives an error and so false.
bool Desktop::checked(xcb_void_cookie_t cookie) {
    xcb_generic_error_t* error = xcb_request_check(connection_, cookie);
    std::free(error);
    return error == nullptr;
}

bool Desktop::send_to_root(const char (&event)[32]) {
    // A window manager selects SubstructureRedirect on the root window, so an event sent with this
    // mask reaches it.
    return checked(xcb_send_event_checked(connection_, 0, root_,
                                          XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                                          event));
}

// An empty list and no list are different answers: with an empty one list() reports no windows,
// and only nullopt makes it search the tree.
std::optional<std::vector<xcb_window_t>> Desktop::client_list() {
    const auto list = reply(request_property(root_, ewmh_._NET_CLIENT_LIST, XCB_ATOM_WINDOW, max_windows));
    if (!list || list->type != XCB_ATOM_WINDOW || list->format != 32)
        return std::nullopt;
    const auto* data = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
    const int count = xcb_get_property_value_length(list.get()) / 4;
    return std::vector<xcb_window_t>(data, data + std::max(count, 0));
}

// The result has one entry per id, in the same order, and a window that is gone gets an empty one.
// tree_clients() relies on that when it pairs below[i] with searched[i].
std::vector<std::vector<xcb_window_t>> Desktop::children(const std::vector<xcb_window_t>& ids) {
    std::vector<xcb_query_tree_cookie_t> cookies;
    for (const xcb_window_t id : ids)
        cookies.push_back(xcb_query_tree(connection_, id));
    std::vector<std::vector<xcb_window_t>> out;
    for (const xcb_query_tree_cookie_t cookie : cookies) {
        xcb_generic_error_t* error = nullptr;
        const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection_, cookie, &error));
        std::free(error);
        const xcb_window_t* data = tree ? xcb_query_tree_children(tree.get()) : nullptr;
        const int count = tree ? std::min(xcb_query_tree_children_length(tree.get()), int(max_windows)) : 0;
        out.emplace_back(data, data + std::max(count, 0));
    }
    return out;
}

// What xdotool and wmctrl do where no window manager lists its clients: each top-level window stands for the first
// window found below it, level by level, that carries WM_STATE (a window manager's frame holds the client); one
// without such a window stands for itself when it is mapped and not override-redirect (a desktop without a window
// manager). Each level is asked in one round trip.
std::vector<xcb_window_t> Desktop::tree_clients() {
    // One id in gives one entry out, so front() is there even if the query fails.
    const std::vector<xcb_window_t> top = children({root_}).front();
    // Runs parallel to top: client[i] is the window found for top[i], XCB_NONE while there is
    // none.
    std::vector<xcb_window_t> client(top.size(), XCB_NONE);
    struct Candidate {
        xcb_window_t id;
        std::size_t top;
    };
    std::vector<Candidate> level;
    for (std::size_t i = 0; i < top.size(); ++i)
        level.push_back({top[i], i});
    std::size_t looked_at = level.size();
    // Depth 0 is the top-level windows themselves, so four levels are examined. With a frame F
    // holding client C, depth 0 finds no WM_STATE on F and depth 1 records C for F's slot.
    for (int depth = 0; depth <= max_client_depth && !level.empty(); ++depth) {
        std::vector<xcb_get_property_cookie_t> cookies;
        for (const Candidate& c : level)
            cookies.push_back(request_property(c.id, wm_state_, wm_state_, 2));
        // The reply is fetched before the slot is tested, so every cookie is collected even when
        // the slot is taken. The first match in a level wins. A withdrawn state, 0, counts as a
        // find too; list() drops such a window afterwards.
        for (std::size_t i = 0; i < level.size(); ++i)
            if (state_field(reply(cookies[i]).get()) >= 0 && client[level[i].top] == XCB_NONE)
                client[level[i].top] = level[i].id;
        if (depth == max_client_depth)
            break;
        std::vector<Candidate> searched;
        std::vector<xcb_window_t> ids;
        // Only branches still without a client go deeper. searched and ids are filled together so
        // that their indexes match those of below.
        for (const Candidate& c : level)
            if (client[c.top] == XCB_NONE) {
                searched.push_back(c);
                ids.push_back(c.id);
            }
        const std::vector<std::vector<xcb_window_t>> below = children(ids);
        std::vector<Candidate> next;
        for (std::size_t i = 0; i < searched.size() && looked_at < max_tree_windows; ++i)
            for (const xcb_window_t child : below[i]) {
                // With 16383 looked at, one more child is taken; the next one ends this loop, and
                // the outer condition then ends the search for further windows.
                if (looked_at++ >= max_tree_windows)
                    break;
                next.push_back({child, searched[i].top});
            }
        level = std::move(next);
    }
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    for (std::size_t i = 0; i < top.size(); ++i)
        attributes.push_back(xcb_get_window_attributes(connection_, top[i]));
    std::vector<xcb_window_t> out;
    for (std::size_t i = 0; i < top.size(); ++i) {
        xcb_generic_error_t* error = nullptr;
        const Reply<xcb_get_window_attributes_reply_t> attrs(
            xcb_get_window_attributes_reply(connection_, attributes[i], &error));
        std::free(error);
        // Walking top in order keeps the stacking order, whatever depth each client was found at.
        if (client[i] != XCB_NONE)
            out.push_back(client[i]);
        else if (attrs && !attrs->override_redirect && attrs->map_state != XCB_MAP_STATE_UNMAPPED)
            out.push_back(top[i]);
    }
    return out;
}

std::vector<Listed> Desktop::list() {
    const std::optional<std::vector<xcb_window_t>> managed_list = client_list();
    const std::vector<xcb_window_t> ids = managed_list ? *managed_list : tree_clients();
    // All requests first, then the replies: one round trip for the whole list.
    std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> names;
    for (const xcb_window_t id : ids)
        names.emplace_back(request_property(id, ewmh_._NET_WM_NAME, ewmh_.UTF8_STRING, max_title_longs()),
                           request_property(id, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, max_title_longs()));
    // ids, names and found share one index. states() sends its own requests before reading a
    // reply, so the title requests queued above travel with them; XCB keeps their replies until
    // the cookies are redeemed.
    const std::vector<WindowState> found = states(ids);
    std::vector<Listed> out;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // Both replies are taken before the window can be skipped, so none stays queued in the
        // connection.
        const Reply<xcb_get_property_reply_t> net_name = reply(names[i].first);
        const Reply<xcb_get_property_reply_t> name = reply(names[i].second);
        if (!found[i].exists)
            continue; // gone while being listed
        // Without the manager's list, a window it withdrew (or never took on) is not a window of the desktop.
        if (!managed_list && found[i].wm_state == withdrawn_state)
            continue;
        // A window without WM_STATE has -1 there, not 0, and so is still listed when the tree was
        // searched.
        out.push_back({ids[i], title_of(net_name.get(), name.get()), found[i]});
    }
    return out;
}

// Gives one entry per id in the given order, also for windows that are gone; list() indexes into
// it and state() takes its front.
std::vector<WindowState> Desktop::states(const std::vector<xcb_window_t>& ids) {
    struct Pending {
        xcb_get_property_cookie_t net_state, wm_state;
        xcb_get_window_attributes_cookie_t attributes;
    };
    std::vector<Pending> pending;
    for (const xcb_window_t id : ids)
        pending.push_back({request_property(id, ewmh_._NET_WM_STATE, XCB_ATOM_ATOM, max_state_atoms),
                           request_property(id, wm_state_, wm_state_, 2), xcb_get_window_attributes(connection_, id)});
    std::vector<WindowState> out;
    for (const Pending& p : pending) {
        const auto net_state = reply(p.net_state);
        const auto wm_state = reply(p.wm_state);
        xcb_generic_error_t* error = nullptr;
        const Reply<xcb_get_window_attributes_reply_t> attrs(
            xcb_get_window_attributes_reply(connection_, p.attributes, &error));
        std::free(error);
        WindowState s;
        // Attributes exist for every live window, while the two properties may simply be unset, so
        // only this reply tells whether the window is there.
        s.exists = attrs != nullptr;
        s.mapped = attrs && attrs->map_state != XCB_MAP_STATE_UNMAPPED;
        s.viewable = attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
        s.wm_state = state_field(wm_state.get());
        s.hidden = has_hidden_state(net_state.get());
        out.push_back(s);
    }
    return out;
}

WindowState Desktop::state(xcb_window_t id) { return states({id}).front(); }

// Without a client list, both withdrawn (0) and no WM_STATE at all (-1) count as not managed.
bool Desktop::managed(xcb_window_t id) {
    if (const auto ids = client_list())
        return std::find(ids->begin(), ids->end(), id) != ids->end();
    const std::int64_t wm_state = state(id).wm_state;
    return wm_state == normal_state || wm_state == iconic_state;
}

bool Desktop::request_iconic(xcb_window_t id) {
    // What XIconifyWindow sends: a WM_CHANGE_STATE request for IconicState to the root window.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = wm_change_state_;
    message.data.data32[0] = iconic_state;
    char bytes[32] = {};
    std::memcpy(bytes, &message, sizeof message);
    return send_to_root(bytes);
}

bool Desktop::request_activate_and_map(xcb_window_t id) {
    // Ask the window manager to activate it (as a pager would: source 2), and map it, which ICCCM defines as
    // leaving the iconic state.
    xcb_ewmh_request_change_active_window(&ewmh_, screen_number_, id, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER,
                                          XCB_CURRENT_TIME, XCB_NONE);
    // The activation request is sent unchecked, so the result speaks for the mapping alone; an
    // error from the former is dropped by a later connected().
    return map(id);
}

bool Desktop::withdraw(xcb_window_t id) {
    // ICCCM withdraw: unmap, then a synthetic UnmapNotify to the root, which also withdraws an iconic window (it is
    // unmapped already, so the real unmap tells the window manager nothing).
    if (!checked(xcb_unmap_window_checked(connection_, id)))
        return false;
    xcb_unmap_notify_event_t notify{};
    notify.response_type = XCB_UNMAP_NOTIFY;
    notify.event = root_;
    notify.window = id;
    notify.from_configure = 0;
    // An UnmapNotify is shorter than the 32 bytes sent, so the buffer is zeroed to keep stray
    // stack contents out of the rest.
    char bytes[32] = {};
    std::memcpy(bytes, &notify, sizeof notify);
    return send_to_root(bytes);
}

bool Desktop::map(xcb_window_t id) { return checked(xcb_map_window_checked(connection_, id)); }

std::string Desktop::title_of(const xcb_get_property_reply_t* net_name, const xcb_get_property_reply_t* name) const {
    // An empty _NET_WM_NAME does not count as a title: WM_NAME is then tried, and its type decides
    // how the bytes are decoded.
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

// The 64-bit result keeps -1 apart from every 32-bit value the property can hold: 0xFFFFFFFF comes
// out as 4294967295.
std::int64_t Desktop::state_field(const xcb_get_property_reply_t* wm_state) const {
    if (!wm_state || wm_state->type != wm_state_ || wm_state->format != 32 ||
        xcb_get_property_value_length(wm_state) < 4)
        return -1;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(wm_state));
}

bool Desktop::has_hidden_state(const xcb_get_property_reply_t* net_state) const {
    if (!net_state || net_state->type != XCB_ATOM_ATOM || net_state->format != 32)
        return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(net_state));
    // The length is in bytes, so 8 bytes are two atoms.
    const int count = std::max(xcb_get_property_value_length(net_state) / 4, 0);
    return std::find(atoms, atoms + count, ewmh_._NET_WM_STATE_HIDDEN) != atoms + count;
}

} // namespace tavrel::x11
