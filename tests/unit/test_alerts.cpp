// The alert trigger over sequences of refreshes, the alert and spoken texts, the announcers (also while ticks
// change under them), the message queue, and a week of the sample schedule driven second by second.
#include "core/alerts.h"
#include "core/event.h"
#include "core/message_queue.h"
#include "core/observable.h"
#include "core/schedule.h"
#include "support/test_support.h"

#include <QtTest>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <thread>

using namespace std::chrono;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

using tavrel::test::server;
using tavrel::test::utc;

// Drains every text the queue holds now, with the alerts they were posted for.
std::vector<tavrel::SpokenText> drain_tagged(tavrel::MessageQueue& queue) {
    std::vector<tavrel::SpokenText> texts;
    // A wait of 0 ms ends the loop at the first empty look, so texts still to be posted are
    // missed; callers wait for the announcers first.
    while (auto text = queue.take_for(0ms))
        texts.push_back(std::move(*text));
    return texts;
}

// Drains every text the queue holds now.
QStringList drain(tavrel::MessageQueue& queue) {
    // For checks on the wording alone: the alert tags are dropped, the order is kept.
    QStringList texts;
    for (const tavrel::SpokenText& text : drain_tagged(queue))
        texts << QString::fromStdString(text.text);
    return texts;
}

} // namespace

// Follows an alert from the decision to the queue. decide_alerts works on AlertFlags handed from
// call to call, the text functions turn names and lead into wording, and start_announcer posts the
// spoken texts from other threads into tavrel::message_queue, where the drain helpers read them
// back. That queue is shared, so the tests that use it empty it first and read it only after
// wait_for_announcers. The queue test has a queue of its own, and the week test joins search,
// trigger and texts on one thread.
class TestAlerts : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs these slots in the order declared, and a slot with a _data partner once for
    // each row of that partner.
    void refreshes_data();
    void refreshes();
    void lead_from_entry_data();
    void lead_from_entry();
    void lead_texts_data();
    void lead_texts();
    void announcer_reads_ticks_per_name();
    void announcers_race_tick_changes();
    void announcers_post_in_the_order_started();
    void queue_takes_each_text_once_in_order();
    void week_of_sample_schedule_data();
    void week_of_sample_schedule();
};

