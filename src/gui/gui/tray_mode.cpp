// The tray mode: hiding both windows behind the icon, "Open", and the notification area going away meanwhile.
#include "tray_mode.h"

#include "core/global_vars.h"
#include "core/line_output.h"
#include "gui/handlers.h"
#include "platform/tray_icon.h"

#include <QWidget>

namespace tavrel {

namespace {

// A notification area that has been gone for this many checks, one a second, is taken to be gone for good (a host
// that restarts takes it back within about a second and a half).
constexpr int tray_gone_checks = 3;

} // namespace

TrayMode& TrayMode::of(const Facilities& platform, QWidget* root) {
    if (auto* mode = root->findChild<TrayMode*>(QString(), Qt::FindDirectChildrenOnly))
        return *mode;
    return *new TrayMode(platform, root);
}

TrayMode::TrayMode(const Facilities& platform, QWidget* root) : QObject(root), platform_(platform), root_(root) {
    watch_.setInterval(1000);
    connect(&watch_, &QTimer::timeout, this, [this] {
        run_handler("notification area check", [this] { check_notification_area(); });
    });
}

TrayMode::~TrayMode() { end_on_exit(); }

void TrayMode::report(bool done, const char* success, const char* failure, const ClientWindow& client) {
    platform_.output.write_line(QString::fromLatin1(done ? success : failure) + QString::fromUtf8(client.title) +
                                QStringLiteral(" window"));
}

void TrayMode::minimise_both(const ClientWindow& client) {
    root_->showMinimized();
    report(platform_.windows.minimise(client), "No system tray: minimized ", "Could not minimize ", client);
}

void TrayMode::begin(const ClientWindow& client) {
    if (active())
        return; // the window is hidden during a tray mode; nothing to do
    WindowList& windows = platform_.windows;
    if (!platform_.tray.available()) {
        minimise_both(client);
        return;
    }
    std::unique_ptr<TrayIcon> icon =
        platform_.tray.make(QStringLiteral("name"), platform_.tray.image(), Globals::application_name,
                            {{QStringLiteral("Open"), open_action(client)}});
    root_->hide();
    if (!windows.hide(client)) {
        root_->show();
        report(false, "", "Could not hide ", client);
        return;
    }
    if (!icon->show()) {
        // The notification area went away after it was asked for: undo, then fall back.
        icon.reset();
        windows.show(client);
        root_->show();
        minimise_both(client);
        return;
    }
    // The tray mode is on. The interface thread goes on with its event loop: the refreshes and alerts keep running.
    icon_ = std::move(icon);
    client_ = client;
    // Should the toolkit end the process itself (it does when its display connection breaks), the game client's
    // window is shown again all the same.
    windows.show_at_exit(client, [output = &platform_.output, client](bool shown) {
        output->write_line(QString::fromLatin1(shown ? "Closing: brought back " : "Could not show ") +
                           QString::fromUtf8(client.title) + QStringLiteral(" window"));
    });
    missing_ = 0;
    watch_.start();
}

std::function<void()> TrayMode::open_action(const ClientWindow& client) {
    return [mode = QPointer<TrayMode>(this), client] {
        // A stale "Open" (its tray mode already over) does nothing.
        if (!mode || !mode->active() || mode->client_->handle != client.handle)
            return;
        mode->report(mode->end(mode->root_), "Hidden ", "Could not show ", client);
    };
}

bool TrayMode::end(QWidget* show_root) {
    if (show_root) {
        show_root->show();
        show_root->raise();
        show_root->activateWindow();
    }
    const bool shown = platform_.windows.show(*client_);
    platform_.windows.cancel_show_at_exit();
    // Taken away only now, as the last step before the report; the icon's menu is deleted later.
    icon_->stop();
    icon_.reset();
    client_.reset();
    watch_.stop();
    return shown;
}

void TrayMode::end_on_exit() {
    if (!active())
        return;
    // The program's window is closing: only the game client's window comes back.
    const ClientWindow client = *client_;
    report(end(nullptr), "Closing: brought back ", "Could not show ", client);
}

// Without the notification area the icon, and with it "Open", is out of reach: after a few seconds both windows
// are brought back rather than left hidden for good.
void TrayMode::check_notification_area() {
    missing_ = platform_.tray.available() ? 0 : missing_ + 1;
    if (missing_ < tray_gone_checks || !active())
        return;
    const ClientWindow client = *client_;
    report(end(root_), "System tray gone: brought back ", "Could not show ", client);
}

} // namespace tavrel
