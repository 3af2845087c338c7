// The tray mode that "Hide Client" begins: the program's window and the game client's window hidden behind a tray
// icon whose "Open" brings both back. One object per program window owns the mode: the icon, the watch on the
// notification area, and the game client's window it hid.
#pragma once

#include "platform/client_windows.h"
#include "platform/facilities.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tavrel {

class TrayIcon;

class TrayMode final : public QObject {
    Q_OBJECT
public:
    // The tray mode of `root`, made on first use; it lives as long as the window and uses `platform` meanwhile.
    static TrayMode& of(const Facilities& platform, QWidget* root);

    // A tray mode still on when the window goes ends as at closing: the game client's window comes back.
    ~TrayMode() override;

    bool active() const { return icon_ != nullptr; }

    // Hides the program's window and `client` behind a new icon. Without a notification area both windows are
    // minimised instead, so that both stay in reach on the taskbar.
    void begin(const ClientWindow& client);

    // The "Open" action of the tray mode now on: both windows shown again, the icon gone, the line written.
    std::function<void()> open_action(const ClientWindow& client);

    // Closing during a tray mode: only the game client's window comes back, with its line. Nothing without one.
    void end_on_exit();

private:
    TrayMode(const Facilities& platform, QWidget* root);

    void minimise_both(const ClientWindow& client);
    // Shows `show_root` (unless null) and the game client's window, takes the icon away and ends the mode; returns
    // whether the game client's window came back.
    bool end(QWidget* show_root);
    void check_notification_area();
    void report(bool done, const char* success, const char* failure, const ClientWindow& client);

    Facilities platform_;
    QPointer<QWidget> root_;
    std::unique_ptr<TrayIcon> icon_;
    std::optional<ClientWindow> client_;
    // While the mode is on, the notification area is checked once a second; `missing_` counts the checks in a row
    // that found none.
    QTimer watch_;
    int missing_ = 0;
};

} // namespace tavrel
