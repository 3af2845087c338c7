// The alert trigger's place in the refresh: reads the Settings tab, runs the decision on the flags of Globals,
// writes the activity lines and starts the announcers.
#pragma once

#include "core/event.h"
#include "core/observable.h"
#include "gui/settings_frame.h"

#include <optional>

namespace tavrel {

// Interface thread only; the last step of update_event_frame.
void run_alert_trigger(const std::optional<NextEvents>& next, const EventColumn& event_data_left,
                       const EventColumn& event_data_right, const SettingsFrame& settings);

} // namespace tavrel
