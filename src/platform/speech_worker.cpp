// The speech worker: an engine and its voices, then the texts of the queue, with a fallback engine.
#include "speech_worker.h"

#include "platform/engine_host.h"
#include "platform/memory.h"

#include <map>
#include <memory>

namespace tavrel {

namespace {

QString describe(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

QStringList names_of(const std::vector<EngineVoice>& voices) {
    QStringList names;
    names.reserve(static_cast<qsizetype>(voices.size()));
    for (const EngineVoice& voice : voices)
        names << voice.name;
    return names;
}

} // namespace

QString voice_id_for(const std::vector<EngineVoice>& voices, const QString& name) {
    std::map<QString, QString> by_name;
    for (const EngineVoice& voice : voices)
        by_name.insert_or_assign(voice.name, voice.id);
    const auto found = by_name.find(name);
    return found != by_name.end() ? found->second : QStringLiteral("0");
}

SpeechWorker::SpeechWorker(SpeechWorkerSettings settings, SpeechWorkerEvents events)
    : settings_(std::move(settings)), events_(std::move(events)) {}

void SpeechWorker::speak_with(const QString& voice_name, double volume) {
    {
        const std::lock_guard lock(mutex_);
        voice_ = Voice{voice_name, volume};
    }
    told_.notify_all();
}

std::optional<SpeechWorker::Voice> SpeechWorker::wait_for_voice(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    if (!told_.wait(lock, stop, [this] { return voice_.has_value(); }))
        return std::nullopt;
    return voice_;
}

void SpeechWorker::run(std::stop_token stop, MessageQueue& queue) {
    std::size_t next_engine = 0;
    std::unique_ptr<EngineHost> host;
    QString label;
    std::vector<EngineVoice> voices; // the open engine's, until its voice is set
    std::optional<Voice> voice;      // how to speak, once told
    QStringList failures;
    bool gave_up = false;

    // Sets the open engine's volume and voice.
    const auto set_up = [&] {
        host->call(
            [volume = voice->volume, id = voice_id_for(voices, voice->name)](std::unique_ptr<SpeechEngine>& engine) {
                engine->set_volume(volume);
                engine->set_voice(id);
                // The engine's voice table is let go now, and start-up's other work is done by now too.
                release_free_memory();
            },
            settings_.start_limit, "starting the engine", stop);
        std::vector<EngineVoice>().swap(voices);
    };

    // Opens the next engine that works: created and its voices listed, and set up once the voice is known.
    // False when none is left.
    const auto open_engine = [&]() -> bool {
        while (next_engine < settings_.engines.size() && !stop.stop_requested()) {
            const EngineChoice& choice = settings_.engines[next_engine++];
            auto candidate = std::make_unique<EngineHost>();
            try {
                auto listed = std::make_shared<std::vector<EngineVoice>>();
                candidate->call(
                    [create = choice.create, listed](std::unique_ptr<SpeechEngine>& engine) {
                        engine = create();
                        *listed = engine->voices();
                    },
                    settings_.start_limit, "starting the engine", stop);
                host = std::move(candidate);
                label = choice.label;
                voices = std::move(*listed);
                if (voice)
                    set_up();
                return true;
            } catch (...) {
                failures << choice.label + QStringLiteral(": ") + describe(std::current_exception());
                host.reset();
            }
        }
        return false;
    };

    // One line per failed engine: what failed, and whether another engine took over.
    const auto report_failures_since = [&](qsizetype before) {
        if (failures.size() == before || !events_.report || stop.stop_requested())
            return;
        const QString why = failures.mid(before).join(QStringLiteral("; "));
        if (gave_up)
            events_.report(QStringLiteral("Spoken alerts are not working (") + why +
                           QStringLiteral("). Alerts are shown here only until the program is restarted."));
        else
            events_.report(QStringLiteral("Spoken alerts are not working with one engine (") + why +
                           QStringLiteral("); now using ") + label + QStringLiteral("."));
    };

    // The engine and its voices come first: the voice list waits for them, and the first alert is not kept waiting
    // for the engine's slow start.
    if (!open_engine()) {
        if (!stop.stop_requested() && events_.listing_failed)
            events_.listing_failed(failures.isEmpty() ? QStringLiteral("no text-to-speech engine is installed")
                                                      : failures.join(QStringLiteral("; ")));
        return;
    }
    report_failures_since(0);
    if (events_.listed)
        events_.listed(names_of(voices));

    voice = wait_for_voice(stop);
    if (!voice)
        return;
    const qsizetype failures_before_set_up = failures.size();
    try {
        set_up();
    } catch (...) {
        failures << label + QStringLiteral(": ") + describe(std::current_exception());
        host.reset();
        gave_up = !open_engine();
    }
    report_failures_since(failures_before_set_up);

    // Alerts are numbered in posting order, so one number remembered tells each alert's first unspoken text.
    std::uint64_t last_unspoken = 0;
    for (;;) {
        const std::optional<SpokenText> taken = queue.take(stop);
        if (!taken)
            return;
        const QString text = QString::fromStdString(taken->text);
        const qsizetype failures_before = failures.size();
        bool spoken = false;
        while (!gave_up && !stop.stop_requested()) {
            if (!host && !open_engine()) {
                gave_up = true;
                break;
            }
            try {
                const auto limit = settings_.say_limit + settings_.say_limit_per_character * text.size();
                host->call([text](std::unique_ptr<SpeechEngine>& engine) { engine->say(text); }, limit, "speaking",
                           stop);
                spoken = true;
                break;
            } catch (...) {
                failures << label + QStringLiteral(": ") + describe(std::current_exception());
                host.reset();
            }
        }
        report_failures_since(failures_before);
        if (!spoken && gave_up && !stop.stop_requested() && taken->alert.number > last_unspoken) {
            last_unspoken = taken->alert.number;
            if (events_.unspoken)
                events_.unspoken(taken->alert);
        }
    }
}

} // namespace tavrel
