// Game client control: the "Minimize Client" and "Hide Client" actions on the game client's window, the tray mode
// that "Hide Client" begins (tray_mode.h), and the tray image.
#pragma once

#include "platform/client_windows.h"
#include "platform/tray_icon.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace tavrel {

class LineOutput;
struct Facilities;

// Reads every frame of "images/clock_old.ico" from the resource directory; no frames when it is missing or
// unreadable.
TrayImage read_tray_image();

// The first listed window whose whole title is a game client's title, or nothing (after writing "Window not
// found", and the reason in red in the activity log).
std::optional<ClientWindow> find_client_window(WindowList& windows, LineOutput& output);

// "Minimize Client": minimises the game client's window, or restores it when it is minimised. A window the desktop
// kept on the screen is said to be so, not minimised, and counts as not minimised at the next press.
void minimize_tavrel_online(const Facilities& platform);

// "Hide Client": hides the program's window `root` and the game client's window and shows the tray icon, whose
// "Open" brings both back. Returns at once; the tray mode lasts until "Open" is picked, or until the notification
// area has been gone for a few seconds, when both windows come back by themselves. Restores a minimised game client
// window instead; without a notification area it minimises both windows instead. A click on the tray icon itself
// does what "Open" does.
void iconify_tavrel_online(const Facilities& platform, QWidget* root);

// The "Open" action of the tray mode of `root` that hid `client`: shows both again, removes the tray icon and
// reports.
std::function<void()> create_on_select(const Facilities& platform, QWidget* root, const ClientWindow& client);

// Whether a tray mode of `root` is on (between "Hide Client" and "Open").
bool in_tray_mode(QWidget* root);

// Ends a tray mode of `root` that is on as the program ends, so that the game client's window is not left hidden:
// the window is shown again, the icon goes, and a line says which window came back or could not be shown. Does
// nothing without a tray mode.
void end_tray_mode_on_exit(QWidget* root);

} // namespace tavrel
