// The speech worker and the Qt TextToSpeech engines it drives.
#include "speech_worker.h"

#include "core/activity_log.h"
#include "platform/memory.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLocale>
#include <QMetaObject>
#include <QTextToSpeech>
#include <QTimer>
#include <QVoice>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace tavrel {

namespace {

// One engine on a thread of its own: calls are handed to that thread and waited for with a limit. A call that
// overruns is abandoned with its thread, which ends by itself if the call ever returns.
class EngineHost final {
public:
    EngineHost() : shared_(std::make_shared<Shared>()) {
        std::thread([shared = shared_] {
            for (;;) {
                std::function<void()> task;
                {
                    std::unique_lock lock(shared->mutex);
                    shared->ready.wait(lock, [&] { return !shared->tasks.empty() || shared->closing; });
                    if (shared->tasks.empty())
                        return;
                    task = std::move(shared->tasks.front());
                    shared->tasks.pop_front();
                }
                task();
            }
        }).detach();
    }
    ~EngineHost() {
        // The engine is destroyed on its own thread, after any call still running there.
        post([shared = shared_] { shared->engine.reset(); });
        {
            const std::lock_guard lock(shared_->mutex);
            shared_->closing = true;
        }
        shared_->ready.notify_one();
    }
    EngineHost(const EngineHost&) = delete;
    EngineHost& operator=(const EngineHost&) = delete;

    // Runs body(engine slot) on the engine's thread; throws what it throws, or when it overruns the limit.
    void call(std::function<void(std::unique_ptr<SpeechEngine>&)> body, std::chrono::milliseconds limit,
              const char* what) {
        auto task = std::make_shared<std::packaged_task<void()>>([shared = shared_, body = std::move(body)] {
            body(shared->engine);
        });
        std::future<void> done = task->get_future();
        post([task] { (*task)(); });
        if (done.wait_for(limit) != std::future_status::ready)
            throw std::runtime_error(std::string(what) + " did not finish within " +
                                     std::to_string(limit.count() / 1000) + " s");
        done.get();
    }

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<std::function<void()>> tasks;
        bool closing = false;
        std::unique_ptr<SpeechEngine> engine;
    };

    void post(std::function<void()> task) {
        {
            const std::lock_guard lock(shared_->mutex);
            shared_->tasks.push_back(std::move(task));
        }
        shared_->ready.notify_one();
    }

    std::shared_ptr<Shared> shared_;
};

QString describe(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

// Qt TextToSpeech with one named engine plugin.
class QtSpeechEngine final : public SpeechEngine {
public:
    explicit QtSpeechEngine(const QString& engine) : speech_(std::make_unique<QTextToSpeech>(engine)) {
        if (speech_->state() == QTextToSpeech::Error)
            throw std::runtime_error(speech_->errorString().toStdString());
    }
    void set_volume(double fraction) override { speech_->setVolume(fraction); }
    std::vector<EngineVoice> voices() override {
        std::vector<EngineVoice> list;
        // Listing walks through every locale; the engine's own choice is put back afterwards, so that the
        // identifier "0" keeps the default voice rather than the last locale listed.
        const QLocale default_locale = speech_->locale();
        const QVoice default_voice = speech_->voice();
        const QList<QLocale> locales = speech_->availableLocales();
        for (const QLocale& locale : locales) {
            speech_->setLocale(locale);
            for (const QVoice& voice : speech_->availableVoices()) {
                all_.push_back({locale, voice});
                // QVoice has no identifier of its own: its place in this list, counted from 1, serves.
                list.push_back({voice.name(), QString::number(all_.size())});
            }
        }
        speech_->setLocale(default_locale);
        speech_->setVoice(default_voice);
        return list;
    }
    // The voices listed are needed only to pick one: they are let go afterwards (thousands with
    // speech-dispatcher), so an identifier is good for one call after voices().
    void set_voice(const QString& id) override {
        bool ok = false;
        const qsizetype index = id.toLongLong(&ok) - 1;
        if (ok && index >= 0 && index < qsizetype(all_.size())) {
            speech_->setLocale(all_[std::size_t(index)].first);
            speech_->setVoice(all_[std::size_t(index)].second);
        } // else "0": the engine's default voice
        std::vector<std::pair<QLocale, QVoice>>().swap(all_);
    }
    void say(const QString& text) override {
        QEventLoop loop;
        bool speaking = false;
        const auto connection = QObject::connect(speech_.get(), &QTextToSpeech::stateChanged, &loop,
                                                 [&](QTextToSpeech::State state) {
                                                     if (state == QTextToSpeech::Speaking)
                                                         speaking = true;
                                                     else if (state == QTextToSpeech::Error ||
                                                              (state == QTextToSpeech::Ready && speaking))
                                                         loop.quit();
                                                 });
        speech_->say(text);
        if (speech_->state() == QTextToSpeech::Speaking)
            speaking = true;
        if (speech_->state() != QTextToSpeech::Error && !(speaking && speech_->state() == QTextToSpeech::Ready))
            loop.exec(); // the worker's limit ends a wait that never ends
        QObject::disconnect(connection);
        if (speech_->state() == QTextToSpeech::Error)
            throw std::runtime_error(speech_->errorString().toStdString());
    }

private:
    std::unique_ptr<QTextToSpeech> speech_;
    std::vector<std::pair<QLocale, QVoice>> all_;
};

} // namespace

