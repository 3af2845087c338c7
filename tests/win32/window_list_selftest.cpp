// Self-test of the Windows window list: makes its own top-level windows, each on a thread with its own message
// loop, and drives them only through make_window_list(). One line per check; exits 1 when any check fails.
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/client_windows.h"

#include <cstdint>
#include <cstdio>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace {

int failures = 0;

void check(bool ok, const char* what) {
    std::printf("%s %s\n", ok ? "PASS" : "FAIL", what);
    std::fflush(stdout);
    if (!ok) {
        ++failures;
    }
}

constexpr UINT freeze_message = WM_APP + 1;
const wchar_t* const window_class = L"TavrelWindowListSelfTest";

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case freeze_message:
        // Stands for a hung program: the thread handles nothing until the release event is set.
        SetEvent(reinterpret_cast<HANDLE>(wparam));
        WaitForSingleObject(reinterpret_cast<HANDLE>(lparam), INFINITE);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

// A visible top-level window with the given title, owned by a thread of its own that runs its message loop.
class TestWindow final {
public:
    explicit TestWindow(std::wstring title) {
        std::promise<HWND> created;
        auto handle = created.get_future();
        thread_ = std::thread([title = std::move(title), &created] {
            HWND window = CreateWindowExW(0, window_class, title.c_str(), WS_OVERLAPPEDWINDOW, 40, 40, 320, 200,
                                          nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
            if (window != nullptr) {
                ShowWindow(window, SW_SHOWNORMAL);
            }
            created.set_value(window);
            if (window == nullptr) {
                return;
            }
            MSG message;
            while (GetMessageW(&message, nullptr, 0, 0) > 0) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        });
        hwnd_ = handle.get();
    }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;
    ~TestWindow() { destroy(); }

    HWND hwnd() const { return hwnd_; }
    std::uint64_t handle() const { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(hwnd_)); }

    // Closes the window and waits for its thread to end.
    void destroy() {
        if (thread_.joinable()) {
            if (hwnd_ != nullptr) {
                PostMessageW(hwnd_, WM_CLOSE, 0, 0);
            }
            thread_.join();
        }
    }

    // Stops the window's thread from handling messages until the event is set; true once the thread has stopped.
    bool freeze(HANDLE until) {
        HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        PostMessageW(hwnd_, freeze_message, reinterpret_cast<WPARAM>(entered), reinterpret_cast<LPARAM>(until));
        const bool stopped = WaitForSingleObject(entered, 10000) == WAIT_OBJECT_0;
        CloseHandle(entered);
        return stopped;
    }

private:
    std::thread thread_;
    HWND hwnd_ = nullptr;
};

std::optional<tavrel::ClientWindow> find(tavrel::WindowList& windows, std::uint64_t handle) {
    for (auto& window : windows.list()) {
        if (window.handle == handle) {
            return window;
        }
    }
    return std::nullopt;
}

// Whether a minimise took the window off the screen, as it always does on Windows.
bool minimises(tavrel::WindowList& windows, const tavrel::ClientWindow& window) {
    return windows.minimise(window) == tavrel::MinimiseOutcome::minimised;
}

bool listed_with(tavrel::WindowList& windows, const TestWindow& window, const std::string& title, bool minimised) {
    const auto found = find(windows, window.handle());
    return found && found->title == title && found->minimised == minimised;
}

// The first listed window whose title is exactly this one.
std::optional<tavrel::ClientWindow> first_titled(tavrel::WindowList& windows, const std::string& title) {
    for (auto& window : windows.list()) {
        if (window.title == title) {
            return window;
        }
    }
    return std::nullopt;
}

} // namespace

