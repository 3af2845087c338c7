// The speech worker: the queue's texts, one at a time, through speech hosts it starts, ends and replaces.
#include "speech_worker.h"

#include "platform/speech_host_serve.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstdio>

namespace tavrel {

namespace {

QString seconds(std::chrono::milliseconds limit) { return QString::number((limit.count() + 999) / 1000); }

// What became of a host, on standard error, for whoever runs the program from a terminal.
void note(const QString& text) {
    std::fprintf(stderr, "tavrel-events: speech: %s\n", qUtf8Printable(text));
    std::fflush(stderr);
}

} // namespace

SpeechWorker::SpeechWorker(SpeechWorkerSettings settings, MessageQueue& queue, QObject* parent)
    : Speech(parent), settings_(std::move(settings)), queue_(queue) {
    deadline_.setSingleShot(true);
    quiet_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] { on_failed(deadline_why_); });
    connect(&quiet_, &QTimer::timeout, this, [this] {
        on_failed(QStringLiteral("the speech engine stopped answering for %1 s").arg(seconds(settings_.limits.quiet)));
    });
    // Announcers post from threads of their own: each post brings this object to the queue on its own thread.
    queue_.set_listener([this] { QMetaObject::invokeMethod(this, [this] { speak_next(); }, Qt::QueuedConnection); });
    start_host();
}

SpeechWorker::~SpeechWorker() {
    queue_.set_listener({});
    end_host();
}

void SpeechWorker::start_speaking(const QString& voice_name, double volume) {
    voice_.emplace(voice_name, std::clamp(volume / 100.0, 0.0, 1.0));
    if (host_state_ == HostState::ready)
        host_->set_voice(voice_->first, voice_->second);
    speak_next();
}

QString SpeechWorker::engine_name() const {
    return engine_ < settings_.engines.size() ? settings_.engines[engine_].engine : QString();
}

void SpeechWorker::arm(std::chrono::milliseconds limit, QString why) {
    deadline_why_ = why.arg(seconds(limit));
    deadline_.start(limit);
}

void SpeechWorker::start_host() {
    if (engine_ >= settings_.engines.size())
        return;
    const std::uint64_t number = ++host_number_;
    SpeechHostEvents events;
    events.listed = [this, number](const QStringList& names) {
        if (number == host_number_)
            on_listed(names);
    };
    events.alive = [this, number] {
        if (number == host_number_ && host_state_ == HostState::speaking)
            quiet_.start(settings_.limits.quiet);
    };
    events.said = [this, number] {
        if (number == host_number_)
            on_said();
    };
    events.failed = [this, number](const QString& why) {
        if (number == host_number_)
            on_failed(why);
    };
    host_state_ = HostState::starting;
    host_ = settings_.engines[engine_].start(std::move(events));
    arm(settings_.limits.start, QStringLiteral("starting the engine did not finish within %1 s"));
}

void SpeechWorker::end_host() {
    deadline_.stop();
    quiet_.stop();
    ++host_number_; // whatever the ended host still says is not heard
    host_state_ = HostState::none;
    host_.reset();
}

void SpeechWorker::on_listed(const QStringList& names) {
    deadline_.stop();
    host_state_ = HostState::ready;
    if (!listed_once_) {
        listed_once_ = true;
        if (!start_failures_.isEmpty())
            publish_report(QStringLiteral("Spoken alerts are not working with one engine (") +
                           start_failures_.join(QStringLiteral("; ")) + QStringLiteral("); now using ") +
                           engine_name() + QStringLiteral("."));
        start_failures_.clear();
        publish_voices(names);
    }
    if (voice_)
        host_->set_voice(voice_->first, voice_->second);
    speak_next();
}

void SpeechWorker::on_said() {
    if (host_state_ != HostState::speaking)
        return;
    deadline_.stop();
    quiet_.stop();
    host_state_ = HostState::ready;
    current_.reset();
    attempts_ = 0;
    alert_said_ = true;
    speak_next();
}

void SpeechWorker::on_failed(const QString& why) {
    const HostState was = host_state_;
    const QString reason = engine_name() + QStringLiteral(": ") + why;
    note(QStringLiteral("the host of ") + reason);
    end_host();
    if (!listed_once_) {
        // No engine has listed its voices yet: the next one is tried, and when none is left start-up fails.
        start_failures_ << reason;
        if (++engine_ < settings_.engines.size())
            start_host();
        else
            publish_failure(start_failures_.join(QStringLiteral("; ")));
        return;
    }
    // A host that fails while it has no text is replaced when the next text comes.
    if (!current_ || was == HostState::none)
        return;
    if (++attempts_ < settings_.attempts_per_engine) {
        start_host(); // the text is said again, whole, once the new host is ready
        return;
    }
    if (engine_ + 1 < settings_.engines.size()) {
        switch_engine(reason);
        start_host();
        return;
    }
    give_up_text(reason);
    speak_next();
}

void SpeechWorker::switch_engine(const QString& why) {
    ++engine_;
    attempts_ = 0;
    publish_report(QStringLiteral("Spoken alerts are not working with one engine (") + why +
                   QStringLiteral("); now using ") + engine_name() + QStringLiteral("."));
}

void SpeechWorker::give_up_text(const QString& why) {
    if (!not_working_) {
        not_working_ = true;
        publish_report(QStringLiteral("Spoken alerts are not working (") + why +
                       QStringLiteral("). Until they work again, alerts are also shown as desktop notifications."));
    }
    // Alerts are numbered in posting order, so one number remembered tells each alert's first unspoken text.
    if (current_->alert.number > last_unspoken_) {
        last_unspoken_ = current_->alert.number;
        publish_unspoken(QString::fromStdString(current_->alert.line));
    }
    alert_failed_ = true;
    current_.reset();
    attempts_ = 0;
}

void SpeechWorker::end_alert() {
    // Speech works again once a whole alert has been said: one text said between failed ones of the same alert
    // (an engine that fails on some texts only) is no recovery.
    if (not_working_ && alert_said_ && !alert_failed_) {
        not_working_ = false;
        publish_recovery(QStringLiteral("Spoken alerts are working again."));
    }
    alert_said_ = false;
    alert_failed_ = false;
}

void SpeechWorker::speak_next() {
    if (!voice_ || !listed_once_ || host_state_ == HostState::starting || host_state_ == HostState::speaking)
        return;
    if (!current_) {
        current_ = queue_.take_for(std::chrono::milliseconds{0});
        attempts_ = 0;
        // An alert's texts are posted together: the next alert's text, or none, ends the one before.
        if (!current_ || current_->alert.number != alert_)
            end_alert();
        if (!current_)
            return;
        alert_ = current_->alert.number;
    }
    if (host_state_ == HostState::none) {
        start_host(); // the text is said once the host has listed its voices
        return;
    }
    host_state_ = HostState::speaking;
    const QString text = QString::fromStdString(current_->text);
    arm(settings_.limits.say + settings_.limits.say_per_character * text.size(),
        QStringLiteral("speaking did not finish within %1 s"));
    quiet_.start(settings_.limits.quiet);
    host_->say(text);
}

std::unique_ptr<Speech> make_system_speech() {
    SpeechWorkerSettings settings;
    for (const QString& engine : {QStringLiteral("speechd"), QStringLiteral("flite")})
        settings.engines.push_back({engine, [engine](SpeechHostEvents events) {
                                        return start_process_host(
                                            QCoreApplication::applicationFilePath(),
                                            {QString::fromLatin1(speech_host_argument), engine}, std::move(events));
                                    }});
    return std::make_unique<SpeechWorker>(std::move(settings), message_queue);
}

} // namespace tavrel
