// The speech worker over fake speech hosts: the voices listed once before anything is spoken, the voice and volume
// handed to each new host, texts spoken whole, one at a time and in order; a host that cannot start, fails, hangs
// or stops answering ended and replaced, its text said again, the next engine taking over after repeated failures
// with one report; a text no engine can say reported once per alert, and speech that works again said so.
#include "core/message_queue.h"
#include "platform/speech_worker.h"
#include "support/fake_speech_host.h"

#include <QSignalSpy>
#include <QtTest>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using namespace tavrel;
using tavrel::test::EngineScript;
using tavrel::test::HostJournal;

Q_DECLARE_METATYPE(tavrel::test::EngineScript)

namespace {

// Limits short enough for a test to wait out.
SpeechLimits short_limits() {
    SpeechLimits limits;
    limits.start = 300ms;
    limits.say = 300ms;
    limits.say_per_character = 0ms;
    limits.quiet = 200ms;
    return limits;
}

// A worker over fake engines "A" and "B" (or those named), its queue, and what it reported.
struct Rig {
    std::shared_ptr<HostJournal> journal = std::make_shared<HostJournal>();
    MessageQueue queue;
    std::unique_ptr<SpeechWorker> worker;
    std::unique_ptr<QSignalSpy> reports, recoveries, unspoken, listed, listing_failed;

    explicit Rig(const std::map<QString, EngineScript>& engines, SpeechLimits limits = short_limits()) {
        QStringList names;
        for (const auto& [name, script] : engines)
            names << name;
        journal->engines = engines;
        worker = std::make_unique<SpeechWorker>(
            SpeechWorkerSettings{test::fake_engines(journal, names), limits, 2}, queue);
        reports = std::make_unique<QSignalSpy>(worker.get(), &Speech::reported);
        recoveries = std::make_unique<QSignalSpy>(worker.get(), &Speech::recovered);
        unspoken = std::make_unique<QSignalSpy>(worker.get(), &Speech::alert_unspoken);
        listed = std::make_unique<QSignalSpy>(worker.get(), &Speech::voices_listed);
        listing_failed = std::make_unique<QSignalSpy>(worker.get(), &Speech::listing_failed);
    }
    QStringList said() const {
        QStringList texts;
        for (const QString& entry : journal->with(u" said "_s))
            texts << entry;
        return texts;
    }
    static QStringList first_arguments(const QSignalSpy& spy) {
        QStringList values;
        for (const QList<QVariant>& call : spy)
            values << call.at(0).toString();
        return values;
    }
    QStringList report_lines() const { return first_arguments(*reports); }
    QStringList unspoken_lines() const { return first_arguments(*unspoken); }
};

} // namespace

class TestSpeechWorker : public QObject {
    Q_OBJECT
private slots:
    void voice_and_volume_reach_every_host();
    void texts_wait_their_turn();
    void failing_engine_is_replaced_data();
    void failing_engine_is_replaced();
    void unspoken_alerts_are_reported_once_each_data();
    void unspoken_alerts_are_reported_once_each();
    void speech_that_works_again_is_said_so();
    void voices_listed_before_anything_is_spoken();
    void destruction_ends_a_hung_host();
};

// The voice by name and the volume on a 0..1 scale go to the host before its first text, and again to the host
// that replaces one that failed.
void TestSpeechWorker::voice_and_volume_reach_every_host() {
    EngineScript a;
    a.fails_on = {1};
    Rig rig(std::map<QString, EngineScript>{{u"A"_s, a}});
    rig.worker->start_speaking(u"Bea"_s, 150);
    rig.queue.put("hello");
    QTRY_COMPARE(rig.said(), QStringList{u"A said hello"_s});
    QCOMPARE(rig.journal->entries,
             (QStringList{u"A start"_s, u"A voice Bea 1"_s, u"A say hello"_s, u"A failed hello"_s, u"A ended"_s,
                          u"A start"_s, u"A voice Bea 1"_s, u"A say hello"_s, u"A said hello"_s}));
    QCOMPARE(rig.report_lines(), QStringList{});
}

