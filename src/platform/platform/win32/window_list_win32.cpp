// The desktop's window list on Windows: EnumWindows for the top-level windows, ShowWindow for the actions, and
// a short wait for each action's new state, read back with IsIconic and IsWindowVisible.
#include "platform/client_windows.h"

#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavrel {
namespace {

// A title is cut to this many UTF-16 units, and the enumeration to this many windows: both come from other
// programs, and neither is ever needed whole.
constexpr int max_title_units = 4096;
constexpr std::size_t max_windows = 16384;
// How long an action waits for the window to reach its new state.
constexpr auto action_limit = std::chrono::milliseconds(1000);
constexpr DWORD poll_step_ms = 10;

bool is_high_surrogate(wchar_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool is_low_surrogate(wchar_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// UTF-16 to UTF-8. A lone surrogate becomes U+FFFD here, so the result does not depend on how the system's
// converter treats ill-formed input.
std::string to_utf8(std::wstring text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (is_high_surrogate(text[i]) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
            ++i;
        } else if (is_high_surrogate(text[i]) || is_low_surrogate(text[i])) {
            text[i] = 0xFFFD;
        }
    }
    if (text.empty()) {
        return {};
    }
    const int units = static_cast<int>(text.size());
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), units, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) {
        return {};
    }
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), units, out.data(), bytes, nullptr, nullptr);
    return out;
}

// The window's title, at most max_title_units long and never ending in half a surrogate pair. For a window of
// another process GetWindowTextW reads the stored caption without sending it a message, so a hung program
// cannot stall the list.
std::string title_of(HWND window) {
    std::wstring buffer(static_cast<std::size_t>(max_title_units) + 1, L'\0');
    int length = GetWindowTextW(window, buffer.data(), max_title_units + 1);
    if (length <= 0) {
        return {};
    }
    if (length > max_title_units) {
        length = max_title_units;
    }
    buffer.resize(static_cast<std::size_t>(length));
    if (length == max_title_units && is_high_surrogate(buffer.back())) {
        buffer.pop_back();
    }
    return to_utf8(std::move(buffer));
}

HWND to_hwnd(std::uint64_t handle) {
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(handle));
}

std::uint64_t to_handle(HWND window) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(window));
}

// Asks for a new show state. A window of another thread gets the request posted (ShowWindowAsync): ShowWindow
// would wait for that thread, and a hung game client would then hang this program too.
void request_show_state(HWND window, int command) {
    if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) {
        ShowWindow(window, command);
    } else {
        ShowWindowAsync(window, command);
    }
}

// Waits within action_limit for the window to reach a state. Messages sent to this thread's windows meanwhile
// are handled (PM_QS_SENDMESSAGE handles sent messages only; posted ones stay queued), because changing another
// window's state may send some here and wait for their answer.
template <typename Reached> bool wait_for(HWND window, Reached reached) {
    const auto deadline = std::chrono::steady_clock::now() + action_limit;
    for (;;) {
        if (!IsWindow(window)) {
            return false;
        }
        if (reached(window)) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, poll_step_ms, QS_SENDMESSAGE);
    }
}

template <typename Reached> bool act(const ClientWindow& target, int command, Reached reached) {
    const HWND window = to_hwnd(target.handle);
    if (window == nullptr || !IsWindow(window)) {
        return false;
    }
    request_show_state(window, command);
    return wait_for(window, reached);
}

struct Enumeration {
    std::vector<ClientWindow> windows;
};

// Lists the windows a user has on the desktop: the visible ones, minimised ones among them (a minimised window
// keeps its visible flag). Hidden windows are left out, the many invisible helper windows of every program among
// them, and so is a window hidden while minimised (it keeps its minimised flag but is not on the desktop); a
// window this program hid is shown again through the handle it kept, so it need not be listed.
BOOL CALLBACK collect(HWND window, LPARAM context) {
    auto& enumeration = *reinterpret_cast<Enumeration*>(context);
    if (enumeration.windows.size() >= max_windows) {
        return FALSE;
    }
    if (IsWindowVisible(window) == FALSE) {
        return TRUE;
    }
    enumeration.windows.push_back(ClientWindow{title_of(window), IsIconic(window) != FALSE, to_handle(window)});
    return TRUE;
}

class Win32WindowList final : public WindowList {
public:
    std::vector<ClientWindow> list() override {
        Enumeration enumeration;
        // EnumWindows reports FALSE also when the callback stops it early; what was gathered is kept either way.
        EnumWindows(collect, reinterpret_cast<LPARAM>(&enumeration));
        return std::move(enumeration.windows);
    }

    bool minimise(const ClientWindow& window) override {
        return act(window, SW_MINIMIZE, [](HWND w) { return IsIconic(w) != FALSE; });
    }

    bool restore(const ClientWindow& window) override {
        return act(window, SW_RESTORE, [](HWND w) { return IsIconic(w) == FALSE && IsWindowVisible(w) != FALSE; });
    }

    bool hide(const ClientWindow& window) override {
        return act(window, SW_HIDE, [](HWND w) { return IsWindowVisible(w) == FALSE; });
    }

    bool show(const ClientWindow& window) override {
        return act(window, SW_SHOW, [](HWND w) { return IsWindowVisible(w) != FALSE; });
    }
};

} // namespace

std::unique_ptr<WindowList> make_window_list() {
    return std::make_unique<Win32WindowList>();
}

} // namespace tavrel