// Each step is one refresh: "600" sees 600 s left, "none" sees no first names, "quiet 600" has Sound Alerts off.
// Each expected alert is "step:adjust:line".
void TestAlerts::refreshes_data() {
    QTest::addColumn<QString>("names");
    QTest::addColumn<bool>("announce_start");
    QTest::addColumn<bool>("announce_pre");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("alerts");
    QTest::addColumn<QString>("final_state");

    const QString gh = u"Ghost Hunt"_s;
    // Only the crossing alerts: 601 is above the default lead of 600 s, 600 reaches it (step 1),
    // and 599 finds the pre flag set. After the start alert at 1, the higher 7200 clears both
    // flags.
    QTest::newRow("worked example") << gh << true << true << QString()
        << QStringList{u"601"_s, u"600"_s, u"599"_s, u"2"_s, u"1"_s, u"7200"_s}
        << QStringList{u"1:0:Ghost Hunt will start in 10 minutes..."_s, u"4:1:Ghost Hunt has started..."_s}
        << u"none made, 7200"_s;
    // A first refresh inside the lead still makes the pre alert, and its line gives the lead of 10
    // minutes, not the 300 s left.
    QTest::newRow("started within the lead") << gh << true << true << QString()
        << QStringList{u"300"_s, u"299"_s} << QStringList{u"0:0:Ghost Hunt will start in 10 minutes..."_s}
        << u"pre made, 299"_s;
    // Names that start together share one alert; splitting them into single texts is left to the
    // announcer.
    QTest::newRow("two names, one line") << u"BA Flag, Roc"_s << true << true << QString()
        << QStringList{u"601"_s, u"600"_s} << QStringList{u"1:0:BA Flag, Roc will start in 10 minutes..."_s}
        << u"pre made, 600"_s;
    // The bound is inclusive: 91 is too early, 90 equals the lead and alerts, 89 finds the flag
    // set.
    QTest::newRow("entry 90") << gh << true << true << u"90"_s << QStringList{u"91"_s, u"90"_s, u"89"_s}
        << QStringList{u"1:0:Ghost Hunt will start in 1 minutes and 30 seconds..."_s} << u"pre made, 89"_s;
    QTest::newRow("entry with blanks") << gh << true << true << u" 61 "_s << QStringList{u"62"_s, u"61"_s}
        << QStringList{u"1:0:Ghost Hunt will start in 1 minutes and 1 seconds..."_s} << u"pre made, 61"_s;
    // The final 1209600 s (14 days) is what fresh AlertFlags hold, so neither quiet step touched
    // them.
    QTest::newRow("sound alerts off: nothing, nothing stored") << gh << true << true << QString()
        << QStringList{u"quiet 600"_s, u"quiet 1"_s} << QStringList{} << u"none made, 1209600"_s;
    // The stored 600 must survive steps 1 and 2. If the "none" step stored its 0 s, the 599 after
    // it would look like a rise to a new occurrence and repeat the pre alert.
    QTest::newRow("closed gate keeps the stored time") << gh << true << true << QString()
        << QStringList{u"600"_s, u"quiet 7200"_s, u"none"_s, u"599"_s, u"1"_s}
        << QStringList{u"0:0:Ghost Hunt will start in 10 minutes..."_s, u"4:1:Ghost Hunt has started..."_s}
        << u"both made, 1"_s;
    // The start alert is lost because the refresh at 1 was quiet. The stored time is still 600,
    // and 7200 above it opens a new occurrence, so 600 alerts a second time.
    QTest::newRow("occurrence passed while the gate was closed") << gh << true << true << QString()
        << QStringList{u"600"_s, u"quiet 1"_s, u"7200"_s, u"600"_s}
        << QStringList{u"0:0:Ghost Hunt will start in 10 minutes..."_s, u"3:0:Ghost Hunt will start in 10 minutes..."_s}
        << u"pre made, 600"_s;
    // A first refresh at 1 s meets both conditions, and the start alert must come first in the
    // list because the announcers are started in that order.
    QTest::newRow("both in one refresh, start first") << gh << true << true << QString() << QStringList{u"1"_s}
        << QStringList{u"0:1:Ghost Hunt has started..."_s, u"0:0:Ghost Hunt will start in 10 minutes..."_s}
        << u"both made, 1"_s;
    // At 1800 two things happen in one refresh: the rise from 1 clears the flags, and the new time
    // is already within 3600 s, so the pre alert follows at once. At 1799 the flag holds it back.
    QTest::newRow("lead longer than the gap") << gh << true << true << u"3600"_s
        << QStringList{u"3000"_s, u"2"_s, u"1"_s, u"1800"_s, u"1799"_s}
        << QStringList{u"0:0:Ghost Hunt will start in 60 minutes..."_s, u"2:1:Ghost Hunt has started..."_s,
                       u"3:0:Ghost Hunt will start in 60 minutes..."_s}
        << u"pre made, 1799"_s;
    // A lead of 0 turns the pre alert off although its switch is on; the start alert at 1 s is not
    // affected.
    QTest::newRow("entry 0: no pre alert") << gh << true << true << u"0"_s << QStringList{u"5"_s, u"1"_s, u"7200"_s}
        << QStringList{u"1:1:Ghost Hunt has started..."_s} << u"none made, 7200"_s;
    // The lead is capped instead of wrapping round: 153722867280 * 60 + 54 = 9223372036854 s. A
    // remaining 7200 s is far inside it, so the alert comes in the first refresh.
    QTest::newRow("entry too large: clamped, pre alert at once")
        << gh << true << true << u"99999999999999999999999999"_s << QStringList{u"7200"_s, u"7199"_s}
        << QStringList{u"0:0:Ghost Hunt will start in 153722867280 minutes and 54 seconds..."_s}
        << u"pre made, 7199"_s;
    // Only a rise in the remaining time clears the flags. The drop from 600 to 300 keeps the pre
    // flag, so the nearer event gets a start alert at step 2 but no pre alert of its own.
    QTest::newRow("earlier event ticked: remaining falls, no new alert") << gh << true << true << QString()
        << QStringList{u"600"_s, u"300"_s, u"1"_s}
        << QStringList{u"0:0:Ghost Hunt will start in 10 minutes..."_s, u"2:1:Ghost Hunt has started..."_s}
        << u"both made, 1"_s;
    // The start alert needs a refresh that sees 1 s left. Going from 2 straight to 7199 passes
    // that second by, and the occurrence gets none afterwards; the 1 at step 3 is for the next
    // occurrence.
    QTest::newRow("second with 1 s left skipped: no start alert") << gh << true << true << QString()
        << QStringList{u"3"_s, u"2"_s, u"7199"_s, u"1"_s}
        << QStringList{u"0:0:Ghost Hunt will start in 10 minutes..."_s, u"3:1:Ghost Hunt has started..."_s,
                       u"3:0:Ghost Hunt will start in 10 minutes..."_s}
        << u"both made, 1"_s;
    QTest::newRow("start only") << gh << true << false << QString() << QStringList{u"600"_s, u"1"_s}
        << QStringList{u"1:1:Ghost Hunt has started..."_s} << u"start made, 1"_s;
    // At 1 s the start switch is off, so the start flag stays unset as well: "pre made", not "both
    // made".
    QTest::newRow("pre only") << gh << false << true << QString() << QStringList{u"600"_s, u"1"_s}
        << QStringList{u"0:0:Ghost Hunt will start in 10 minutes..."_s} << u"pre made, 1"_s;
}

