// The speech host's side of the line protocol: one engine, its voices, and the texts it is told to speak.
#include "speech_host_serve.h"

#include "core/speech_protocol.h"
#include "platform/child_process.h"
#include "platform/memory.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace tavrel {

namespace {

namespace protocol = speech_protocol;

void write_line(const QByteArray& line) {
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fflush(stdout);
}

[[noreturn]] void end_host() {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}

// Why the engine failed, never empty: some engines fail without a word.
QString reason(const char* what) {
    const QString text = QString::fromLocal8Bit(what).simplified();
    return text.isEmpty() ? QStringLiteral("the engine reported an error and gave no reason") : text;
}

class Host final {
public:
    explicit Host(std::unique_ptr<SpeechEngine> engine, std::vector<EngineVoice> voices)
        : engine_(std::move(engine)), voices_(std::move(voices)) {
        alive_.setInterval(1000);
        QObject::connect(&alive_, &QTimer::timeout, [] { write_line(protocol::encode("alive")); });
    }

    void handle(const QByteArray& line) {
        if (broken_)
            return; // after a failure the engine is left alone until the process ends
        const std::optional<protocol::Message> message = protocol::decode(line);
        if (!message) {
            std::fprintf(stderr, "speech host: a line it cannot read\n");
            return;
        }
        if (message->word == "set" && message->fields.size() == 2)
            set(message->fields[0].toDouble(), message->fields[1]);
        else if (message->word == "say" && message->fields.size() == 1)
            say(message->fields[0]);
    }

private:
    void set(double volume, const QString& voice_name) {
        try {
            engine_->set_volume(std::clamp(volume, 0.0, 1.0));
            engine_->set_voice(voice_id_for(voices_, voice_name));
        } catch (const std::exception& error) {
            fail(error.what());
            return;
        }
        // The engine's voice table is let go now (thousands of voices with speech-dispatcher).
        std::vector<EngineVoice>().swap(voices_);
        release_free_memory();
    }

    void say(const QString& text) {
        alive_.start();
        try {
            engine_->say(text);
        } catch (const std::exception& error) {
            alive_.stop();
            fail(error.what());
            return;
        }
        alive_.stop();
        write_line(protocol::encode("said"));
    }

    void fail(const char* what) {
        broken_ = true;
        write_line(protocol::encode("error", {reason(what)}));
    }

    std::unique_ptr<SpeechEngine> engine_;
    std::vector<EngineVoice> voices_;
    QTimer alive_;
    bool broken_ = false;
};

// Standard input is read on a thread of its own, so that the engine's thread (this process's main thread) only
// ever runs the engine and its event loop. Each line is handed to `handle` there as it comes; the end of input ends
// the process.
void read_commands(std::function<void(const QByteArray&)> handle) {
    std::thread([handle = std::move(handle)] {
        std::string line;
        int c = 0;
        while ((c = std::fgetc(stdin)) != EOF) {
            if (c != '\n') {
                if (static_cast<qsizetype>(line.size()) < protocol::longest_line)
                    line.push_back(static_cast<char>(c));
                continue;
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [handle, bytes = QByteArray::fromStdString(line)] { handle(bytes); }, Qt::QueuedConnection);
            line.clear();
        }
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { end_host(); }, Qt::QueuedConnection);
    }).detach(); // the process ends with its input, never by returning from here
}

} // namespace

void serve_speech_host(const std::function<std::unique_ptr<SpeechEngine>()>& create) {
    end_with_parent();
    std::unique_ptr<SpeechEngine> engine;
    std::vector<EngineVoice> voices;
    try {
        engine = create();
        voices = engine->voices();
    } catch (const std::exception& error) {
        write_line(protocol::encode("failed", {reason(error.what())}));
        // Waits for the end of its input; the engine, half made, is not touched again.
        read_commands([](const QByteArray&) {});
        QCoreApplication::exec();
        end_host();
    }
    const qsizetype count = std::min<qsizetype>(qsizetype(voices.size()), protocol::most_voices);
    QByteArray lines;
    for (qsizetype i = 0; i < count; ++i) {
        lines += protocol::encode("voice", {voices[std::size_t(i)].name});
        if (lines.size() > 60'000) {
            write_line(lines);
            lines.clear();
        }
    }
    write_line(lines + protocol::encode("listed"));
    Host host(std::move(engine), std::move(voices));
    read_commands([&host](const QByteArray& line) { host.handle(line); });
    QCoreApplication::exec();
    end_host();
}

void run_speech_host(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QString engine = argc >= 3 ? QString::fromLocal8Bit(argv[2]) : QString();
    serve_speech_host([engine] { return make_system_engine(engine); });
}

} // namespace tavrel
