// The speech worker with fake engines: the voices listed once before anything is spoken, volume and voice as told,
// texts spoken whole and in order, an engine that fails to start, fails to speak or hangs replaced by the next one
// with one report, no text lost unreported, the alerts that could not be spoken reported once each, and a worker that
// ends at once when stopped, even inside a hung call.
#include "core/message_queue.h"
#include "platform/speech_worker.h"

#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <future>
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
    QStringList unspoken;     // "{number} {line}" of each alert reported as not spoken
    qsizetype reports_before_unspoken = -1; // how many reports had come when the first alert was reported
    QStringList listed;       // the voices the worker listed, once
    QString listing_failure;  // why no engine could list its voices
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
// The worker is told how to speak at once unless `told` is false (then the test calls speak_with).
class Worker final {
public:
    Worker(SpeechWorkerSettings settings, std::shared_ptr<Journal> journal, const QString& voice_name = {},
           double volume = 0.5, bool told = true)
        : journal_(std::move(journal)), worker_(std::move(settings), events(journal_)) {
        if (told)
            speak_with(voice_name, volume);
        thread_ = std::jthread([this](std::stop_token stop) { worker_.run(stop, queue); });
    }
    ~Worker() {
        stop();
        {
            const std::lock_guard lock(journal_->mutex);
            journal_->release = true;
        }
        journal_->changed.notify_all();
    }
    void speak_with(const QString& voice_name, double volume) { worker_.speak_with(voice_name, volume); }
    // Asks the worker to end and waits until it has.
    void stop() {
        if (thread_.joinable()) {
            thread_.request_stop();
            thread_.join();
        }
    }
    MessageQueue queue;

private:
    static SpeechWorkerEvents events(const std::shared_ptr<Journal>& journal) {
        const auto keep = [journal](auto change) {
            {
                const std::lock_guard lock(journal->mutex);
                change(*journal);
            }
            journal->changed.notify_all();
        };
        return {[keep](const QStringList& names) { keep([&](Journal& j) { j.listed = names; }); },
                [keep](const QString& why) { keep([&](Journal& j) { j.listing_failure = why; }); },
                [keep](const QString& line) { keep([&](Journal& j) { j.reports << line; }); },
                [keep](const AlertTag& alert) {
                    keep([&](Journal& j) {
                        if (j.unspoken.isEmpty())
                            j.reports_before_unspoken = j.reports.size();
                        j.unspoken << QString::number(alert.number) + u' ' + QString::fromStdString(alert.line);
                    });
                }};
    }

    std::shared_ptr<Journal> journal_;
    SpeechWorker worker_;
    std::jthread thread_;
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
    void unspoken_alerts_are_reported_once_each_data();
    void unspoken_alerts_are_reported_once_each();
    void voices_listed_before_anything_is_spoken();
    void stop_ends_the_worker_inside_a_hung_call();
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
    Worker worker(settings, journal, name, 0.25);
    worker.queue.put("hello");
    QVERIFY(journal->wait([](Journal& j) { return j.events.size() == 3; }));
    QCOMPARE(journal->events, (QStringList{u"A volume 0.25"_s, u"A voice "_s + id, u"A said hello"_s}));
    // The names as the engine listed them, duplicates and all.
    QCOMPARE(journal->listed, (QStringList{u"Alex"_s, u"Bea"_s, u"Alex"_s}));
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

// Three texts through engines "A" (voice "Alex") then "B" (voice "Bea"): whose voices are listed, which engine
// says each text, the reports, and why no voices could be listed when neither engine starts.
void TestSpeechWorker::failing_engine_is_replaced_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("said");
    QTest::addColumn<QStringList>("reports");
    QTest::addColumn<QString>("failure");
    const QStringList by_b{u"B said 1"_s, u"B said 2"_s, u"B said 3"_s};
    const QStringList a_voices{u"Alex"_s}, b_voices{u"Bea"_s};
    const QString switched = u"Spoken alerts are not working with one engine (A: %1); now using B."_s;
    QTest::newRow("first cannot start") << u"create fails"_s << u"ok"_s << b_voices << by_b
                                        << QStringList{switched.arg(u"cannot connect"_s)} << QString();
    QTest::newRow("first hangs while starting")
        << u"create hangs"_s << u"ok"_s << b_voices << by_b
        << QStringList{switched.arg(u"starting the engine did not finish within 3 s"_s)} << QString();
    QTest::newRow("first fails on the second text")
        << u"fails on 2"_s << u"ok"_s << a_voices << QStringList{u"A said 1"_s, u"B said 2"_s, u"B said 3"_s}
        << QStringList{switched.arg(u"no audio device"_s)} << QString();
    QTest::newRow("first hangs on the second text")
        << u"hangs on 2"_s << u"ok"_s << a_voices << QStringList{u"A said 1"_s, u"B said 2"_s, u"B said 3"_s}
        << QStringList{switched.arg(u"speaking did not finish within 3 s"_s)} << QString();
    QTest::newRow("both fail: one report each, texts still taken")
        << u"create fails"_s << u"fails on 1"_s << b_voices << QStringList{}
        << QStringList{switched.arg(u"cannot connect"_s),
                       u"Spoken alerts are not working (B: no audio device). "
                       u"Alerts are shown here only until the program is restarted."_s}
        << QString();
    QTest::newRow("neither starts: no voices, nothing reported as spoken")
        << u"create fails"_s << u"create fails"_s << QStringList{} << QStringList{} << QStringList{}
        << u"A: cannot connect; B: cannot connect"_s;
}