// Replays one row: each step is decoded into the trigger's arguments, and the flags it returns are
// the input of the next step.
void TestAlerts::refreshes() {
    QFETCH(QString, names);
    QFETCH(bool, announce_start);
    QFETCH(bool, announce_pre);
    QFETCH(QString, entry);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, alerts);
    QFETCH(QString, final_state);

    tavrel::AlertFlags flags;
    QStringList made;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        QString step = steps[i];
        const bool quiet = step.startsWith(u"quiet "_s);
        if (quiet)
            step.remove(0, 6);
        // A missing value stands for no coming event, which is not the same as an empty list of
        // names.
        const std::optional<std::string> first_names =
            step == u"none"_s ? std::nullopt : std::optional(names.toStdString());
        const tavrel::Duration remaining = first_names ? seconds(step.toLongLong()) : 0s;
        const tavrel::AlertSwitches switches{!quiet, announce_start, announce_pre, entry.toStdString()};
        const tavrel::AlertDecision decision = tavrel::decide_alerts(flags, first_names, remaining, switches);
        for (const tavrel::Alert& alert : decision.alerts) {
            // Recorded as "step:adjust:line", for example "1:0:Ghost Hunt will start in 10
            // minutes...", so the timing of an alert is compared along with its words.
            made << QString::number(i) + u':' + QString::number(alert.adjust_time) + u':' +
                        QString::fromStdString(alert.line);
            // The start line is stamped one second ahead, and only it; the announcer gets the lead either way.
            QCOMPARE(alert.adjust_time, alert.start_mode ? 1.0 : 0.0);
            QCOMPARE(alert.pre_announce_time, tavrel::pre_announce_time_from(entry.toStdString()));
        }
        // Without this hand-over each step would look like the first refresh and alerts would
        // repeat.
        flags = decision.flags;
    }
    QCOMPARE(made, alerts);
    // Packs both flags and the stored time into one string, such as "pre made, 299", so a failure
    // shows the whole state.
    const QString state = QString::fromLatin1(flags.pre_made ? (flags.start_made ? "both made" : "pre made")
                                                             : (flags.start_made ? "start made" : "none made")) +
                          u", "_s + QString::number(duration_cast<seconds>(flags.previous_remaining_time).count());
    QCOMPARE(state, final_state);
}

