// One text-to-speech engine as the speech worker drives it, and the choice of engines it may use.
#pragma once

#include <QString>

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

// Qt TextToSpeech: speech-dispatcher, then flite.
std::vector<EngineChoice> system_engines();

} // namespace tavrel