int main() {
    WNDCLASSEXW klass{};
    klass.cbSize = sizeof klass;
    klass.lpfnWndProc = window_procedure;
    klass.hInstance = GetModuleHandleW(nullptr);
    klass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    klass.lpszClassName = window_class;
    if (RegisterClassExW(&klass) == 0) {
        std::printf("FAIL cannot register the window class\n");
        return 1;
    }

    auto windows = tavrel::make_window_list();

    // Titles: ASCII, Latin letters outside ASCII, a character outside the BMP, a lone surrogate, and titles longer
    // than the bound, one of them with a surrogate pair across the cut.
    TestWindow client(L"Game_Client1");
    TestWindow accented(L"\u00dcberpr\u00fcfung1");
    TestWindow astral(L"Clef \U0001D11E here");
    TestWindow lone(L"Bad\xD800title");
    TestWindow long_title(std::wstring(5000, L'x'));
    TestWindow split_pair(std::wstring(4095, L'a') + L"\U0001F600tail");
    check(client.hwnd() && accented.hwnd() && astral.hwnd() && lone.hwnd() && long_title.hwnd() && split_pair.hwnd(),
          "test windows created");

    const auto found = first_titled(*windows, "Game_Client1");
    check(found && found->handle == client.handle() && !found->minimised,
          "Game_Client1 is listed by its title, with its handle, not minimised");
    check(listed_with(*windows, accented, "\303\234berpr\303\274fung1", false), "accented title comes out as UTF-8");
    check(listed_with(*windows, astral, "Clef \xf0\x9d\x84\x9e here", false),
          "title with a character outside the BMP keeps its surrogate pair as one 4-byte UTF-8 sequence");
    check(listed_with(*windows, lone, "Bad\xef\xbf\xbdtitle", false), "lone surrogate in a title becomes U+FFFD");
    check(listed_with(*windows, long_title, std::string(4096, 'x'), false), "long title is cut to 4096 units");
    check(listed_with(*windows, split_pair, std::string(4095, 'a'), false),
          "cut falling inside a surrogate pair drops the whole pair");

    const tavrel::ClientWindow target = found ? *found : tavrel::ClientWindow{"Game_Client1", false, client.handle()};

    check(minimises(*windows, target), "minimise reports success");
    check(listed_with(*windows, client, "Game_Client1", true) && IsIconic(client.hwnd()),
          "after minimise the window is listed as minimised");
    check(windows->restore(target), "restore reports success");
    check(listed_with(*windows, client, "Game_Client1", false) && !IsIconic(client.hwnd()),
          "after restore the window is listed as not minimised");

    // Hide and show on a window that was never minimised. Under Wine the X window manager's answer to a restore
    // can arrive after a later hide and show, and Wine then minimises the window again (about 1 run in 70 of
    // restore, hide, show); Windows itself changes the state at once.
    {
        TestWindow shown(L"Game_Client2");
        const tavrel::ClientWindow other{"Game_Client2", false, shown.handle()};
        check(windows->hide(other), "hide reports success");
        check(!IsWindowVisible(shown.hwnd()) && !find(*windows, shown.handle()), "after hide the window is not listed");
        check(windows->show(other), "show reports success");
        check(IsWindowVisible(shown.hwnd()) && listed_with(*windows, shown, "Game_Client2", false),
              "after show the window is listed again");
    }

    // Hidden while minimised, then shown by its handle: it comes back minimised.
    check(minimises(*windows, target) && windows->hide(target), "minimised window hides");
    check(!IsWindowVisible(client.hwnd()) && !find(*windows, client.handle()),
          "a window hidden while minimised is not listed");
    check(windows->show(target) && listed_with(*windows, client, "Game_Client1", true),
          "shown again it is listed as minimised");
    check(windows->restore(target) && listed_with(*windows, client, "Game_Client1", false),
          "restore brings it back from minimised");

    // A window whose thread handles no messages: the action gives up after its limit instead of hanging, and the
    // window takes the state once its thread runs again.
    {
        const auto frozen = find(*windows, accented.handle());
        HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        check(frozen && accented.freeze(release) && !minimises(*windows, *frozen),
              "minimise of a hung window returns false without hanging");
        SetEvent(release);
        bool iconic = false;
        for (int i = 0; i < 1000 && !iconic; ++i) {
            iconic = IsIconic(accented.hwnd()) != FALSE;
            Sleep(10);
        }
        check(iconic, "the hung window is minimised once its thread runs again");
        CloseHandle(release);
    }

    // Gone windows and handles that never named one.
    client.destroy();
    check(!IsWindow(client.hwnd()), "test window destroyed");
    check(!minimises(*windows, target) && !windows->restore(target) && !windows->hide(target) && !windows->show(target),
          "every action on a destroyed window's handle returns false");
    const tavrel::ClientWindow null_window{"Game_Client1", false, 0};
    const tavrel::ClientWindow bogus_window{"Game_Client1", false, 0x7ffffff0ULL};
    check(!minimises(*windows, null_window) && !windows->show(null_window) && !windows->hide(bogus_window) &&
              !windows->restore(bogus_window),
          "actions on a null or made-up handle return false");

    std::printf("%d checks failed\n", failures);
    return failures == 0 ? 0 : 1;
}
