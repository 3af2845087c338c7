// Desktop notifications over a fake notification service: the capabilities asked once before the first
// notification to each server, bodies escaped only for a server that reads markup, what each notification carries,
// notifications kept while the capabilities are asked, bounded capabilities; when the service fails, does not
// answer in time or its server leaves, one report, waiting, and one more report when a server answers again; and
// how start-up hands unspoken alerts to the notifier and its failure to the activity log.
#include "app/startup.h"
#include "core/activity_log.h"
#include "core/global_vars.h"
#include "platform/desktop_notifier.h"
#include "support/fake_facilities.h"
#include "support/shared_state.h"

#include <QSignalSpy>
#include <QtTest>

#include <deque>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using namespace tavrel;

namespace {

// Each call is kept with its callbacks; the test answers it, fails it, or lets it wait. With `fail_at_once` every
// call fails from inside itself, as a service that cannot be reached at all does.
class FakeService final : public NotificationService {
public:
    struct Call {
        QString method; // "GetCapabilities" or "Notify"
        DesktopNotification notification;
        std::function<void(const QStringList&)> capabilities;
        std::function<void()> notified;
        Failed failed;
    };
    std::deque<Call>* calls; // a deque: answering a call may record the next without moving this one
    bool fail_at_once = false;
    std::function<void()> appeared; // a server takes the service over
    Failed gone;                    // the server leaves, and none can be started

    explicit FakeService(std::deque<Call>* record) : calls(record) {}
    void get_capabilities(std::function<void(const QStringList&)> answered, Failed failed) override {
        if (fail_at_once)
            return failed(u"no session bus: nothing listens"_s);
        calls->push_back({u"GetCapabilities"_s, {}, std::move(answered), {}, std::move(failed)});
    }
    void notify(const DesktopNotification& notification, std::function<void()> answered, Failed failed) override {
        if (fail_at_once)
            return failed(u"no session bus: nothing listens"_s);
        calls->push_back({u"Notify"_s, notification, {}, std::move(answered), std::move(failed)});
    }
    void watch(std::function<void()> on_appeared, Failed on_gone) override {
        appeared = std::move(on_appeared);
        gone = std::move(on_gone);
    }
};

// A notifier over a fake service whose calls the test reads; its limit is short, so that a test can wait it out.
struct Rig {
    std::deque<FakeService::Call> calls;
    FakeService* service = nullptr;
    std::unique_ptr<DesktopNotifier> notifier;
    std::unique_ptr<QSignalSpy> unavailable;
    std::unique_ptr<QSignalSpy> back;

    explicit Rig(std::chrono::milliseconds limit = 30s) {
        auto owned = std::make_unique<FakeService>(&calls);
        service = owned.get();
        notifier = std::make_unique<DesktopNotifier>(std::move(owned), u"Tavrel Events"_s,
                                                     u"net.example.tavrel_events"_s, limit);
        unavailable = std::make_unique<QSignalSpy>(notifier.get(), &Notifier::unavailable);
        back = std::make_unique<QSignalSpy>(notifier.get(), &Notifier::available_again);
    }
    QStringList methods() const {
        QStringList names;
        for (const auto& call : calls)
            names << call.method;
        return names;
    }
    QStringList bodies() const {
        QStringList texts;
        for (const auto& call : calls)
            if (call.method == u"Notify"_s)
                texts << call.notification.body;
        return texts;
    }
};

} // namespace

class TestNotifier : public QObject {
    Q_OBJECT
private slots:
    void capabilities_first_then_each_notification_data();
    void capabilities_first_then_each_notification();
    void notifications_wait_for_the_capabilities();
    void long_bodies_are_cut();
    void capabilities_are_bounded_data();
    void capabilities_are_bounded();
    void another_server_is_asked_again();
    void outage_and_return_data();
    void outage_and_return();
    void a_notification_while_waiting_asks_once_more();
    void a_server_that_comes_during_a_failing_call_is_asked();
    void no_bus_one_report();
    void unspoken_alerts_reach_the_notifier();
};

void TestNotifier::capabilities_first_then_each_notification_data() {
    QTest::addColumn<QStringList>("capabilities");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("sent");
    const QString plain = u"Anubis & Isis, <Roc> will start in 5 seconds..."_s;
    QTest::newRow("plain-text service") << QStringList{u"body"_s, u"actions"_s} << plain << plain;
    QTest::newRow("markup service") << QStringList{u"body"_s, u"body-markup"_s, u"icon-static"_s} << plain
                                    << u"Anubis &amp; Isis, &lt;Roc&gt; will start in 5 seconds..."_s;
    QTest::newRow("entities already in the text stay text")
        << QStringList{u"body-markup"_s} << u"Roc &amp; <b>"_s << u"Roc &amp;amp; &lt;b&gt;"_s;
    QTest::newRow("no capabilities") << QStringList{} << plain << plain;
}

