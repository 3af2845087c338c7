// The speech worker with real child processes: hosts of a scripted engine (speech_host_fake) that crash, abort,
// hang, stop themselves or talk nonsense at a text are ended and replaced, the text said again whole; no host is left
// running; the reasons name what happened.
#include "core/message_queue.h"
#include "platform/speech_worker.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using namespace tavrel;

namespace {

SpeechLimits test_limits() {
    SpeechLimits limits;
    limits.start = 20s;
    limits.say = 20s;
    limits.say_per_character = 0ms;
    limits.quiet = 2500ms; // a host reports once a second that it is alive
    return limits;
}

// Engines named "A", "B", ..., each a host of speech_host_fake with its own script, all writing to one journal.
struct Rig {
    QTemporaryDir dir;
    QString journal = dir.filePath(u"journal"_s);
    MessageQueue queue;
    std::unique_ptr<SpeechWorker> worker;
    std::unique_ptr<QSignalSpy> reports, unspoken, listed;

    explicit Rig(const std::vector<QStringList>& scripts, QString program = QStringLiteral(SPEECH_HOST_FAKE),
                 SpeechLimits limits = test_limits()) {
        SpeechWorkerSettings settings;
        settings.limits = limits;
        char name = 'A';
        for (const QStringList& script : scripts) {
            const QStringList arguments = QStringList{journal} + script;
            settings.engines.push_back({QString(QLatin1Char(name++)), [program, arguments](SpeechHostEvents events) {
                                            return start_process_host(program, arguments, std::move(events));
                                        }});
        }
        worker = std::make_unique<SpeechWorker>(std::move(settings), queue);
        reports = std::make_unique<QSignalSpy>(worker.get(), &Speech::reported);
        unspoken = std::make_unique<QSignalSpy>(worker.get(), &Speech::alert_unspoken);
        listed = std::make_unique<QSignalSpy>(worker.get(), &Speech::voices_listed);
    }
    QStringList entries() const {
        QFile file(journal);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    QStringList said() const { return entries().filter(QRegularExpression(u"^(say|said) "_s)); }
    QStringList report_lines() const {
        QStringList lines;
        for (const QList<QVariant>& call : *reports)
            lines << call.at(0).toString();
        return lines;
    }
    // The hosts' processes, from their first journal lines.
    QList<pid_t> pids() const {
        QList<pid_t> list;
        for (const QString& entry : entries())
            if (entry.startsWith(u"pid "_s))
                list << pid_t(entry.mid(4).toInt());
        return list;
    }
};

bool running(pid_t pid) {
    // A process that has ended and been waited for is gone; one not yet waited for is a zombie, ended too.
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray fields = stat.readAll();
    return !fields.mid(fields.lastIndexOf(')') + 2, 1).startsWith('Z');
}

} // namespace

class TestSpeechHost : public QObject {
    Q_OBJECT
private slots:
    void texts_survive_a_failing_host_data();
    void texts_survive_a_failing_host();
    void an_engine_that_cannot_start_is_replaced_data();
    void an_engine_that_cannot_start_is_replaced();
    void no_host_outlives_the_worker();
};

// Texts "one" and "two"; the host fails as scripted at the first, and a new host says it again.
void TestSpeechHost::texts_survive_a_failing_host_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason"); // in the line that comes if every host fails the same way
    QTest::newRow("speaks") << QString() << QString();
    QTest::newRow("crash") << u"crash"_s << u"the speech engine crashed (signal %1)"_s.arg(SIGSEGV);
    QTest::newRow("abort") << u"abort"_s << u"the speech engine crashed (signal %1)"_s.arg(SIGABRT);
    QTest::newRow("ends") << u"exit"_s << u"the speech engine ended unexpectedly (exit status 3)"_s;
    QTest::newRow("engine error") << u"error"_s << u"scripted failure"_s;
    QTest::newRow("stops itself") << u"stop"_s << u"the speech engine stopped answering for 3 s"_s;
    QTest::newRow("hangs") << u"hang"_s << u"the speech engine stopped answering for 3 s"_s;
    QTest::newRow("nonsense") << u"garbage"_s << u"the speech host sent a line it should not have"_s;
    QTest::newRow("endless line") << u"long"_s << u"the speech host sent a line longer than 65536 bytes"_s;
}

