// The system's text-to-speech voices.
#pragma once

#include <QStringList>

namespace tavrel {

// The names of the installed voices, in the engine's order.
class VoiceList {
public:
    virtual ~VoiceList() = default;
    // Throws when no engine can be started or list its voices.
    virtual QStringList voice_names() = 0;
};

// The list in use: the real one unless replaced.
VoiceList& voice_list();
// Replaces the list (nullptr restores the real one); for tests of the logic around it.
void set_voice_list(VoiceList* list);

// Starts listing the real engine's voices in the background, so that the engine's slow start (seconds for
// speech-dispatcher) overlaps the downloads. The real list's voice_names() waits for it.
void start_listing_voices();

} // namespace tavrel
