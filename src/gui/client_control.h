// Game client control: the tray image, read once when the program loads.
#pragma once

#include <QImage>
#include <QString>

namespace tavrel {

// Reads "images/clock_old.ico" from the resource directory; false when it is missing or unreadable.
bool load_tray_image();
const QImage& tray_image();

} // namespace tavrel