// A text is handed over only once the one before has been said, in posting order, duplicates and all.
void TestSpeechWorker::texts_wait_their_turn() {
    Rig rig(std::map<QString, EngineScript>{{u"A"_s, {}}});
    rig.worker->start_speaking({}, 50);
    for (const char* text : {"one", "two", "three", "two"})
        rig.queue.put(text);
    QTRY_COMPARE(rig.said().size(), 4);
    QCOMPARE(rig.journal->with(u"A sa"_s),
             (QStringList{u"A say one"_s, u"A said one"_s, u"A say two"_s, u"A said two"_s, u"A say three"_s,
                          u"A said three"_s, u"A say two"_s, u"A said two"_s}));
    QCOMPARE(rig.journal->with(u"start"_s).size(), 1);
}

// Texts "1", "2", "3" through engines "A" (voice "Alex") then "B" (voice "Bea"): whose voices are listed, which
// engine says each text, the reports, and why no voices could be listed when neither starts.
void TestSpeechWorker::failing_engine_is_replaced_data() {
    QTest::addColumn<EngineScript>("a");
    QTest::addColumn<EngineScript>("b");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("said");
    QTest::addColumn<QStringList>("reports");
    QTest::addColumn<QString>("failure");
    EngineScript ok_a, ok_b, cannot_start, hangs_starting, fails_twice_on_2, fails_once_on_2, hangs_once_on_2,
        hangs_twice_on_2;
    ok_a.voices = {u"Alex"_s};
    ok_b.voices = {u"Bea"_s};
    cannot_start.start = EngineScript::Start::fails;
    cannot_start.why = u"cannot connect"_s;
    hangs_starting.start = EngineScript::Start::hangs;
    fails_twice_on_2 = fails_once_on_2 = hangs_once_on_2 = hangs_twice_on_2 = ok_a;
    fails_twice_on_2.fails_on = {2, 3};
    fails_once_on_2.fails_on = {2};
    hangs_once_on_2.hangs_on = {2};
    hangs_twice_on_2.hangs_on = {2, 3};
    const QString switched = u"Spoken alerts are not working with one engine (A: %1); now using B."_s;
    const QStringList by_b{u"B said 1"_s, u"B said 2"_s, u"B said 3"_s};
    const QStringList a_voices{u"Alex"_s}, b_voices{u"Bea"_s};
    QTest::newRow("first cannot start") << cannot_start << ok_b << b_voices << by_b
                                        << QStringList{switched.arg(u"cannot connect"_s)} << QString();
    QTest::newRow("first hangs while starting")
        << hangs_starting << ok_b << b_voices << by_b
        << QStringList{switched.arg(u"starting the engine did not finish within 1 s"_s)} << QString();
    QTest::newRow("first fails once: said again by a new host of the same engine")
        << fails_once_on_2 << ok_b << a_voices << QStringList{u"A said 1"_s, u"A said 2"_s, u"A said 3"_s}
        << QStringList{} << QString();
    QTest::newRow("first hangs once: said again by a new host of the same engine")
        << hangs_once_on_2 << ok_b << a_voices << QStringList{u"A said 1"_s, u"A said 2"_s, u"A said 3"_s}
        << QStringList{} << QString();
    QTest::newRow("first fails twice on a text: the next engine says it and the rest")
        << fails_twice_on_2 << ok_b << a_voices << QStringList{u"A said 1"_s, u"B said 2"_s, u"B said 3"_s}
        << QStringList{switched.arg(u"no audio device"_s)} << QString();
    QTest::newRow("first stops answering twice on a text")
        << hangs_twice_on_2 << ok_b << a_voices << QStringList{u"A said 1"_s, u"B said 2"_s, u"B said 3"_s}
        << QStringList{switched.arg(u"the speech engine stopped answering for 1 s"_s)} << QString();
    QTest::newRow("neither starts: no voices, start-up is told why")
        << cannot_start << cannot_start << QStringList{} << QStringList{} << QStringList{}
        << u"A: cannot connect; B: cannot connect"_s;
}

