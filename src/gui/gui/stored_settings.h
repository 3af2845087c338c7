// Applying the settings file to the window at start-up, and "Save Settings".
#pragma once

#include "core/geometry.h"
#include "core/observable.h"
#include "gui/settings_frame.h"
#include "gui/window.h"

namespace tavrel {

class LineOutput;

// Loads "config.txt" (creating and completing it) and applies it: "Sound Alerts" (which runs its reactions),
// the voice, the announcements, the seconds entry, the volume, the window's size and place, and the ticks,
// after which every tick change keeps the selection current. A created file is announced on `output`. Throws
// when the file cannot be loaded or holds a value that cannot be applied; the file is then left as it was.
void set_settings(LineOutput& output, const EventColumn& event_data_left, const EventColumn& event_data_right,
                  const SettingsFrame& settings, RootWindow* root);

// The window as it stands: its size and its position on the screen.
WindowGeometry window_geometry(const QWidget* root);

// Writes the current ticks, alert settings, volume and window geometry to "config.txt", and announces the save on
// `output`.
void save_settings(LineOutput& output, const EventColumn& event_data_left, const EventColumn& event_data_right,
                   const SettingsFrame& settings, const RootWindow* root);

} // namespace tavrel