void TestAlerts::lead_from_entry_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<qint64>("seconds");
    // The limit is a count of whole seconds, the unit of the expected column.
    const qint64 longest = tavrel::longest_pre_announce_time.count();
    QTest::newRow("empty") << QString() << qint64(600);
    QTest::newRow("blanks only") << u"  "_s << qint64(600);
    QTest::newRow("zero") << u"0"_s << qint64(0);
    QTest::newRow("leading zeros") << u"007"_s << qint64(7);
    QTest::newRow("largest that fits") << QString::number(longest) << longest;
    // One second past the limit must give the limit itself, neither a negative lead nor the
    // default.
    QTest::newRow("one more") << QString::number(longest + 1) << longest;
    // This is 10 times 2 to the power of 64, so arithmetic that wrapped at 64 bits would arrive at
    // 0 and silently turn the pre alert off.
    QTest::newRow("beyond 64 bits") << u"184467440737095516160"_s << longest;
    // An entry that is not all digits counts as a whole as unusable and gives the default; reading
    // just the leading "1" would give 1 s.
    QTest::newRow("not digits") << u"1e3"_s << qint64(600);
}

void TestAlerts::lead_from_entry() {
    QFETCH(QString, entry);
    QFETCH(qint64, seconds);
    // The fetched variable named seconds hides the chrono type here, so the type is written with
    // its full namespace.
    QCOMPARE(duration_cast<std::chrono::seconds>(tavrel::pre_announce_time_from(entry.toStdString())).count(), seconds);
}

void TestAlerts::lead_texts_data() {
    QTest::addColumn<qint64>("lead");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("spoken");
    QTest::newRow("0") << qint64(0) << u"Ghost Hunt will start in 0 seconds..."_s
                       << u"Event: Ghost Hunt will start in 0 seconds."_s;
    QTest::newRow("1") << qint64(1) << u"Ghost Hunt will start in 1 seconds..."_s
                       << u"Event: Ghost Hunt will start in 1 seconds."_s;
    QTest::newRow("59") << qint64(59) << u"Ghost Hunt will start in 59 seconds..."_s
                        << u"Event: Ghost Hunt will start in 59 seconds."_s;
    // Exactly 60 s is the one case with the singular "minute"; 61 s already reads "1 minutes and 1
    // seconds".
    QTest::newRow("60") << qint64(60) << u"Ghost Hunt will start in 1 minute..."_s
                        << u"Event: Ghost Hunt will start in 1 minute."_s;
    QTest::newRow("61") << qint64(61) << u"Ghost Hunt will start in 1 minutes and 1 seconds..."_s
                        << u"Event: Ghost Hunt will start in 1 minutes and 1 seconds."_s;
    QTest::newRow("90") << qint64(90) << u"Ghost Hunt will start in 1 minutes and 30 seconds..."_s
                        << u"Event: Ghost Hunt will start in 1 minutes and 30 seconds."_s;
    QTest::newRow("119") << qint64(119) << u"Ghost Hunt will start in 1 minutes and 59 seconds..."_s
                         << u"Event: Ghost Hunt will start in 1 minutes and 59 seconds."_s;
    // A zero rest of seconds is left out: 120 s gives "2 minutes", not "2 minutes and 0 seconds".
    QTest::newRow("120") << qint64(120) << u"Ghost Hunt will start in 2 minutes..."_s
                         << u"Event: Ghost Hunt will start in 2 minutes."_s;
    QTest::newRow("600") << qint64(600) << u"Ghost Hunt will start in 10 minutes..."_s
                         << u"Event: Ghost Hunt will start in 10 minutes."_s;
    QTest::newRow("3600, no hours") << qint64(3600) << u"Ghost Hunt will start in 60 minutes..."_s
                                    << u"Event: Ghost Hunt will start in 60 minutes."_s;
    // Minutes run on past 59: 3661 = 61 * 60 + 1.
    QTest::newRow("3661") << qint64(3661) << u"Ghost Hunt will start in 61 minutes and 1 seconds..."_s
                          << u"Event: Ghost Hunt will start in 61 minutes and 1 seconds."_s;
}

