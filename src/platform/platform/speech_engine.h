// One text-to-speech engine as the speech host drives it.
#pragma once

#include <QString>

#include <memory>
#include <vector>

namespace tavrel {

struct EngineVoice {
    QString name;
    QString id;
};

// One text-to-speech engine, created and used on one thread of the speech host.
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

// The identifier the voice map gives the name: the last voice of that name in the engine's order, else "0".
QString voice_id_for(const std::vector<EngineVoice>& voices, const QString& name);

// One of the system's engines through Qt TextToSpeech, by its plugin's name ("speechd", "flite"); throws when it
// is not installed or cannot start.
std::unique_ptr<SpeechEngine> make_system_engine(const QString& name);

} // namespace tavrel