void TestSpeechHost::texts_survive_a_failing_host() {
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    Rig rig({{u"on-1="_s + fault}});
    rig.worker->start_speaking(u"Bea"_s, 40);
    rig.queue.put("one", {1, "one"});
    rig.queue.put("two", {2, "two"});
    QTRY_VERIFY_WITH_TIMEOUT(rig.said().contains(u"said two"_s), 60000);
    const QStringList first_try = fault.isEmpty() ? QStringList{} : QStringList{u"say one"_s};
    const QStringList said = first_try + QStringList{u"say one"_s, u"said one"_s, u"say two"_s, u"said two"_s};
    QCOMPARE(rig.said(), said);
    // Each host was told the voice and volume before its first text; a host that failed was replaced once.
    const QStringList voices(fault.isEmpty() ? 1 : 2, u"voice 2 0.4"_s);
    QCOMPARE(rig.entries().filter(u"voice "_s), voices);
    QCOMPARE(rig.pids().size(), fault.isEmpty() ? 1 : 2);
    QCOMPARE(rig.report_lines(), QStringList{});
    QCOMPARE(rig.unspoken->size(), 0);
    QCOMPARE(rig.listed->size(), 1);
    QCOMPARE(rig.listed->at(0).at(0).toStringList(), (QStringList{u"Alex"_s, u"Bea"_s}));
    if (fault.isEmpty())
        return;
    // The same fault at every try: the text cannot be said, and the line gives the reason.
    Rig twice({{u"on-1="_s + fault, u"on-2="_s + fault, u"on-3="_s + fault}});
    twice.worker->start_speaking({}, 50);
    twice.queue.put("one", {1, "one"});
    QTRY_COMPARE_WITH_TIMEOUT(twice.unspoken->size(), 1, 60000);
    QCOMPARE(twice.report_lines(), QStringList{u"Spoken alerts are not working (A: "_s + reason +
                                               u"). Until they work again, alerts are also shown as desktop "
                                               u"notifications."_s});
}

void TestSpeechHost::an_engine_that_cannot_start_is_replaced_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("reason");
    QTest::newRow("engine fails") << u"fail"_s << u"scripted failure"_s;
    QTest::newRow("crash") << u"crash"_s << u"the speech engine crashed (signal %1)"_s.arg(SIGSEGV);
    QTest::newRow("ends") << u"exit"_s << u"the speech engine ended unexpectedly (exit status 3)"_s;
}

void TestSpeechHost::an_engine_that_cannot_start_is_replaced() {
    QFETCH(QString, start);
    QFETCH(QString, reason);
    Rig rig({{u"start="_s + start, u"voices=Alex"_s}, {u"voices=Bea"_s}});
    rig.worker->start_speaking({}, 50);
    rig.queue.put("one");
    QTRY_VERIFY_WITH_TIMEOUT(rig.said().contains(u"said one"_s), 60000);
    QCOMPARE(rig.report_lines(),
             QStringList{u"Spoken alerts are not working with one engine (A: "_s + reason + u"); now using B."_s});
    QCOMPARE(rig.listed->at(0).at(0).toStringList(), QStringList{u"Bea"_s});
}

// Whatever its host is doing (here: stopped in the middle of a text), the worker's end ends it; and a program that
// cannot be started at all is reported as such.
void TestSpeechHost::no_host_outlives_the_worker() {
    SpeechLimits patient = test_limits();
    patient.quiet = 3600s;
    patient.say = 3600s;
    auto rig = std::make_unique<Rig>(std::vector<QStringList>{{u"on-1=stop"_s}}, QStringLiteral(SPEECH_HOST_FAKE),
                                     patient);
    rig->worker->start_speaking({}, 50);
    rig->queue.put("one");
    QTRY_COMPARE_WITH_TIMEOUT(rig->said(), QStringList{u"say one"_s}, 60000);
    const QList<pid_t> pids = rig->pids();
    QCOMPARE(pids.size(), 1);
    QVERIFY(running(pids[0]));
    rig->worker.reset();
    QTRY_VERIFY_WITH_TIMEOUT(!running(pids[0]), 60000);

    Rig missing({{}}, QDir::temp().filePath(u"no-such-speech-host"_s));
    QSignalSpy failed(missing.worker.get(), &Speech::listing_failed);
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 60000);
    QVERIFY2(failed.at(0).at(0).toString().startsWith(u"A: the speech host could not be started ("_s),
             qPrintable(failed.at(0).at(0).toString()));
}

QTEST_GUILESS_MAIN(TestSpeechHost)
#include "test_speech_host.moc"
