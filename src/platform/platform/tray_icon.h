// The notification-area (tray) icon: made with a name, an image, a hover title, a menu of labelled items, and what
// a click on the icon itself does.
#pragma once

#include <QIcon>
#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace tavrel {

// The tray icon's image: the picture at each size it comes in (the frames of an ICO file), so that the
// notification area finds one drawn for the size it shows, also at twice the pixels on a screen of scale 2.
using TrayImage = QList<QImage>;

// An icon of every frame of the image.
QIcon tray_icon_of(const TrayImage& image);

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
    // The image every icon of the program shows, read when the program loaded.
    virtual const TrayImage& image() const = 0;
    // Whether the desktop has a notification area to put an icon in right now; one that came up since the last
    // look counts.
    virtual bool available() = 0;
    // A new icon, not yet shown. Destroying it takes it away. `clicked` is called on the interface thread when the
    // icon itself is clicked with any button, or double-clicked, and no menu opens for that click (a notification
    // area that shows no menus, such as swaybar, opens none for the right button either).
    virtual std::unique_ptr<TrayIcon> make(const QString& name, const TrayImage& image, const QString& title,
                                           std::vector<TrayMenuItem> menu, std::function<void()> clicked) = 0;
};

// The toolkit's tray icons, each showing `image`.
std::unique_ptr<TrayIcons> make_tray_icons(TrayImage image);

} // namespace tavrel