void TestSpeechWorker::failing_engine_is_replaced() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, said);
    QFETCH(QStringList, reports);
    QFETCH(QString, failure);
    auto journal = std::make_shared<Journal>();
    Worker worker(short_limits({fake_engine(u"A"_s, first, journal, {{u"Alex"_s, u"a1"_s}}),
                                fake_engine(u"B"_s, second, journal, {{u"Bea"_s, u"b1"_s}})}),
                  journal);
    for (const char* text : {"1", "2", "3"})
        worker.queue.put(text);
    // Done when the last text is said, or, with no engine left, reported, or the listing failed.
    QVERIFY(journal->wait([&](Journal& j) {
        if (!failure.isEmpty())
            return !j.listing_failure.isEmpty();
        return said.isEmpty() ? !j.reports.isEmpty() && j.reports.size() == reports.size()
                              : j.events.filter(u" said "_s).size() == said.size();
    }));
    if (failure.isEmpty())
        QTRY_VERIFY_WITH_TIMEOUT(!worker.queue.take_for(0ms), 60000);
    const std::lock_guard lock(journal->mutex);
    QCOMPARE(journal->listed, listed);
    QCOMPARE(journal->events.filter(u" said "_s), said);
    QCOMPARE(journal->reports, reports);
    QCOMPARE(journal->listing_failure, failure);
}

// Texts of alerts 1 (two texts), 2 and 3, and one of no alert between them, through engines "A" then "B": while
// some engine speaks, no alert is reported; from the text at which the last engine fails, that text's alert and
// every later one is reported once, after the line saying speech is not working; a text of no alert is not.
void TestSpeechWorker::unspoken_alerts_are_reported_once_each_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QStringList>("said");
    QTest::addColumn<QStringList>("unspoken");
    const QStringList all{u"1a"_s, u"1b"_s, u"2"_s, u"-"_s, u"3"_s};
    const QStringList alerts{u"1 one"_s, u"2 two"_s, u"3 three"_s};
    QTest::newRow("speech works") << u"ok"_s << u"ok"_s << all << QStringList{};
    QTest::newRow("one engine fails, the next speaks")
        << u"fails on 2"_s << u"ok"_s << QStringList{u"1a"_s, u"1b"_s, u"2"_s, u"-"_s, u"3"_s} << QStringList{};
    QTest::newRow("both fail at an alert's second text")
        << u"fails on 2"_s << u"fails on 1"_s << QStringList{u"1a"_s} << alerts;
    QTest::newRow("both fail at alert 2") << u"fails on 3"_s << u"fails on 1"_s << QStringList{u"1a"_s, u"1b"_s}
                                          << QStringList{u"2 two"_s, u"3 three"_s};
    QTest::newRow("the last engine fails after speaking")
        << u"create fails"_s << u"fails on 3"_s << QStringList{u"1a"_s, u"1b"_s}
        << QStringList{u"2 two"_s, u"3 three"_s};
    QTest::newRow("the only engine that starts fails at once")
        << u"create fails"_s << u"fails on 1"_s << QStringList{} << alerts;
}

