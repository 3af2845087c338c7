// Speech hosts in this process for tests of the speech worker: each does what the test scripted for its engine and
// writes down what it was asked, in order, in a journal shared by all hosts. Events come later, from the event
// loop, as a real host's do; a host that hangs or stops answering simply says nothing more.
#pragma once

#include "platform/speech_host.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <map>
#include <memory>

namespace tavrel::test {

// What one engine does, counted over all its hosts.
struct EngineScript {
    QStringList voices{QStringLiteral("Alex"), QStringLiteral("Bea")};
    enum class Start { lists, fails, hangs } start = Start::lists;
    // By the engine's count of texts handed to it, from 1: the text fails, or the host hangs on it (says nothing
    // more, not even that it is alive).
    QSet<int> fails_on;
    QSet<int> hangs_on;
    // Texts the engine fails on every time.
    QStringList cannot_say;
    QString why = QStringLiteral("no audio device");
};

struct HostJournal {
    std::map<QString, EngineScript> engines;
    // "A start", "A voice Bea 0.5", "A say hello", "A said hello", "A failed hello", "A ended"
    QStringList entries;
    std::map<QString, int> texts_given; // per engine
    int hosts_running = 0;

    QStringList with(const QString& part) const { return entries.filter(part); }
};

class FakeSpeechHost final : public SpeechHost {
public:
    FakeSpeechHost(QString engine, std::shared_ptr<HostJournal> journal, SpeechHostEvents events)
        : engine_(std::move(engine)), journal_(std::move(journal)), events_(std::move(events)) {
        ++journal_->hosts_running;
        journal_->entries << engine_ + QStringLiteral(" start");
        const EngineScript& script = journal_->engines[engine_];
        if (script.start == EngineScript::Start::lists)
            later([this, voices = script.voices] { events_.listed(voices); });
        else if (script.start == EngineScript::Start::fails)
            later([this, why = script.why] { events_.failed(why); });
    }
    ~FakeSpeechHost() override {
        --journal_->hosts_running;
        journal_->entries << engine_ + QStringLiteral(" ended");
    }

    void set_voice(const QString& name, double volume) override {
        journal_->entries << engine_ + QStringLiteral(" voice ") + name + QLatin1Char(' ') + QString::number(volume);
    }
    void say(const QString& text) override {
        journal_->entries << engine_ + QStringLiteral(" say ") + text;
        const int count = ++journal_->texts_given[engine_];
        const EngineScript& script = journal_->engines[engine_];
        if (script.hangs_on.contains(count))
            return;
        if (script.fails_on.contains(count) || script.cannot_say.contains(text)) {
            later([this, text, why = script.why] {
                journal_->entries << engine_ + QStringLiteral(" failed ") + text;
                events_.failed(why);
            });
            return;
        }
        later([this, text] {
            journal_->entries << engine_ + QStringLiteral(" said ") + text;
            events_.said();
        });
    }

private:
    // From the event loop, and never once the host has gone.
    template <typename Body> void later(Body body) { QTimer::singleShot(0, &context_, std::move(body)); }

    QString engine_;
    std::shared_ptr<HostJournal> journal_;
    SpeechHostEvents events_;
    QObject context_;
};

// The engines A, B, ... as the worker's choices, each started as a fake host over the journal.
inline std::vector<SpeechHostChoice> fake_engines(const std::shared_ptr<HostJournal>& journal,
                                                  const QStringList& names) {
    std::vector<SpeechHostChoice> choices;
    for (const QString& name : names)
        choices.push_back({name, [journal, name](SpeechHostEvents events) {
                               return std::make_unique<FakeSpeechHost>(name, journal, std::move(events));
                           }});
    return choices;
}

} // namespace tavrel::test