void TestAlerts::lead_texts() {
    QFETCH(qint64, lead);
    QFETCH(QString, line);
    QFETCH(QString, spoken);
    // Both forms are checked from the same lead: the alert line ends in three dots, the spoken
    // text begins with "Event: " and ends in one.
    QCOMPARE(QString::fromStdString(tavrel::pre_alert_line("Ghost Hunt", seconds(lead))), line);
    QCOMPARE(QString::fromStdString(tavrel::announcement_text("Ghost Hunt", false, seconds(lead))), spoken);
    // The start texts do not depend on the lead.
    QCOMPARE(QString::fromStdString(tavrel::announcement_text("Ghost Hunt", true, seconds(lead))),
             u"Event: Ghost Hunt has started."_s);
    QCOMPARE(QString::fromStdString(tavrel::start_alert_line("Ghost Hunt")), u"Ghost Hunt has started..."_s);
}

// The announcer on its own thread, reading the table: names split at ", ", each tick read when its name is handled,
// names in neither column skipped, "&" and single commas inside names kept.
void TestAlerts::announcer_reads_ticks_per_name() {
    // The columns hold pointers to these ticks and the announcers read them from other threads, so
    // they must live until the announcers have ended.
    tavrel::ObservableBool flag(true), roc(true), medusa(false), anubis(true);
    const tavrel::EventColumn left{{"BA Flag", nullptr, &flag}};
    const tavrel::EventColumn right{{"Roc", nullptr, &roc}, {"Medusa", nullptr, &medusa}, {"Anubis & Isis", nullptr, &anubis}};
    // The queue is global, so texts left by an earlier test have to go before the counts below
    // mean anything.
    drain(tavrel::message_queue);

    // Each text carries its alert: the line given, and a number of its own for each announcer.
    const std::string pre_line = "BA Flag, Roc will start in 10 minutes...";
    tavrel::start_announcer("BA Flag, Roc", left, right, 600s, false, pre_line);
    QVERIFY(tavrel::wait_for_announcers(30s));
    const std::vector<tavrel::SpokenText> pre = drain_tagged(tavrel::message_queue);
    QCOMPARE(pre.size(), std::size_t(2));
    QVERIFY(pre[0].alert.number > 0);
    // The number is taken from the first text and not fixed, since announcers started earlier in
    // the process use up numbers too. Both texts must then carry the same one.
    const tavrel::AlertTag pre_alert{pre[0].alert.number, pre_line};
    QCOMPARE(pre, (std::vector<tavrel::SpokenText>{{"Event: BA Flag will start in 10 minutes.", pre_alert},
                                                   {"Event: Roc will start in 10 minutes.", pre_alert}}));

    // Roc is unticked, Medusa was never ticked and Lunar Festival is in no column, so two of the
    // five names remain.
    roc.set(false);
    const std::string start_line = "BA Flag, Roc, Medusa, Lunar Festival, Anubis & Isis has started...";
    tavrel::start_announcer("BA Flag, Roc, Medusa, Lunar Festival, Anubis & Isis", left, right, 1s, true,
                            start_line);
    QVERIFY(tavrel::wait_for_announcers(30s));
    // The next announcer started gets the next number, even though it posts for other names.
    const tavrel::AlertTag start_alert{pre_alert.number + 1, start_line};
    QCOMPARE(drain_tagged(tavrel::message_queue),
             (std::vector<tavrel::SpokenText>{{"Event: BA Flag has started.", start_alert},
                                              {"Event: Anubis & Isis has started.", start_alert}}));

    // The tick is read when the name is handled: one unticked by the time its turn comes is not posted.
    QStringList posted;
    tavrel::announce_names(
        "BA Flag, Roc",
        [&](const std::string& name) {
            if (name == "BA Flag")
                roc.set(false);
            return name == "BA Flag" ? flag.get() : roc.get();
        },
        600s, false, [&](std::string text) { posted << QString::fromStdString(text); });
    QCOMPARE(posted, QStringList{u"Event: BA Flag will start in 10 minutes."_s});
    QCOMPARE(tavrel::split_names("A, B,C, D"), (std::vector<std::string>{"A", "B,C", "D"}));
}

