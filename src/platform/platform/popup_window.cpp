// Popup windows on desktops that keep window places from their programs.
#include "platform/popup_window.h"

#include <QGuiApplication>
#include <QRegion>
#include <QWindow>

namespace tavrel {

namespace {

bool on_wayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

} // namespace

bool window_places_known() { return !on_wayland(); }

void pass_pointer_through(QWindow& window) {
    if (!on_wayland())
        return; // the window's flag is applied (an empty input shape on X11)
    // On Wayland a window's mask is its input region. One pixel outside the window leaves the region empty.
    window.setMask(QRegion(-1, -1, 1, 1));
}

} // namespace tavrel
