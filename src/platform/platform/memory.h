// Giving freed memory back to the system.
#pragma once

namespace tavrel {

// Returns the heap's free pages to the system. Start-up frees large lists on threads of their own (the speech
// engine's voices: thousands with speech-dispatcher), and the allocator keeps such memory for its thread until
// told otherwise. Does nothing where the allocator has no such call.
void release_free_memory();

} // namespace tavrel
