// The speech worker: opens a text-to-speech engine and lists its voices, then takes texts from a queue and speaks
// them one at a time, falling back to another engine when one fails or hangs.
#pragma once

#include "core/message_queue.h"
#include "platform/speech_engine.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

namespace tavrel {

struct SpeechWorkerSettings {
    std::vector<EngineChoice> engines;
    // Limits on the engine's calls: starting it (creation and its voices, then volume and voice), and speaking
    // one text (the limit grows with the text's length). speech-dispatcher was seen to take some 20 s to start and
    // list its voices on a loaded machine; one that never answers is given up after the limit, for the next engine.
    std::chrono::milliseconds start_limit{30'000};
    std::chrono::milliseconds say_limit{15'000};
    std::chrono::milliseconds say_limit_per_character{150};
};

// What the worker tells its owner, each called on the worker's thread.
struct SpeechWorkerEvents {
    // Once, when the first engine that works has listed its voices: their names in the engine's order.
    std::function<void(const QStringList& names)> listed;
    // Instead, when no engine could start and list its voices: why, engine by engine.
    std::function<void(const QString& why)> listing_failed;
    // A line for the user when an engine fails (at most once per engine).
    std::function<void(const QString& line)> report;
    // Once for each alert a text of which could not be spoken because no engine works any more: the text that
    // failed last, and every text taken after it. Called after the report that says so; texts of no alert
    // (number 0) are not reported.
    std::function<void(const AlertTag& alert)> unspoken;
};

// The identifier the voice map gives the name: the last voice of that name in the engine's order, else "0".
QString voice_id_for(const std::vector<EngineVoice>& voices, const QString& name);

class SpeechWorker final {
public:
    SpeechWorker(SpeechWorkerSettings settings, SpeechWorkerEvents events);

    // Any thread, once: the voice to speak with (by name; no voice of that name gives the engine's default) and
    // the volume from 0.0 to 1.0. The worker speaks nothing before.
    void speak_with(const QString& voice_name, double volume);

    // The worker thread's body: an engine and its voices first, then, once told how to speak, the texts of the
    // queue, each whole and in order, until a stop is requested. When no engine works any more, the texts are
    // taken and not spoken, the report has said so, and their alerts are reported as unspoken.
    void run(std::stop_token stop, MessageQueue& queue);

private:
    struct Voice {
        QString name;
        double volume = 0.5;
    };
    std::optional<Voice> wait_for_voice(std::stop_token stop);

    SpeechWorkerSettings settings_;
    SpeechWorkerEvents events_;
    std::mutex mutex_;
    std::condition_variable_any told_;
    std::optional<Voice> voice_;
};

} // namespace tavrel