void TestSpeechWorker::unspoken_alerts_are_reported_once_each() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QStringList, said);
    QFETCH(QStringList, unspoken);
    auto journal = std::make_shared<Journal>();
    Worker worker(short_limits({fake_engine(u"A"_s, first, journal), fake_engine(u"B"_s, second, journal)}), journal);
    const AlertTag one{1, "one"}, two{2, "two"}, three{3, "three"};
    worker.queue.put("1a", one);
    worker.queue.put("1b", one);
    worker.queue.put("2", two);
    worker.queue.put("-");
    worker.queue.put("3", three);
    // The last text is alert 3's: once it is said or reported, every text has been taken.
    QVERIFY(journal->wait([&](Journal& j) {
        return j.events.filter(u" said "_s).size() == said.size() && j.unspoken.size() == unspoken.size() &&
               (said.contains(u"3"_s) || !unspoken.isEmpty());
    }));
    QTRY_VERIFY_WITH_TIMEOUT(!worker.queue.take_for(0ms), 60000);
    worker.stop();
    const std::lock_guard lock(journal->mutex);
    QStringList texts;
    for (const QString& event : journal->events.filter(u" said "_s))
        texts << event.section(u' ', 2);
    QCOMPARE(texts, said);
    QCOMPARE(journal->unspoken, unspoken);
    // The alerts come after the line saying that speech is not working any more, and no line came between.
    if (!unspoken.isEmpty()) {
        QCOMPARE(journal->reports_before_unspoken, journal->reports.size());
        QVERIFY2(journal->reports.last().endsWith(u"Alerts are shown here only until the program is restarted."_s),
                 qPrintable(journal->reports.join(u'|')));
    }
}

// The voices are listed as soon as the engine has started, and nothing is spoken until the worker is told how.
void TestSpeechWorker::voices_listed_before_anything_is_spoken() {
    auto journal = std::make_shared<Journal>();
    Worker worker(short_limits({fake_engine(u"A"_s, u"ok"_s, journal, {{u"Alex"_s, u"a1"_s}, {u"Bea"_s, u"a2"_s}})}),
                  journal, {}, 0, false);
    worker.queue.put("early");
    QVERIFY(journal->wait([](Journal& j) { return !j.listed.isEmpty(); }));
    QCOMPARE(journal->listed, (QStringList{u"Alex"_s, u"Bea"_s}));
    // Given time to misbehave, the worker still says nothing and sets nothing up.
    QTest::qWait(200);
    {
        const std::lock_guard lock(journal->mutex);
        QCOMPARE(journal->events, QStringList{});
    }
    worker.speak_with(u"Bea"_s, 0.75);
    QVERIFY(journal->wait([](Journal& j) { return j.events.size() == 3; }));
    QCOMPARE(journal->events, (QStringList{u"A volume 0.75"_s, u"A voice a2"_s, u"A said early"_s}));
}

// A stop request ends the worker while its engine hangs in a call with a long limit: the owner never waits for
// a hung engine.
void TestSpeechWorker::stop_ends_the_worker_inside_a_hung_call() {
    auto journal = std::make_shared<Journal>();
    SpeechWorkerSettings settings = short_limits({fake_engine(u"A"_s, u"hangs on 1"_s, journal)});
    settings.say_limit = 3600s;
    auto worker = std::make_shared<Worker>(settings, journal);
    worker->queue.put("1");
    QVERIFY(journal->wait([](Journal& j) { return !j.events.filter(u"voice"_s).isEmpty(); }));
    QTest::qWait(100); // the call to say "1" is under way
    auto stopped = std::async(std::launch::async, [worker] { worker->stop(); });
    QVERIFY2(stopped.wait_for(60s) == std::future_status::ready, "the worker did not end within a minute");
    const std::lock_guard lock(journal->mutex);
    QCOMPARE(journal->events.filter(u" said "_s), QStringList{});
    QCOMPARE(journal->reports, QStringList{});
}

QTEST_GUILESS_MAIN(TestSpeechWorker)
#include "test_speech_worker.moc"
