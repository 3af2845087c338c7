// Requests from the system to end the program (a logout, a shutdown, `kill`, Ctrl+C in a terminal).
#pragma once

#include <functional>

namespace tavrel {

// From now on, calls `request` on the interface thread whenever the system asks the program to end, instead of
// ending it at once; the program then ends through its own close path. Call once, on the interface thread, once
// the application object exists.
void on_termination_request(std::function<void()> request);

} // namespace tavrel
