// The footer under the activity log: the three buttons, the server clock and the signature link.
#pragma once

#include "core/observable.h"

namespace tavrel {

class RootWindow;
struct Facilities;
struct SettingsFrame;

// Builds the footer and returns the server clock's text. The event table and the Settings tab's handles are
// what "Save Settings" writes; the platform's facilities serve the client buttons and the link.
ObservableText* create_footer(const Facilities& platform, RootWindow* root, const EventColumn& event_data_left,
                              const EventColumn& event_data_right, const SettingsFrame& settings);

// One refresh of the server clock. The ticker runs it every second, after the Events refresh.
void update_footer(ObservableText* str_server_time);

} // namespace tavrel
