// Game client control: finding the game client's window, minimise and restore, the tray mode, the tray image.
#include "client_control.h"

#include "core/client_title.h"
#include "core/global_vars.h"
#include "core/utility.h"
#include "gui/handlers.h"
#include "platform/facilities.h"
#include "platform/tray_icon.h"

#include <QImageReader>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <memory>

namespace tavrel {

namespace {

QImage image;

// The icon of the tray mode that is on, if any, and the timer that watches the notification area meanwhile.
std::unique_ptr<TrayIcon> tray_mode_icon;
QPointer<QTimer> tray_watch;
// The game client's window that the tray mode hid, and the window list that hid it, to show it again when the
// program ends meanwhile.
WindowList* tray_mode_windows = nullptr;
ClientWindow tray_mode_client;

// A notification area that has been gone for this many checks, one a second, is taken to be gone for good (a host
// that restarts takes it back within about a second and a half).
constexpr int tray_gone_checks = 3;

// One line on standard output, flushed at once so that a reader outside sees it when it happens.
void write_line(const QString& text) {
    const QByteArray line = (text + QLatin1Char('\n')).toLocal8Bit();
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fflush(stdout);
}

void report(bool done, const char* success, const char* failure, const ClientWindow& client) {
    const QString title = QString::fromUtf8(client.title);
    write_line(QString::fromLatin1(done ? success : failure) + title + QStringLiteral(" window"));
}

void restore(WindowList& windows, const ClientWindow& client) {
    report(windows.restore(client), "Restored ", "Could not restore ", client);
}

// Without a notification area nothing is withdrawn: both windows are minimised, so both stay in reach on the
// taskbar.
void minimise_both(WindowList& windows, QWidget* root, const ClientWindow& client) {
    root->showMinimized();
    report(windows.minimise(client), "No system tray: minimized ", "Could not minimize ", client);
}

// Ends the tray mode: the program's window and the game client's window are shown again and the icon goes.
// Returns whether the game client's window came back.
bool end_tray_mode(WindowList& windows, QWidget* root, const ClientWindow& client) {
    if (root) {
        root->show();
        root->raise();
        root->activateWindow();
    }
    const bool shown = windows.show(client);
    windows.cancel_show_at_exit();
    // Taken away only now, as the last step before the report; the icon's menu and the timer are deleted later.
    tray_mode_icon->stop();
    tray_mode_icon.reset();
    tray_mode_windows = nullptr;
    if (tray_watch)
        tray_watch->deleteLater();
    tray_watch.clear();
    return shown;
}

// Without the notification area the icon, and with it "Open", is out of reach: after a few seconds both windows
// are brought back rather than left hidden for good.
void watch_notification_area(const Facilities& platform, QWidget* root, const ClientWindow& client) {
    tray_watch = new QTimer(root);
    auto missing = std::make_shared<int>(0);
    QObject::connect(tray_watch, &QTimer::timeout, tray_watch,
                     [platform, root = QPointer<QWidget>(root), client, missing] {
        run_handler("notification area check", [&] {
            *missing = platform.tray.available() ? 0 : *missing + 1;
            if (*missing < tray_gone_checks || !tray_mode_icon)
                return;
            report(end_tray_mode(platform.windows, root, client), "System tray gone: brought back ",
                   "Could not show ", client);
        });
    });
    tray_watch->start(1000);
}

} // namespace

bool load_tray_image() {
    QImageReader reader(get_resource_path(QStringLiteral("images/clock_old.ico")), "ico");
    reader.setAutoDetectImageFormat(false);
    image = reader.read();
    return !image.isNull();
}

const QImage& tray_image() { return image; }

std::optional<ClientWindow> find_client_window(WindowList& windows) {
    // Twelve code points take at most 48 bytes of UTF-8: a longer title is never decoded.
    constexpr std::size_t longest = 4 * client_title_length;
    for (ClientWindow& window : windows.list()) {
        if (window.title.size() <= longest &&
            is_client_title(QString::fromUtf8(window.title.data(), static_cast<qsizetype>(window.title.size()))))
            return std::move(window);
    }
    write_line(QStringLiteral("Window not found"));
    return std::nullopt;
}

void minimize_tavrel_online(WindowList& windows) {
    const std::optional<ClientWindow> client = find_client_window(windows);
    if (!client)
        return;
    if (client->minimised)
        restore(windows, *client);
    else
        report(windows.minimise(*client), "Minimized ", "Could not minimize ", *client);
}

void iconify_tavrel_online(const Facilities& platform, QWidget* root) {
    if (tray_mode_icon)
        return; // the window is hidden during a tray mode; nothing to do
    WindowList& windows = platform.windows;
    const std::optional<ClientWindow> client = find_client_window(windows);
    if (!client)
        return;
    if (client->minimised) {
        restore(windows, *client);
        return;
    }
    if (!platform.tray.available()) {
        minimise_both(windows, root, *client);
        return;
    }
    std::unique_ptr<TrayIcon> icon =
        platform.tray.make(QStringLiteral("name"), tray_image(), Globals::application_name,
                           {{QStringLiteral("Open"), create_on_select(windows, root, *client)}});
    root->hide();
    if (!windows.hide(*client)) {
        root->show();
        report(false, "", "Could not hide ", *client);
        return;
    }
    if (!icon->show()) {
        // The notification area went away after it was asked for: undo, then fall back.
        icon.reset();
        windows.show(*client);
        root->show();
        minimise_both(windows, root, *client);
        return;
    }
    // The tray mode is on. The interface thread goes on with its event loop: the refreshes and alerts keep running.
    tray_mode_icon = std::move(icon);
    tray_mode_windows = &windows;
    tray_mode_client = *client;
    // Should the toolkit end the process itself (it does when its display connection breaks), the game client's
    // window is shown again all the same.
    windows.show_at_exit(*client, [client = *client](bool shown) {
        report(shown, "Closing: brought back ", "Could not show ", client);
    });
    watch_notification_area(platform, root, *client);
}

std::function<void()> create_on_select(WindowList& windows, QWidget* root, const ClientWindow& client) {
    return [windows = &windows, root = QPointer<QWidget>(root), client] {
        if (!tray_mode_icon)
            return;
        report(end_tray_mode(*windows, root, client), "Hidden ", "Could not show ", client);
    };
}

bool in_tray_mode() { return tray_mode_icon != nullptr; }

void end_tray_mode_on_exit() {
    if (!tray_mode_icon)
        return;
    // The program's window is closing: only the game client's window comes back.
    const ClientWindow client = tray_mode_client;
    report(end_tray_mode(*tray_mode_windows, nullptr, client), "Closing: brought back ", "Could not show ", client);
}

} // namespace tavrel