// Many announcers at once while another thread flips some ticks: steady ticks are always announced, steady
// unticks never, flipping ones at most once per announcer, each announcer's texts in name order.
void TestAlerts::announcers_race_tick_changes() {
    // On and Off stay fixed and so have a certain outcome; for the two flipping ticks a text may
    // or may not come.
    tavrel::ObservableBool on(true), off(false), flip1(false), flip2(true);
    const tavrel::EventColumn left{{"On", nullptr, &on}, {"Flip1", nullptr, &flip1}};
    const tavrel::EventColumn right{{"Off", nullptr, &off}, {"Flip2", nullptr, &flip2}};
    drain(tavrel::message_queue);

    std::atomic<bool> stop{false};
    // This thread is the only writer of the two flipping ticks, so reading and then setting the
    // opposite loses no change.
    std::thread flipper([&] {
        while (!stop.load()) {
            flip1.set(!flip1.get());
            flip2.set(!flip2.get());
        }
    });
    constexpr int announcers = 400;
    // Announcer i gets a lead of i seconds; the ticks keep flipping while the threads start and
    // run.
    for (int i = 0; i < announcers; ++i)
        // A lead unique to each announcer tells its texts apart.
        tavrel::start_announcer("Flip1, On, Off, Flip2", left, right, seconds(i), false, "flips");
    // The result is kept and checked only after the flipper is joined. A QVERIFY here would return
    // on failure with the thread still running, and destroying a joinable std::thread ends the
    // program.
    const bool all_ended = tavrel::wait_for_announcers(60s);
    stop = true;
    flipper.join();
    QVERIFY(all_ended);

    std::map<int, QStringList> by_announcer;
    // Captures name and lead: "Event: On will start in 42 seconds." gives "On" and 42, which is
    // also the announcer's index.
    const QRegularExpression form(u"^Event: (\\w+) will start in (\\d+) seconds\\.$"_s);
    for (const QString& text : drain(tavrel::message_queue)) {
        if (text.contains(u"minute"_s))
            continue; // leads of a minute and more are read below by their name only
        const auto match = form.match(text);
        QVERIFY2(match.hasMatch(), qPrintable(text));
        by_announcer[match.captured(2).toInt()] << match.captured(1);
    }
    // Leads 0 to 59 are the ones worded in seconds alone, so these 60 announcers can be told apart
    // by the number in their texts.
    for (int i = 0; i < 60; ++i) {
        const QStringList& names = by_announcer[i];
        QVERIFY2(names.contains(u"On"_s), qPrintable(names.join(u',')));
        QVERIFY(!names.contains(u"Off"_s));
        // The full name order is cut down to the names that were posted. Equality then proves the
        // order and also that no name came twice: for On, On the list would be just On.
        QStringList order{u"Flip1"_s, u"On"_s, u"Flip2"_s};
        order.erase(std::remove_if(order.begin(), order.end(), [&](const QString& n) { return !names.contains(n); }),
                    order.end());
        QCOMPARE(names, order);
    }
}

// Announcers started one right after the other (as the start and pre alerts of one refresh are) post their texts
// in the order they were started, whatever order their threads happen to run in.
void TestAlerts::announcers_post_in_the_order_started() {
    // One ticked name means one text per announcer, so the position in the queue shows directly
    // which announcer posted it.
    tavrel::ObservableBool on(true);
    const tavrel::EventColumn left{{"On", nullptr, &on}};
    drain(tavrel::message_queue);
    constexpr int announcers = 400;
    QStringList expected;
    for (int i = 0; i < announcers; ++i) {
        // Even numbers are start alerts, odd ones pre alerts. The start texts are all alike, which
        // is why each announcer also gets a line with its own number.
        tavrel::start_announcer("On", left, {}, seconds(i), i % 2 == 0, "alert " + std::to_string(i));
        expected << QString::fromStdString(tavrel::announcement_text("On", i % 2 == 0, seconds(i)));
    }
    QVERIFY(tavrel::wait_for_announcers(60s));
    const std::vector<tavrel::SpokenText> posted = drain_tagged(tavrel::message_queue);
    QStringList texts;
    for (const tavrel::SpokenText& text : posted)
        texts << QString::fromStdString(text.text);
    // This also fixes the number of texts, so the indexing of posted below stays in range.
    QCOMPARE(texts, expected);
    // The alerts are numbered in the order their announcers were started, each text with its own alert's line.
    for (int i = 0; i < announcers; ++i) {
        QCOMPARE(posted[i].alert.line, "alert " + std::to_string(i));
        // Consecutive numbers show that the count is taken in the order of the start calls, not
        // when a thread gets to run.
        QCOMPARE(posted[i].alert.number, posted[0].alert.number + i);
    }
}

