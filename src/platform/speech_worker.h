// The speech worker: one background thread that takes texts from message_queue and speaks them one at a time
// through a text-to-speech engine, falling back to another engine when one fails or hangs.
#pragma once

#include "core/message_queue.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace tavrel {

struct EngineVoice {
    QString name;
    QString id;
};

// One text-to-speech engine. Created, used and destroyed on one thread.
class SpeechEngine {
public:
    virtual ~SpeechEngine() = default;
    // Loudness from 0.0 to 1.0.
    virtual void set_volume(double fraction) = 0;
    // The installed voices in the engine's order.
    virtual std::vector<EngineVoice> voices() = 0;
    // An identifier from the last voices(); "0" means the engine's default voice.
    virtual void set_voice(const QString& id) = 0;
    // Speaks the text whole and returns once it has been spoken; throws when the engine fails or gives up.
    virtual void say(const QString& text) = 0;
};

// An engine the worker may use, in order of preference; `create` throws when the engine cannot start.
struct EngineChoice {
    QString label;
    std::function<std::unique_ptr<SpeechEngine>()> create;
};

struct SpeechWorkerSettings {
    std::vector<EngineChoice> engines;
    // The name shown in the voice list when the worker starts; no voice of that name gives the default voice.
    QString voice_name;
    double volume = 0.5;
    // Limits on the engine's calls: starting it (creation, volume, voices, voice), and speaking one text (the
    // limit grows with the text's length). speech-dispatcher was seen to take some 20 s to start and list its
    // voices.
    std::chrono::milliseconds start_limit{60'000};
    std::chrono::milliseconds say_limit{15'000};
    std::chrono::milliseconds say_limit_per_character{150};
    // Called on the worker thread with a line for the user when an engine fails (at most once per engine).
    std::function<void(const QString&)> report;
    // Asked between texts, and at least this often while none comes; the worker returns when it says true. The
    // program's worker never stops, so it asks seldom and stays asleep while there is nothing to say.
    std::function<bool()> stop = [] { return false; };
    std::chrono::milliseconds stop_check{200};
};

// The identifier the voice map gives the name: the last voice of that name in the engine's order, else "0".
QString voice_id_for(const std::vector<EngineVoice>& voices, const QString& name);

// The worker's body: takes texts from the queue until `stop` says so and speaks each whole, in order. Each engine
// runs on a thread of its own so that the worker can give up on a call that hangs; a failed engine is left
// behind and the next one takes over, starting with the text that failed. When none works, the texts are taken
// and not spoken, and the report has said so.
void speak_messages(const SpeechWorkerSettings& settings, MessageQueue& queue);

// Qt TextToSpeech: speech-dispatcher, then flite.
std::vector<EngineChoice> system_engines();

// Starts the program's speech worker as a background thread that never ends and never delays the process's end:
// system engines, the voice name and volume (0 to 100) given, reports to the activity log on the interface thread.
void start_speech_worker(const QString& voice_name, double volume);

} // namespace tavrel