void TestSpeechWorker::failing_engine_is_replaced() {
    QFETCH(EngineScript, a);
    QFETCH(EngineScript, b);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, said);
    QFETCH(QStringList, reports);
    QFETCH(QString, failure);
    Rig rig(std::map<QString, EngineScript>{{u"A"_s, a}, {u"B"_s, b}});
    rig.worker->start_speaking({}, 50);
    for (const char* text : {"1", "2", "3"})
        rig.queue.put(text);
    if (failure.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(rig.said().size(), said.size(), 30000);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(rig.listing_failed->size(), 1, 30000);
        QCOMPARE(rig.listing_failed->at(0).at(0).toString(), failure);
        QCOMPARE(rig.journal->hosts_running, 0);
    }
    QCOMPARE(rig.listed->size(), listed.isEmpty() ? 0 : 1);
    if (!listed.isEmpty())
        QCOMPARE(rig.listed->at(0).at(0).toStringList(), listed);
    QCOMPARE(rig.said(), said);
    QCOMPARE(rig.report_lines(), reports);
    QCOMPARE(rig.unspoken->size(), 0);
    // Every host but the one speaking now was ended; none is left behind.
    QVERIFY(rig.journal->hosts_running <= 1);
}

// Texts of alerts 1 (two texts), 2 and 3, and one of no alert between them, through engines "A" then "B": an alert
// whose text no engine can say is reported once, after the line saying speech is not working; a text of no alert
// is not; texts after it are still tried.
void TestSpeechWorker::unspoken_alerts_are_reported_once_each_data() {
    QTest::addColumn<QStringList>("a_cannot_say");
    QTest::addColumn<QStringList>("b_cannot_say");
    QTest::addColumn<QStringList>("said");
    QTest::addColumn<QStringList>("unspoken");
    QTest::newRow("speech works") << QStringList{} << QStringList{}
                                  << QStringList{u"A said 1a"_s, u"A said 1b"_s, u"A said 2"_s, u"A said -"_s,
                                                 u"A said 3"_s}
                                  << QStringList{};
    QTest::newRow("one engine fails, the next speaks")
        << QStringList{u"1b"_s} << QStringList{}
        << QStringList{u"A said 1a"_s, u"B said 1b"_s, u"B said 2"_s, u"B said -"_s, u"B said 3"_s} << QStringList{};
    QTest::newRow("both fail on both texts of an alert: reported once")
        << QStringList{u"1a"_s} << QStringList{u"1a"_s, u"1b"_s}
        << QStringList{u"B said 2"_s, u"B said -"_s, u"B said 3"_s} << QStringList{u"one"_s};
    QTest::newRow("both fail on alerts 2 and 3 and the text of no alert")
        << QStringList{u"2"_s} << QStringList{u"2"_s, u"-"_s, u"3"_s}
        << QStringList{u"A said 1a"_s, u"A said 1b"_s} << QStringList{u"two"_s, u"three"_s};
}

void TestSpeechWorker::unspoken_alerts_are_reported_once_each() {
    QFETCH(QStringList, a_cannot_say);
    QFETCH(QStringList, b_cannot_say);
    QFETCH(QStringList, said);
    QFETCH(QStringList, unspoken);
    EngineScript a, b;
    a.cannot_say = a_cannot_say;
    b.cannot_say = b_cannot_say;
    Rig rig(std::map<QString, EngineScript>{{u"A"_s, a}, {u"B"_s, b}});
    // Each report is followed by the alerts it covers, never the other way round.
    QStringList order;
    QObject::connect(rig.worker.get(), &Speech::reported, [&](const QString&) { order << u"report"_s; });
    QObject::connect(rig.worker.get(), &Speech::alert_unspoken, [&](const QString& line) { order << line; });
    rig.worker->start_speaking({}, 50);
    const AlertTag one{1, "one"}, two{2, "two"}, three{3, "three"};
    rig.queue.put("1a", one);
    rig.queue.put("1b", one);
    rig.queue.put("2", two);
    rig.queue.put("-");
    rig.queue.put("3", three);
    // The last text is alert 3's: once it is said or reported, every text has been taken.
    QTRY_VERIFY_WITH_TIMEOUT(said.contains(u"B said 3"_s) || said.contains(u"A said 3"_s)
                                 ? rig.said().contains(said.last())
                                 : rig.unspoken_lines().contains(u"three"_s),
                             30000);
    QTRY_VERIFY(!rig.queue.take_for(0ms));
    QCOMPARE(rig.said(), said);
    QCOMPARE(rig.unspoken_lines(), unspoken);
    if (!unspoken.isEmpty()) {
        QCOMPARE(order.first(), u"report"_s);
        QVERIFY2(rig.report_lines().last().startsWith(u"Spoken alerts are not working (B: no audio device)."_s),
                 qPrintable(rig.report_lines().join(u'|')));
    }
}