void TestNotifier::capabilities_first_then_each_notification() {
    QFETCH(QStringList, capabilities);
    QFETCH(QString, body);
    QFETCH(QString, sent);
    Rig rig;
    rig.notifier->notify(u"Tavrel Events"_s, body);
    QCOMPARE(rig.methods(), QStringList{u"GetCapabilities"_s});
    rig.calls[0].capabilities(capabilities);
    rig.notifier->notify(u"Tavrel Events"_s, u"Ghost Hunt has started..."_s);
    // Asked once; each notification in the order given.
    QCOMPARE(rig.methods(), (QStringList{u"GetCapabilities"_s, u"Notify"_s, u"Notify"_s}));
    QCOMPARE(rig.bodies(), (QStringList{sent, u"Ghost Hunt has started..."_s}));
    const DesktopNotification& first = rig.calls[1].notification;
    QCOMPARE(first.app_name, u"Tavrel Events"_s);
    QCOMPARE(first.summary, u"Tavrel Events"_s);
    QCOMPARE(first.icon, u"net.example.tavrel_events"_s);
    QCOMPARE(first.desktop_entry, u"net.example.tavrel_events"_s);
    QCOMPARE(first.timeout_ms, -1);
    rig.calls[1].notified();
    rig.calls[2].notified();
    QCOMPARE(rig.unavailable->count(), 0);
}

// Notifications given while the capabilities are asked are sent once they are known, the oldest dropped beyond
// the limit.
void TestNotifier::notifications_wait_for_the_capabilities() {
    Rig rig;
    const int given = int(notification_pending_limit) + 4;
    QStringList expected;
    for (int i = 1; i <= given; ++i) {
        rig.notifier->notify(u"Tavrel Events"_s, u"alert "_s + QString::number(i));
        if (i > given - int(notification_pending_limit))
            expected << u"alert "_s + QString::number(i);
    }
    QCOMPARE(rig.methods(), QStringList{u"GetCapabilities"_s});
    rig.calls[0].capabilities({u"body-markup"_s});
    QCOMPARE(rig.methods().count(u"GetCapabilities"_s), 1);
    QCOMPARE(rig.bodies(), expected);
}

void TestNotifier::long_bodies_are_cut() {
    Rig rig;
    const QString emoji = u"\U0001F47B"_s; // two UTF-16 units
    const QString even = QString(notification_body_limit + 50, u'x');
    // A surrogate pair across the limit is not split.
    const QString odd = QString(notification_body_limit - 1, u'y') + emoji + u"tail"_s;
    const QString exact = QString(notification_body_limit, u'z');
    for (const QString& body : {even, odd, exact})
        rig.notifier->notify(u"Tavrel Events"_s, body);
    rig.calls[0].capabilities({});
    QCOMPARE(rig.bodies(), (QStringList{QString(notification_body_limit, u'x') + u"…"_s,
                                        QString(notification_body_limit - 1, u'y') + u"…"_s, exact}));
}

// Only the first entries of the capabilities are looked at: the answer comes from outside.
void TestNotifier::capabilities_are_bounded_data() {
    QTest::addColumn<qsizetype>("entries");
    QTest::addColumn<qsizetype>("markup_at");
    QTest::addColumn<QString>("sent");
    const qsizetype limit = notification_capabilities_limit;
    QTest::newRow("markup last within the limit") << limit << limit - 1 << u"A &amp; B"_s;
    QTest::newRow("markup first beyond the limit") << limit + 1 << limit << u"A & B"_s;
    QTest::newRow("half a million, markup last") << qsizetype(500000) << qsizetype(499999) << u"A & B"_s;
}

void TestNotifier::capabilities_are_bounded() {
    QFETCH(qsizetype, entries);
    QFETCH(qsizetype, markup_at);
    QFETCH(QString, sent);
    QStringList capabilities;
    capabilities.reserve(entries);
    for (qsizetype i = 0; i < entries; ++i)
        capabilities << (i == markup_at ? u"body-markup"_s : u"x-vendor-"_s + QString::number(i));
    Rig rig;
    rig.notifier->notify(u"Tavrel Events"_s, u"A & B"_s);
    rig.calls[0].capabilities(capabilities);
    QCOMPARE(rig.bodies(), QStringList{sent});
}

