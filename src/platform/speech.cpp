// The program's speech: the worker thread that owns the engine, and the state it reports to the interface thread.
#include "speech.h"

#include "core/message_queue.h"
#include "platform/speech_worker.h"

#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <stop_token>

namespace tavrel {

void Speech::publish_voices(const QStringList& names) {
    voice_names_ = names;
    state_ = State::listed;
    emit voices_listed(voice_names_);
}

void Speech::publish_failure(const QString& why) {
    failure_ = why;
    state_ = State::failed;
    emit listing_failed(failure_);
}

void Speech::publish_report(const QString& line) {
    reports_ << line;
    emit reported(line);
}

void Speech::publish_unspoken(const QString& line) { emit alert_unspoken(line); }

namespace {

// The worker runs on a thread of this object's, named for debuggers, from creation until the object is destroyed.
// Every wait of the worker's ends on the stop request, so destruction never waits on a hung engine: such an engine
// is left on its own thread (see EngineHost).
class SystemSpeech final : public Speech {
public:
    SystemSpeech()
        : worker_(SpeechWorkerSettings{system_engines()},
                  SpeechWorkerEvents{
                      [this](const QStringList& names) { on_interface_thread([this, names] { publish_voices(names); }); },
                      [this](const QString& why) { on_interface_thread([this, why] { publish_failure(why); }); },
                      [this](const QString& line) { on_interface_thread([this, line] { publish_report(line); }); },
                      [this](const AlertTag& alert) {
                          on_interface_thread(
                              [this, line = QString::fromStdString(alert.line)] { publish_unspoken(line); });
                      },
                  }) {
        thread_ = QThread::create([this, stop = stop_.get_token()] { worker_.run(stop, message_queue); });
        thread_->setObjectName(QStringLiteral("speech worker"));
        thread_->start();
    }
    ~SystemSpeech() override {
        stop_.request_stop();
        thread_->wait();
        delete thread_;
    }

    void start_speaking(const QString& voice_name, double volume) override {
        worker_.speak_with(voice_name, std::clamp(volume / 100.0, 0.0, 1.0));
    }

private:
    // News from the worker is handed to this object on its own thread; none arrives once it is gone.
    template <typename Body> void on_interface_thread(Body body) {
        QMetaObject::invokeMethod(this, std::move(body), Qt::QueuedConnection);
    }

    SpeechWorker worker_;
    std::stop_source stop_;
    QThread* thread_ = nullptr;
};

} // namespace

std::unique_ptr<Speech> make_system_speech() { return std::make_unique<SystemSpeech>(); }

} // namespace tavrel
