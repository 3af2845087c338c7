// A speech host in a child process, seen from the program: the line protocol over its standard input and output,
// and its end, expected or not.
#include "speech_host.h"

#include "core/speech_protocol.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QProcess>

#include <memory>
#include <utility>

namespace tavrel {

namespace {

namespace protocol = speech_protocol;

class ProcessSpeechHost final : public SpeechHost {
public:
    ProcessSpeechHost(const QString& program, const QStringList& arguments, SpeechHostEvents events)
        : events_(std::move(events)), process_(new QProcess) {
        process_->setProgram(program);
        process_->setArguments(arguments);
        process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(process_, &QProcess::readyReadStandardOutput, process_, [this] { read_lines(); });
        QObject::connect(process_, &QProcess::finished, process_, [this](int code, QProcess::ExitStatus status) {
            if (!read_lines())
                return;
            if (status == QProcess::CrashExit)
                fail(QStringLiteral("the speech engine crashed (signal %1)").arg(code));
            else
                fail(QStringLiteral("the speech engine ended unexpectedly (exit status %1)").arg(code));
        });
        QObject::connect(process_, &QProcess::errorOccurred, process_, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                fail(QStringLiteral("the speech host could not be started (") + process_->errorString() +
                     QStringLiteral(")"));
        });
        process_->start();
        constructing_ = false;
    }

    ~ProcessSpeechHost() override {
        *alive_ = false;
        // The child is killed, not asked: its engine may be stuck. The process object goes once its end is seen
        // (a killed child ends at once), also when this runs inside one of its own signals.
        QObject::disconnect(process_, nullptr, nullptr, nullptr);
        if (process_->state() != QProcess::NotRunning) {
            process_->kill();
            QObject::connect(process_, &QProcess::finished, process_, &QObject::deleteLater);
        } else {
            process_->deleteLater();
        }
        // One whose end or deletion the event loop no longer gets to (the program is ending) goes with the
        // application object.
        if (QCoreApplication* application = QCoreApplication::instance();
            application && process_->thread() == application->thread())
            process_->setParent(application);
    }

    void set_voice(const QString& name, double volume) override {
        send(protocol::encode("set", {QString::number(volume, 'g', 6), name}));
    }
    void say(const QString& text) override { send(protocol::encode("say", {text})); }

private:
    void send(const QByteArray& line) {
        if (process_->state() != QProcess::NotRunning)
            process_->write(line);
    }

    // Handles every whole line there is; false once this object has been ended by one of the events.
    bool read_lines() {
        const std::shared_ptr<bool> alive = alive_;
        while (*alive && !done_ && process_->canReadLine()) {
            QByteArray line = process_->readLine(protocol::longest_line + 1);
            if (!line.endsWith('\n')) {
                fail(QStringLiteral("the speech host sent a line longer than %1 bytes").arg(protocol::longest_line));
                break;
            }
            line.chop(1);
            handle(line);
        }
        if (*alive && !done_ && !process_->canReadLine() && process_->bytesAvailable() >= protocol::longest_line)
            fail(QStringLiteral("the speech host sent a line longer than %1 bytes").arg(protocol::longest_line));
        return *alive;
    }

    void handle(const QByteArray& line) {
        const std::optional<protocol::Message> message = protocol::decode(line);
        if (!message)
            return fail(QStringLiteral("the speech host sent a line it should not have"));
        const QByteArray& word = message->word;
        const QStringList& fields = message->fields;
        if (word == "voice" && fields.size() == 1 && !listed_) {
            if (voices_.size() >= protocol::most_voices)
                return fail(QStringLiteral("the speech engine listed over %1 voices").arg(protocol::most_voices));
            voices_ << fields[0];
        } else if (word == "listed" && fields.isEmpty() && !listed_) {
            listed_ = true;
            if (events_.listed)
                events_.listed(std::exchange(voices_, {}));
        } else if (word == "alive" && fields.isEmpty()) {
            if (events_.alive)
                events_.alive();
        } else if (word == "said" && fields.isEmpty()) {
            if (events_.said)
                events_.said();
        } else if ((word == "failed" || word == "error") && fields.size() == 1) {
            fail(fields[0].isEmpty() ? QStringLiteral("the engine gave no reason") : fields[0]);
        } else {
            fail(QStringLiteral("the speech host sent a line it should not have"));
        }
    }

    // The host is done: one report, then silence. The report may end this object. One that comes while the
    // host is being made (the program could not be started) is handed over once the maker has the host.
    void fail(const QString& why) {
        if (done_)
            return;
        done_ = true;
        const auto failed = events_.failed;
        if (!failed)
            return;
        if (constructing_)
            QMetaObject::invokeMethod(
                process_, [alive = alive_, failed, why] { if (*alive) failed(why); }, Qt::QueuedConnection);
        else
            failed(why);
    }

    SpeechHostEvents events_;
    QProcess* process_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    QStringList voices_;
    bool constructing_ = true;
    bool listed_ = false;
    bool done_ = false;
};

} // namespace

std::unique_ptr<SpeechHost> start_process_host(const QString& program, const QStringList& arguments,
                                               SpeechHostEvents events) {
    return std::make_unique<ProcessSpeechHost>(program, arguments, std::move(events));
}

} // namespace tavrel