// Another server that takes the service over may read bodies differently: it is asked before the next
// notification; one that comes while the capabilities are asked is the one they were asked of. No report.
void TestNotifier::another_server_is_asked_again() {
    Rig rig;
    rig.notifier->notify(u"Tavrel Events"_s, u"A & B"_s);
    rig.service->appeared();
    rig.calls[0].capabilities({u"body-markup"_s});
    rig.service->appeared();
    QCOMPARE(rig.methods(), (QStringList{u"GetCapabilities"_s, u"Notify"_s}));
    rig.notifier->notify(u"Tavrel Events"_s, u"A & B"_s);
    QCOMPARE(rig.methods(), (QStringList{u"GetCapabilities"_s, u"Notify"_s, u"GetCapabilities"_s}));
    rig.calls[2].capabilities({u"body"_s});
    QCOMPARE(rig.bodies(), (QStringList{u"A &amp; B"_s, u"A & B"_s}));
    QCOMPARE(rig.unavailable->count(), 0);
    QCOMPARE(rig.back->count(), 0);
}

// How the service fails: the capabilities or a notification answered with an error or not within the limit, or
// the server leaving with none to follow. Each time one report, with why, and answers that come late change
// nothing. While waiting, a notification asks the service once more and is dropped when that fails; a server that
// takes the service over is asked at once, and once it answers, one line says so and notifications go out again,
// written for that server. A second outage is reported again.
void TestNotifier::outage_and_return_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("why");
    const QString unknown = u"The name org.freedesktop.Notifications was not provided by any .service files"_s;
    const QString silent = u"the notification service did not answer within 0.2 s"_s;
    const QString left = u"the notification service left the session bus"_s;
    QTest::newRow("capabilities refused") << u"capabilities error"_s << unknown;
    QTest::newRow("capabilities unanswered") << u"capabilities silent"_s << silent;
    QTest::newRow("server left while asked") << u"capabilities gone"_s << left;
    QTest::newRow("a notification refused") << u"notify error"_s << unknown;
    QTest::newRow("a notification unanswered") << u"notify silent"_s << silent;
    QTest::newRow("server left while ready") << u"ready gone"_s << left;
    QTest::newRow("a long reason over several lines")
        << u"long error"_s << u"line one line two "_s + QString(300 - 18, u'w') + u"…"_s;
}

void TestNotifier::outage_and_return() {
    QFETCH(QString, how);
    QFETCH(QString, why);
    Rig rig(200ms);
    const QString unknown = u"The name org.freedesktop.Notifications was not provided by any .service files"_s;
    const QString left = u"the notification service left the session bus"_s;
    rig.notifier->notify(u"Tavrel Events"_s, u"first"_s);
    if (how == u"capabilities error"_s)
        rig.calls[0].failed(unknown);
    else if (how == u"long error"_s)
        rig.calls[0].failed(u"line one\nline two\r\n"_s + QString(5000, u'w'));
    else if (how == u"capabilities gone"_s)
        rig.service->gone(left);
    else if (how.startsWith(u"notify"_s) || how == u"ready gone"_s)
        rig.calls[0].capabilities({});
    if (how == u"notify error"_s)
        rig.calls[1].failed(unknown);
    else if (how == u"ready gone"_s)
        rig.service->gone(left);
    QTRY_COMPARE_WITH_TIMEOUT(rig.unavailable->count(), 1, 60000);
    QCOMPARE(rig.unavailable->at(0).at(0).toString(), why);

    // Answers that come late, and the server leaving again, change nothing.
    const qsizetype before = qsizetype(rig.calls.size());
    for (qsizetype i = 0; i < before; ++i) {
        FakeService::Call& call = rig.calls[std::size_t(i)];
        if (call.capabilities)
            call.capabilities({u"body-markup"_s});
        else
            call.failed(u"late"_s);
    }
    rig.service->gone(left);
    QCOMPARE(rig.methods().size(), before);

    // Waiting: a notification asks once more, one call at a time, and both are dropped when it fails.
    rig.notifier->notify(u"Tavrel Events"_s, u"while away"_s);
    rig.notifier->notify(u"Tavrel Events"_s, u"while still away"_s);
    QCOMPARE(rig.methods().mid(before), QStringList{u"GetCapabilities"_s});
    rig.calls.back().failed(unknown);

    // A server takes the service over: asked at once, and once it answers, notifications go out again.
    rig.service->appeared();
    QCOMPARE(rig.methods().mid(before), (QStringList{u"GetCapabilities"_s, u"GetCapabilities"_s}));
    QCOMPARE(rig.back->count(), 0);
    rig.calls.back().capabilities({u"body-markup"_s});
    QCOMPARE(rig.back->count(), 1);
    QCOMPARE(rig.methods().size(), before + 2);
    rig.notifier->notify(u"Tavrel Events"_s, u"Anubis & Isis has started..."_s);
    QCOMPARE(rig.methods().mid(before + 2), QStringList{u"Notify"_s});
    QCOMPARE(rig.bodies().constLast(), u"Anubis &amp; Isis has started..."_s);
    rig.calls.back().notified();
    // The limits of every call made have passed without a word.
    QTest::qWait(400);
    QCOMPARE(rig.unavailable->count(), 1);
    QCOMPARE(rig.back->count(), 1);

    // A second outage: one more report.
    rig.service->gone(left);
    QCOMPARE(rig.unavailable->count(), 2);
    QCOMPARE(rig.unavailable->at(1).at(0).toString(), left);
    QCOMPARE(rig.back->count(), 1);
}