// One taker, several posters: every text is taken exactly once, each poster's texts in posting order; a bounded
// take on an empty queue returns nothing.
void TestAlerts::queue_takes_each_text_once_in_order() {
    // A queue of its own keeps the announcers' texts out of the count.
    tavrel::MessageQueue queue;
    QVERIFY(!queue.take_for(10ms));
    constexpr int posters = 4, per_poster = 5000;
    std::vector<std::thread> threads;
    // The queue is captured by reference because it is shared; p is copied because the loop goes
    // on changing it while the thread runs.
    for (int p = 0; p < posters; ++p)
        threads.emplace_back([&queue, p] {
            for (int i = 0; i < per_poster; ++i)
                queue.put(std::to_string(p) + ":" + std::to_string(i));
        });
    // next[p] is the number expected from poster p. Posters may mix freely in the queue, but
    // within each the numbers must run 0, 1, 2 and so on.
    std::vector<int> next(posters, 0);
    // The taking starts while the posters are still at work and ends after exactly 4 * 5000 =
    // 20000 texts.
    for (int taken = 0; taken < posters * per_poster; ++taken) {
        const QStringList parts = QString::fromStdString(queue.take().text).split(u':');
        const int p = parts[0].toInt();
        QCOMPARE(parts[1].toInt(), next[p]);
        ++next[p];
    }
    for (std::thread& thread : threads)
        thread.join();
    // Nothing may remain once all posters have ended; with the running numbers above, this rules
    // out duplicates.
    QVERIFY(!queue.take_for(0ms));
}

void TestAlerts::week_of_sample_schedule_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("ticked");
    const QStringList ticked{u"Ghost Hunt"_s, u"BA Flag"_s, u"Roc"_s, u"Medusa"_s, u"Daily Reset"_s, u"Capture the Flag"_s};
    QTest::newRow("default lead") << QString() << ticked;
    QTest::newRow("90 s") << u"90"_s << ticked;
    // When a gap is shorter than 7200 s, the pre alert must come right after the previous start.
    QTest::newRow("2 hours, longer than some gaps") << u"7200"_s << ticked;
    // The lead equals the second at which the start alert is made, so both alerts fall into one
    // refresh.
    QTest::newRow("1 s") << u"1"_s << ticked;
}

