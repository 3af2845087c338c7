// The Settings tab: the alert switches, the voice list, the seconds entry, the volume slider and the donation
// link.
#pragma once

#include "gui/settings_frame.h"
#include "gui/settings_widgets.h"
#include "gui/window.h"

#include <QImage>
#include <QSize>

namespace tavrel {

struct Facilities;

// Half the width and height, each halved by whole-number division.
QSize half_size(QSize size);
// The picture at half its width and height.
QImage half_size(const QImage& image);

// The donation picture, shown at half the size of `normal`: "images/donation.png", and "images/donation@2x.png"
// beside it, the same picture at twice the pixels for screens of scale 2 (null when it cannot be read; the
// picture is then made from `normal` alone).
struct DonationPicture {
    QImage normal;
    QImage doubled;
};
// Throws when "images/donation.png" cannot be read.
DonationPicture read_donation_picture();

// The slider's change handler: stores the value in Globals::volume.
void set_volume(double val);

// Builds the tab in the page at `pos` and attaches the two reactions to "Sound Alerts". The voice list's choices
// are the speech engine's voices, filled in when they have been listed if that happens later (the engine lists
// them in the background). Throws when the donation picture cannot be read.
SettingsFrame create_settings_frame(const Facilities& platform, RootWindow* root, const TabFrames& tab_frames, int pos);

} // namespace tavrel
