// The Schedule tab: the whole schedule document as read-only text in server time.
#pragma once

#include "core/schedule.h"
#include "gui/window.h"

#include <QString>

namespace tavrel {

// The header lines above the listing.
QString schedule_header();

// Fills the page at `pos` with the header and the listing and reports the schedule loaded in the activity
// log. Returns the tab's frame.
QWidget* create_schedule_frame(const TabFrames& tab_frames, int pos, const Schedule& schedule);

} // namespace tavrel
