// The speech worker with fake engines: volume and voice as set up, texts spoken whole and in order, and an engine
// that fails to start, fails to speak or hangs replaced by the next one with one report, no text lost unreported.
#include "core/message_queue.h"
#include "platform/speech_worker.h"

#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using namespace tavrel;

namespace {

// What the fake engines did, shared with the test; `hold` keeps hanging calls waiting until the test ends.
struct Journal {
    std::mutex mutex;
    std::condition_variable changed;
    QStringList events;
    QStringList reports;
    bool release = false;

    void add(const QString& event) {
        {
            const std::lock_guard lock(mutex);
            events << event;
        }
        changed.notify_all();
    }
    void hold() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return release; });
    }
    // Waits (generously) until `done` holds of the journal.
    template <typename Done> bool wait(Done done) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 60s, [&] { return done(*this); });
    }
};

// Behaviour: "ok", "create fails", "create hangs", "fails on N" (the N-th text, from 1), "hangs on N".
class FakeEngine final : public SpeechEngine {
public:
    FakeEngine(QString label, QString behaviour, std::vector<EngineVoice> voices, std::shared_ptr<Journal> journal)
        : label_(std::move(label)), behaviour_(std::move(behaviour)), voices_(std::move(voices)),
          journal_(std::move(journal)) {}
    void set_volume(double fraction) override { journal_->add(label_ + u" volume "_s + QString::number(fraction)); }
    std::vector<EngineVoice> voices() override { return voices_; }
    void set_voice(const QString& id) override { journal_->add(label_ + u" voice "_s + id); }
    void say(const QString& text) override {
        ++said_;
        if (behaviour_ == u"fails on "_s + QString::number(said_))
            throw std::runtime_error("no audio device");
        if (behaviour_ == u"hangs on "_s + QString::number(said_))
            journal_->hold();
        journal_->add(label_ + u" said "_s + text);
    }

private:
    QString label_, behaviour_;
    std::vector<EngineVoice> voices_;
    std::shared_ptr<Journal> journal_;
    int said_ = 0;
};

EngineChoice fake_engine(const QString& label, const QString& behaviour, std::shared_ptr<Journal> journal,
                         std::vector<EngineVoice> voices = {}) {
    return {label, [=]() -> std::unique_ptr<SpeechEngine> {
                if (behaviour == u"create fails"_s)
                    throw std::runtime_error("cannot connect");
                if (behaviour == u"create hangs"_s)
                    journal->hold();
                return std::make_unique<FakeEngine>(label, behaviour, voices, journal);
            }};
}

// Runs a worker over the settings on a thread of its own until the guard ends; hanging fakes are released then.
class Worker final {
public:
    Worker(SpeechWorkerSettings settings, std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {
        settings.stop = [this] { return stop_.load(); };
        settings.report = [journal = journal_](const QString& line) {
            {
                const std::lock_guard lock(journal->mutex);
                journal->reports << line;
            }
            journal->changed.notify_all();
        };
        thread_ = std::thread([this, settings] { speak_messages(settings, queue); });
    }
    ~Worker() {
        stop_ = true;
        thread_.join();
        {
            const std::lock_guard lock(journal_->mutex);
            journal_->release = true;
        }
        journal_->changed.notify_all();
    }
    MessageQueue queue;

private:
    std::shared_ptr<Journal> journal_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

SpeechWorkerSettings short_limits(std::vector<EngineChoice> engines) {
    SpeechWorkerSettings settings;
    settings.engines = std::move(engines);
    // Long enough for any loaded machine to finish a fake call, short enough to wait out a hanging one.
    settings.start_limit = 3s;
    settings.say_limit = 3s;
    settings.say_limit_per_character = 0ms;
    return settings;
}

} // namespace

class TestSpeechWorker : public QObject {
    Q_OBJECT
private slots:
    void voice_and_volume_data();
    void voice_and_volume();
    void texts_posted_while_speaking_wait_their_turn();
    void failing_engine_is_replaced_data();
    void failing_engine_is_replaced();
};

void TestSpeechWorker::voice_and_volume_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("id");
    QTest::newRow("unique name") << u"Bea"_s << u"v2"_s;
    QTest::newRow("duplicate: the later wins") << u"Alex"_s << u"v3"_s;
    QTest::newRow("unknown name: default") << u"Nobody"_s << u"0"_s;
    QTest::newRow("empty name: default") << QString() << u"0"_s;
}

void TestSpeechWorker::voice_and_volume() {
    QFETCH(QString, name);
    QFETCH(QString, id);
    auto journal = std::make_shared<Journal>();
    SpeechWorkerSettings settings = short_limits(
        {fake_engine(u"A"_s, u"ok"_s, journal, {{u"Alex"_s, u"v1"_s}, {u"Bea"_s, u"v2"_s}, {u"Alex"_s, u"v3"_s}})});
    settings.voice_name = name;
    settings.volume = 0.25;
    Worker worker(settings, journal);
    worker.queue.put("hello");
    QVERIFY(journal->wait([](Journal& j) { return j.events.size() == 3; }));
    QCOMPARE(journal->events, (QStringList{u"A volume 0.25"_s, u"A voice "_s + id, u"A said hello"_s}));
}