// The desktop may start a server for a call: a notification given while waiting goes out when the service answers
// the call it prompted, with those given meanwhile, in order. A server that comes meanwhile is not asked again.
void TestNotifier::a_notification_while_waiting_asks_once_more() {
    Rig rig;
    rig.notifier->notify(u"Tavrel Events"_s, u"first"_s);
    rig.calls[0].failed(u"no server"_s);
    QCOMPARE(rig.unavailable->count(), 1);
    rig.notifier->notify(u"Tavrel Events"_s, u"one"_s);
    rig.service->appeared();
    rig.notifier->notify(u"Tavrel Events"_s, u"two"_s);
    QCOMPARE(rig.methods(), (QStringList{u"GetCapabilities"_s, u"GetCapabilities"_s}));
    rig.calls[1].capabilities({});
    QCOMPARE(rig.back->count(), 1);
    QCOMPARE(rig.bodies(), (QStringList{u"one"_s, u"two"_s}));
    QCOMPARE(rig.unavailable->count(), 1);
}

// A call that goes unanswered while another server takes the service over (the first one, hung, was ended) does
// not hide that server: it is asked once the call has failed.
void TestNotifier::a_server_that_comes_during_a_failing_call_is_asked() {
    Rig rig(200ms);
    rig.notifier->notify(u"Tavrel Events"_s, u"first"_s);
    rig.service->appeared();
    QTRY_COMPARE_WITH_TIMEOUT(rig.unavailable->count(), 1, 60000);
    QCOMPARE(rig.methods(), (QStringList{u"GetCapabilities"_s, u"GetCapabilities"_s}));
    rig.calls[1].capabilities({});
    QCOMPARE(rig.back->count(), 1);
    rig.notifier->notify(u"Tavrel Events"_s, u"second"_s);
    QCOMPARE(rig.bodies(), QStringList{u"second"_s});
}

// No session bus at all: one report; later notifications fail at once, without another.
void TestNotifier::no_bus_one_report() {
    Rig rig;
    rig.service->fail_at_once = true;
    for (const QString& body : {u"first"_s, u"second"_s, u"third"_s})
        rig.notifier->notify(u"Tavrel Events"_s, body);
    QCOMPARE(rig.unavailable->count(), 1);
    QCOMPARE(rig.unavailable->at(0).at(0).toString(), u"no session bus: nothing listens"_s);
    QCOMPARE(rig.back->count(), 0);
    QVERIFY(rig.calls.empty());
}

// Start-up's connection: an alert speech could not say goes out with the program's name as its summary; the
// notifier's failure becomes one red line.
void TestNotifier::unspoken_alerts_reach_the_notifier() {
    const test::SharedStateGuard shared;
    test::FakeSpeech speech;
    test::FakeNotifier notifier;
    ActivityLog log;
    Globals::activity_log = &log;
    QSignalSpy lines(&log, &ActivityLog::line_added);
    notify_unspoken_alerts(speech, notifier);

    speech.publish_report(u"Spoken alerts are not working (flite: no audio device). Until they work again, "
                          u"alerts are also shown as desktop notifications."_s);
    QCOMPARE(notifier.sent, QStringList{});
    speech.publish_unspoken(u"Ghost Hunt will start in 15 seconds..."_s);
    speech.publish_unspoken(u"Ghost Hunt has started..."_s);
    QCOMPARE(notifier.sent, (QStringList{u"Tavrel Events|Ghost Hunt will start in 15 seconds..."_s,
                                         u"Tavrel Events|Ghost Hunt has started..."_s}));
    QCOMPARE(lines.count(), 0);
    notifier.fail(u"no session bus: nothing listens"_s);
    QCOMPARE(lines.count(), 1);
    QVERIFY(lines.at(0).at(0).toString().endsWith(
        u"] Desktop notifications are not available (no session bus: nothing listens)."_s));
    QCOMPARE(lines.at(0).at(1).toString(), u"red"_s);
    notifier.come_back();
    QCOMPARE(lines.count(), 2);
    QVERIFY(lines.at(1).at(0).toString().endsWith(u"] Desktop notifications are available again."_s));
    QCOMPARE(lines.at(1).at(1).toString(), u"black"_s);
}

QTEST_GUILESS_MAIN(TestNotifier)
#include "test_notifier.moc"