QString voice_id_for(const std::vector<EngineVoice>& voices, const QString& name) {
    std::map<QString, QString> by_name;
    for (const EngineVoice& voice : voices)
        by_name.insert_or_assign(voice.name, voice.id);
    const auto found = by_name.find(name);
    return found != by_name.end() ? found->second : QStringLiteral("0");
}

void speak_messages(const SpeechWorkerSettings& settings, MessageQueue& queue) {
    std::size_t next_engine = 0;
    std::unique_ptr<EngineHost> host;
    QString label;
    QStringList failures;
    bool gave_up = false;

    // Starts the next engine that works; false when none is left.
    const auto open_engine = [&]() -> bool {
        while (next_engine < settings.engines.size()) {
            const EngineChoice& choice = settings.engines[next_engine++];
            auto candidate = std::make_unique<EngineHost>();
            try {
                // Everything the call needs is copied: an abandoned call may return after the worker has gone.
                candidate->call(
                    [create = choice.create, volume = settings.volume, voice_name = settings.voice_name](
                        std::unique_ptr<SpeechEngine>& engine) {
                        engine = create();
                        engine->set_volume(volume);
                        engine->set_voice(voice_id_for(engine->voices(), voice_name));
                        // Listing the voices freed much; start-up's other work is done by now too.
                        release_free_memory();
                    },
                    settings.start_limit, "starting the engine");
                host = std::move(candidate);
                label = choice.label;
                return true;
            } catch (...) {
                failures << choice.label + QStringLiteral(": ") + describe(std::current_exception());
            }
        }
        return false;
    };

    // One line per failed engine: what failed, and whether another engine took over.
    const auto report_failures_since = [&](qsizetype before) {
        if (failures.size() == before || !settings.report)
            return;
        const QString why = failures.mid(before).join(QStringLiteral("; "));
        if (gave_up)
            settings.report(QStringLiteral("Spoken alerts are not working (") + why +
                            QStringLiteral("). Alerts are shown here only until the program is restarted."));
        else
            settings.report(QStringLiteral("Spoken alerts are not working with one engine (") + why +
                            QStringLiteral("); now using ") + label + QStringLiteral("."));
    };

    // The engine is set up before the first text, so that the first alert is not kept waiting for it.
    gave_up = !open_engine();
    report_failures_since(0);

    while (!settings.stop()) {
        const std::optional<std::string> taken = queue.take_for(settings.stop_check);
        if (!taken)
            continue;
        const QString text = QString::fromStdString(*taken);
        const qsizetype failures_before = failures.size();
        while (!gave_up) {
            if (!host && !open_engine()) {
                gave_up = true;
                break;
            }
            try {
                const auto limit = settings.say_limit + settings.say_limit_per_character * text.size();
                host->call([text](std::unique_ptr<SpeechEngine>& engine) { engine->say(text); }, limit,
                           "speaking");
                break;
            } catch (...) {
                failures << label + QStringLiteral(": ") + describe(std::current_exception());
                host.reset();
            }
        }
        report_failures_since(failures_before);
    }
}

std::vector<EngineChoice> system_engines() {
    std::vector<EngineChoice> engines;
    for (const QString& name : {QStringLiteral("speechd"), QStringLiteral("flite")})
        engines.push_back({name, [name]() -> std::unique_ptr<SpeechEngine> {
                               if (!QTextToSpeech::availableEngines().contains(name))
                                   throw std::runtime_error("the engine is not installed");
                               return std::make_unique<QtSpeechEngine>(name);
                           }});
    return engines;
}

void start_speech_worker(const QString& voice_name, double volume) {
    SpeechWorkerSettings settings;
    settings.engines = system_engines();
    settings.voice_name = voice_name;
    settings.volume = std::clamp(volume / 100.0, 0.0, 1.0);
    settings.stop_check = std::chrono::hours{1};
    settings.report = [](const QString& line) {
        // The activity log belongs to the interface thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [line] {
                try {
                    add_activity(line, 0, QStringLiteral("red"));
                } catch (...) {
                    // No log to write to: the line is lost with the window.
                }
            },
            Qt::QueuedConnection);
    };
    std::thread([settings = std::move(settings)] { speak_messages(settings, message_queue); }).detach();
}

} // namespace tavrel