// After a text that no engine could say, the next text that is said brings one line saying speech works again;
// the engine that failed is tried again for each text, since its trouble (an audio server restarting) may pass.
void TestSpeechWorker::speech_that_works_again_is_said_so() {
    EngineScript a;
    a.cannot_say = {u"x"_s};
    Rig rig(std::map<QString, EngineScript>{{u"A"_s, a}});
    rig.worker->start_speaking({}, 50);
    rig.queue.put("x", {1, "one"});
    rig.queue.put("y", {2, "two"});
    rig.queue.put("x", {3, "three"});
    rig.queue.put("z", {4, "four"});
    QTRY_COMPARE_WITH_TIMEOUT(rig.said(), (QStringList{u"A said y"_s, u"A said z"_s}), 30000);
    QCOMPARE(rig.unspoken_lines(), (QStringList{u"one"_s, u"three"_s}));
    QCOMPARE(rig.report_lines(),
             QStringList(2, u"Spoken alerts are not working (A: no audio device). Until they work again, alerts are "
                            u"also shown as desktop notifications."_s));
    QCOMPARE(rig.recoveries->size(), 2);
    QCOMPARE(rig.recoveries->at(0).at(0).toString(), u"Spoken alerts are working again."_s);
    // Two tries of each "x", each in a host of its own.
    QCOMPARE(rig.journal->with(u"A failed x"_s).size(), 4);
}

// The voices are listed as soon as the engine has started, and nothing is handed to the host until the worker is
// told how to speak.
void TestSpeechWorker::voices_listed_before_anything_is_spoken() {
    Rig rig(std::map<QString, EngineScript>{{u"A"_s, {}}});
    rig.queue.put("early");
    QTRY_COMPARE(rig.listed->size(), 1);
    QCOMPARE(rig.listed->at(0).at(0).toStringList(), (QStringList{u"Alex"_s, u"Bea"_s}));
    // Everything the host has been asked for so far: nothing but its start.
    QCOMPARE(rig.journal->entries, QStringList{u"A start"_s});
    rig.worker->start_speaking(u"Alex"_s, 75);
    QTRY_COMPARE(rig.said(), QStringList{u"A said early"_s});
    QCOMPARE(rig.journal->entries,
             (QStringList{u"A start"_s, u"A voice Alex 0.75"_s, u"A say early"_s, u"A said early"_s}));
}

// Destroying the worker ends a host that hangs in a text with a long limit at once: the owner never waits for it.
void TestSpeechWorker::destruction_ends_a_hung_host() {
    EngineScript a;
    a.hangs_on = {1};
    SpeechLimits long_limits;
    long_limits.say = 3600s;
    long_limits.quiet = 3600s;
    Rig rig(std::map<QString, EngineScript>{{u"A"_s, a}}, long_limits);
    rig.worker->start_speaking({}, 50);
    rig.queue.put("1");
    QTRY_COMPARE(rig.journal->with(u"A say"_s).size(), 1);
    rig.worker.reset();
    QCOMPARE(rig.journal->hosts_running, 0);
    QCOMPARE(rig.journal->entries.last(), u"A ended"_s);
    QCOMPARE(rig.said(), QStringList{});
}

QTEST_GUILESS_MAIN(TestSpeechWorker)
#include "test_speech_worker.moc"