void TestSpeechWorker::texts_posted_while_speaking_wait_their_turn() {
    auto journal = std::make_shared<Journal>();
    SpeechWorkerSettings settings = short_limits({fake_engine(u"A"_s, u"ok"_s, journal)});
    settings.say_limit = 120s; // the first text is held for as long as the test takes
    std::atomic<bool> first_started{false};
    std::mutex gate;
    std::unique_lock held(gate);
    // A slow engine: each text takes until the gate opens.
    settings.engines[0].create = [&, journal]() -> std::unique_ptr<SpeechEngine> {
        struct Slow final : SpeechEngine {
            std::shared_ptr<Journal> journal;
            std::atomic<bool>* started;
            std::mutex* gate;
            void set_volume(double) override {}
            std::vector<EngineVoice> voices() override { return {}; }
            void set_voice(const QString&) override {}
            void say(const QString& text) override {
                *started = true;
                const std::lock_guard wait(*gate);
                journal->add(text);
            }
        };
        auto slow = std::make_unique<Slow>();
        slow->journal = journal;
        slow->started = &first_started;
        slow->gate = &gate;
        return slow;
    };
    Worker worker(settings, journal);
    worker.queue.put("one");
    QTRY_VERIFY_WITH_TIMEOUT(first_started.load(), 60000);
    for (const char* text : {"two", "three", "two"})
        worker.queue.put(text);
    held.unlock();
    QVERIFY(journal->wait([](Journal& j) { return j.events.size() == 4; }));
    QCOMPARE(journal->events, (QStringList{u"one"_s, u"two"_s, u"three"_s, u"two"_s}));
    QCOMPARE(journal->reports, QStringList{});
}

// Three texts through engines "A" then "B": which engine says each, and the reports.
void TestSpeechWorker::failing_engine_is_replaced_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QStringList>("said");
    QTest::addColumn<QStringList>("reports");
    const QStringList by_b{u"B said 1"_s, u"B said 2"_s, u"B said 3"_s};
    const QString switched = u"Spoken alerts are not working with one engine (A: %1); now using B."_s;
    QTest::newRow("first cannot start") << u"create fails"_s << u"ok"_s << by_b
                                        << QStringList{switched.arg(u"cannot connect"_s)};
    QTest::newRow("first hangs while starting") << u"create hangs"_s << u"ok"_s << by_b
                                                << QStringList{switched.arg(u"starting the engine did not finish within 3 s"_s)};
    QTest::newRow("first fails on the second text")
        << u"fails on 2"_s << u"ok"_s << QStringList{u"A said 1"_s, u"B said 2"_s, u"B said 3"_s}
        << QStringList{switched.arg(u"no audio device"_s)};
    QTest::newRow("first hangs on the second text")
        << u"hangs on 2"_s << u"ok"_s << QStringList{u"A said 1"_s, u"B said 2"_s, u"B said 3"_s}
        << QStringList{switched.arg(u"speaking did not finish within 3 s"_s)};
    QTest::newRow("both fail: one report each, texts still taken")
        << u"create fails"_s << u"fails on 1"_s << QStringList{}
        << QStringList{switched.arg(u"cannot connect"_s),
                       u"Spoken alerts are not working (B: no audio device). "
                       u"Alerts are shown here only until the program is restarted."_s};
    QTest::newRow("neither starts: one report")
        << u"create fails"_s << u"create fails"_s << QStringList{}
        << QStringList{u"Spoken alerts are not working (A: cannot connect; B: cannot connect). "
                       u"Alerts are shown here only until the program is restarted."_s};
}

void TestSpeechWorker::failing_engine_is_replaced() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QStringList, said);
    QFETCH(QStringList, reports);
    auto journal = std::make_shared<Journal>();
    Worker worker(short_limits({fake_engine(u"A"_s, first, journal), fake_engine(u"B"_s, second, journal)}), journal);
    for (const char* text : {"1", "2", "3"})
        worker.queue.put(text);
    // Done when the queue is empty and the last text is said, or, with no engine left, reported.
    QVERIFY(journal->wait([&](Journal& j) {
        return said.isEmpty() ? !j.reports.isEmpty() : j.events.filter(u" said "_s).size() == said.size();
    }));
    QTRY_VERIFY_WITH_TIMEOUT(!worker.queue.take_for(0ms), 60000);
    const std::lock_guard lock(journal->mutex);
    QCOMPARE(journal->events.filter(u" said "_s), said);
    QCOMPARE(journal->reports, reports);
}

QTEST_GUILESS_MAIN(TestSpeechWorker)
#include "test_speech_worker.moc"
