// The program's speech: the installed voices, and the texts of message_queue spoken one at a time, seen by the
// interface thread through this object's state and signals. SpeechWorker is the real one.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace tavrel {

class Speech : public QObject {
    Q_OBJECT
public:
    enum class State {
        listing, // the engine is starting and listing its voices
        listed,  // voice_names() holds the installed voices
        failed,  // no engine could start and list its voices; failure() says why
    };

    explicit Speech(QObject* parent = nullptr) : QObject(parent) {}

    State state() const { return state_; }
    // The installed voices' names in the engine's order, once listed; listed once per run.
    const QStringList& voice_names() const { return voice_names_; }
    const QString& failure() const { return failure_; }
    // The lines reported so far about engines that failed, oldest first.
    const QStringList& reports() const { return reports_; }

    // Once: speak the texts of message_queue from now on, with the voice of that name (the engine's default when
    // none has it) and the volume on the slider's scale of 0 to 100. Returns at once; a worker that is still
    // waiting for its engine starts speaking when the engine is ready.
    virtual void start_speaking(const QString& voice_name, double volume) = 0;

signals:
    void voices_listed(const QStringList& names);
    void listing_failed(const QString& why);
    // A line for the activity log: an engine failed, and whether another took over.
    void reported(const QString& line);
    // A line for the activity log: an alert was said whole after a report that spoken alerts do not work.
    void recovered(const QString& line);
    // Once for each alert whose text no engine could say, after the report that says so: the alert's activity
    // line without its stamp. Connect before start_speaking().
    void alert_unspoken(const QString& line);

protected:
    // Interface thread only: each records the news and then signals it.
    void publish_voices(const QStringList& names);
    void publish_failure(const QString& why);
    void publish_report(const QString& line);
    void publish_recovery(const QString& line);
    void publish_unspoken(const QString& line);

private:
    State state_ = State::listing;
    QStringList voice_names_;
    QString failure_;
    QStringList reports_;
};

// The system's speech (speech-dispatcher, then flite), each engine in a child process of its own. The first engine
// starts and lists its voices at once, in the background; the object must be made on the interface thread.
std::unique_ptr<Speech> make_system_speech();

} // namespace tavrel
