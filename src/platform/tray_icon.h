// The notification-area (tray) icon: made with a name, an image, a hover title and a menu of labelled items.
#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace tavrel {

struct TrayMenuItem {
    QString label;
    std::function<void()> action; // called on the interface thread when the item is picked
};

class TrayIcon {
public:
    virtual ~TrayIcon() = default;
    // Puts the icon in the notification area; false when it cannot be shown there.
    virtual bool show() = 0;
    // Takes the icon away. Safe to call from one of its own items' actions, and more than once.
    virtual void stop() = 0;
};

class TrayIcons {
public:
    virtual ~TrayIcons() = default;
    // Whether the desktop has a notification area to put an icon in right now.
    virtual bool available() = 0;
    // A new icon, not yet shown. Destroying it takes it away.
    virtual std::unique_ptr<TrayIcon> make(const QString& name, const QImage& image, const QString& title,
                                           std::vector<TrayMenuItem> menu) = 0;
};

TrayIcons& tray_icons();
// Replaces the tray facility (nullptr restores the real one); for tests of the logic around it.
void set_tray_icons(TrayIcons* icons);

} // namespace tavrel
