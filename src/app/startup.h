// Start-up, the version check and closing.
#pragma once

namespace tavrel {

class RootWindow;

// Runs the start-up sequence under its failure guard, then the event loop; ends the process.
[[noreturn]] void main();

// Returns when the version document's text equals the program's version; otherwise shows the update
// notice, opens the website and ends the program.
void check_for_updates();

// The window's close handler: the closing line, then the window goes and the event loop ends.
void on_close(RootWindow* root);

// Flushes the output streams and ends the process with the status, without running destructors that
// could race a background thread.
[[noreturn]] void end_process(int status);

} // namespace tavrel
