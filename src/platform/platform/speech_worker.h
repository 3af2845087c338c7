// The speech worker: takes the texts of the message queue one at a time and has a speech host speak them, on the
// interface thread, never waiting for speech. It owns the hosts it starts: a host whose engine fails, crashes or
// stops answering within its limit is ended and another started, the text it was speaking is said again or, when
// no engine can say it, reported as unspoken, so that no alert is lost and none is said twice.
#pragma once

#include "core/message_queue.h"
#include "platform/speech.h"
#include "platform/speech_host.h"

#include <QTimer>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tavrel {

struct SpeechLimits {
    // From a host's start until its engine has listed its voices. speech-dispatcher was seen to take some 20 s on
    // a loaded machine; one that never answers is given up after the limit, for the next engine.
    std::chrono::milliseconds start{30'000};
    // Speaking one text: the limit grows with the text's length (alerts take 2 to 4 s).
    std::chrono::milliseconds say{6'000};
    std::chrono::milliseconds say_per_character{120};
    // Silence from a host that is speaking: it reports about once a second that its engine's loop still runs.
    std::chrono::milliseconds quiet{5'000};
};

struct SpeechWorkerSettings {
    // The engines in order of preference.
    std::vector<SpeechHostChoice> engines;
    SpeechLimits limits;
    // How often one engine may fail on a text, each time in a new host, before the next engine takes over.
    int attempts_per_engine = 3;
};

class SpeechWorker final : public Speech {
    Q_OBJECT
public:
    // Starts the first engine's host at once; its voices are listed in the background. Texts are taken from
    // `queue` once start_speaking() has been called.
    SpeechWorker(SpeechWorkerSettings settings, MessageQueue& queue, QObject* parent = nullptr);
    // Ends the host at once: a text being spoken is cut off, texts still queued stay unspoken.
    ~SpeechWorker() override;

    void start_speaking(const QString& voice_name, double volume) override;

private:
    enum class HostState { none, starting, ready, speaking };

    void start_host();
    void end_host();
    void on_listed(const QStringList& names);
    void on_said();
    void on_failed(const QString& why);
    void speak_next();
    void switch_engine(const QString& why);
    void give_up_text(const QString& why);
    void end_alert();
    void arm(std::chrono::milliseconds limit, QString why);
    QString engine_name() const;

    SpeechWorkerSettings settings_;
    MessageQueue& queue_;
    std::size_t engine_ = 0;
    std::unique_ptr<SpeechHost> host_;
    HostState host_state_ = HostState::none;
    std::uint64_t host_number_ = 0; // events of hosts ended before are not heard
    std::optional<std::pair<QString, double>> voice_; // name, volume from 0.0 to 1.0
    std::optional<SpokenText> current_;             // the text being spoken, until it is said or given up
    int attempts_ = 0;                                // failed tries of current_ on this engine
    bool listed_once_ = false;
    bool not_working_ = false; // spoken alerts are reported as not working, until an alert is said whole
    std::uint64_t last_unspoken_ = 0;
    std::uint64_t alert_ = 0; // the alert whose texts are being taken, and what became of them so far
    bool alert_said_ = false;
    bool alert_failed_ = false;
    QStringList start_failures_; // why each engine could not start, before any listed its voices
    QTimer deadline_;
    QTimer quiet_;
    QString deadline_why_;
};

} // namespace tavrel
