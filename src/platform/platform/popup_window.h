// Popup windows (hover texts) on desktops that keep window places from their programs.
#pragma once

class QWindow;

namespace tavrel {

// Whether the program learns where its windows are on the screen. On Wayland it does not: the toolkit takes every
// window to start at the screen's corner, knows the pointer only while it is over one of the program's windows, and
// the desktop moves a popup that would leave the screen, wherever that puts it.
bool window_places_known();

// Lets pointer input through a shown window to whatever lies below it, also where the toolkit leaves the window's
// "transparent for input" flag unapplied (its Wayland platform before 6.5).
void pass_pointer_through(QWindow& window);

} // namespace tavrel
