// Start-up, the version check and closing.
#pragma once

#include <QIcon>

namespace tavrel {

class DocumentDownloads;
class Browser;
class MessageBoxes;
class Notifier;
class RootWindow;
class Speech;
struct Facilities;

// Runs the start-up sequence under its failure guard, then the event loop, and returns the exit status: 0 for
// every orderly end (window closed, update notice, a failed start-up recorded in "error.log"), 1 when such a
// record could not be written. The record of facilities must outlive the call.
int run(const Facilities& platform);

// True when the version document's text equals the program's version; otherwise shows the update notice,
// opens the website and returns false: the program is to end.
bool check_for_updates(DocumentDownloads& documents, MessageBoxes& boxes, Browser& browser);

// The window icon, "images/clock.ico" with every frame it holds; throws when the file is missing or is not an ICO
// image.
QIcon read_window_icon();

// The window's close handler: the closing line, the game client's window shown again if a tray mode is on, then the
// window goes and the event loop ends.
void on_close(RootWindow* root);

// From the moment speech stops working, each alert it could not say goes to the desktop as a notification, so
// that it reaches a player whose game hides this window; a desktop that cannot show them gets one red line in the
// activity log. Start-up connects this before speech starts.
void notify_unspoken_alerts(Speech& speech, Notifier& notifier);

} // namespace tavrel