// The real search, trigger and announcement texts, second by second through a week: every occurrence of a
// ticked event gets exactly one pre text and one start text; none doubled, none missing, none for an unticked one.
void TestAlerts::week_of_sample_schedule() {
    QFETCH(QString, entry);
    QFETCH(QStringList, ticked);

    // The sample is looked up relative to the test and not the working directory.
    QFile file(QFINDTESTDATA("../../samples/events.json"));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.errorString()));
    const QByteArray body = file.readAll();
    const auto schedule = tavrel::parse_schedule(body.toStdString());
    std::vector<std::string> selection;
    for (const QString& name : ticked)
        selection.push_back(name.toStdString());

    // Events occur on whole minutes, so a week starting 7 s past the minute has none exactly at
    // begin or end.
    const tavrel::Instant begin = utc(sys_days{2024y / June / 17d}, 8h + 3min + 7s);
    const tavrel::Instant end = begin + days{7};

    // The occurrences in (begin, end], worked out from the document itself: weekday and time in UTC+3.
    std::set<std::pair<tavrel::Instant, std::string>> expected;
    // The document is parsed a second time, apart from parse_schedule, so that a mistake in the
    // schedule code cannot also shape the expected set.
    const auto document = nlohmann::json::parse(body.toStdString());
    // The order matches c_encoding(), in which Sunday is 0.
    const char* weekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    // Instants are in UTC but the times belong to server days: 01:00 at UTC+3 is 22:00 of the day
    // before. The extra day on each side allows for that, and the range check below trims it.
    for (sys_days day = floor<days>(begin) - days{1}; day <= floor<days>(end) + days{1}; day += days{1}) {
        for (const std::string& name : selection) {
            const auto times = document.at(name).find(weekdays[weekday{day}.c_encoding()]);
            if (times == document.at(name).end())
                continue;
            for (const auto& time : *times) {
                const std::string hm = time.get<std::string>();
                const tavrel::Instant at =
                    server(day, hours(std::stoi(hm.substr(0, 2))) + minutes(std::stoi(hm.substr(3, 2))));
                if (at > begin && at <= end)
                    expected.insert({at, name});
            }
        }
    }
    // Guards against an empty comparison: with no occurrences and no texts, the final counts would
    // agree at 0.
    QVERIFY(expected.size() > 50);

    const tavrel::AlertSwitches switches{true, true, true, entry.toStdString()};
    const tavrel::Duration lead = tavrel::pre_announce_time_from(switches.seconds_entry);
    // One set of flags lives through the whole week, as it would over a long run of refreshes.
    tavrel::AlertFlags flags;
    // (occurrence, name) -> texts posted for it, and when each pre text came.
    std::map<std::pair<tavrel::Instant, std::string>, QStringList> spoken;
    // Steps of exactly 1 s matter, because a start alert needs the refresh that sees 1 s left; a
    // longer step would jump over some.
    for (tavrel::Instant now = begin; now < end; now += 1s) {
        const auto next = tavrel::find_next_events(*schedule, selection, now, 0s);
        const tavrel::AlertDecision decision = tavrel::decide_alerts(
            flags, next ? std::optional(next->first_names) : std::nullopt, next ? next->first_remaining : 0s, switches);
        flags = decision.flags;
        for (const tavrel::Alert& alert : decision.alerts) {
            // The refresh time plus the time left gives the occurrence, so a pre and a start text
            // made at different moments land under the same key.
            const tavrel::Instant at = now + next->first_remaining;
            if (alert.start_mode)
                QCOMPARE(next->first_remaining, tavrel::Duration(1s));
            else
                QVERIFY(next->first_remaining <= lead);
            // Each name passes the tick check because the search was already limited to the
            // selection.
            tavrel::announce_names(next->first_names, [](const std::string&) { return true; }, alert.pre_announce_time,
                                   alert.start_mode, [&](std::string text) {
                                       // The name lies between the 7 characters of "Event: " and
                                       // the verb: for "Event: Medusa will start" the verb is
                                       // found at 13, leaving 6 characters.
                                       const std::string name = text.substr(7, text.find(alert.start_mode ? " has" : " will") - 7);
                                       spoken[{at, name}] << QString::fromStdString(text);
                                   });
        }
    }

    const QString pre_tail = QString::fromStdString(tavrel::announcement_text("", false, lead)).mid(8);
    int checked = 0;
    for (const auto& [occurrence, texts] : spoken) {
        // Near the end of the week the pre alert of a later occurrence can come while its start
        // lies beyond the last refresh, so the pair would be incomplete.
        if (occurrence.first > end)
            continue; // a pre alert for an occurrence after the week
        const QString name = QString::fromStdString(occurrence.second);
        QVERIFY2(expected.count(occurrence), qPrintable(name + u" announced for an instant it does not occur at"_s));
        // With a lead of 1 s both come in one refresh, the start text first; otherwise the pre text first.
        QStringList sorted = texts;
        // In sorted order "has started" precedes "will start", whichever was posted first.
        sorted.sort();
        QCOMPARE(sorted, (QStringList{u"Event: "_s + name + u" has started."_s,
                                      u"Event: "_s + name + u" "_s + pre_tail}));
        ++checked;
    }
    // The loop checked distinct pairs, each a member of expected; the same size therefore means
    // every expected occurrence was announced.
    QCOMPARE(checked, int(expected.size()));
}

// Supplies a main() that needs no display. The .moc file is included below it because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestAlerts)
#include "test_alerts.moc"
