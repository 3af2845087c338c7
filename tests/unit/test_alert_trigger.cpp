// The alert trigger's decisions: sequences of refreshes (which alerts, when, with what stamp and lead, and the
// flags left behind), and a week of the sample schedule driven second by second.
#include "core/alerts.h"
#include "core/event.h"
#include "core/schedule.h"
#include "support/test_support.h"

#include <QtTest>

#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <set>

using namespace std::chrono;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

using tavrel::test::server;
using tavrel::test::utc;

} // namespace

// Drives tavrel::decide_alerts through fixed sequences of remaining times and through a simulated
// week, without waiting on a real clock. In both tests the AlertFlags returned by one call go into
// the next, so the order of the calls matters and a skipped hand-over would change every later
// decision. The table test compares the alerts made and the flags left at the end. The week test
// works out the occurrences separately from the JSON text and requires the alerts, turned into
// texts by announce_names, to match them one for one.
class TestAlertTrigger : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs a test with its rows by the _data suffix, so the two names must change
    // together.
    void refreshes_data();
    void refreshes();
    void week_of_sample_schedule_data();
    void week_of_sample_schedule();
};

// Each step is one refresh: "600" sees 600 s left, "none" sees no first names, "quiet 600" has Sound Alerts off.
// Each expected alert is "step:adjust:line".
void TestAlertTrigger::refreshes_data() {
    QTest::addColumn<QString>("names");
    QTest::addColumn<bool>("announce_start");
    QTest::addColumn<bool>("announce_pre");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("alerts");
    QTest::addColumn<QString>("final_state");

    const QString gh = u"Ghost Hunt"_s;
    // The empty entry gives a lead of 600 s: 601 is still outside it, 600 makes the pre alert at
    // step 1, and 1 makes the start alert at step 4. The rise from 1 to 7200 means another
    // occurrence is now next, which clears both flags.
    QTest::newRow("worked example") << gh << true << true << QString()
        << QStringList{u"601"_s, u"600"_s, u"599"_s, u"2"_s, u"1"_s, u"7200"_s}
        << QStringList{u"1:0:Ghost Hunt will start in 10 minutes..."_s, u"4:1:Ghost Hunt has started..."_s}
        << u"none made, 7200"_s;
    // The text names the configured lead, 10 minutes, although only 300 s are left.
    QTest::newRow("started within the lead") << gh << true << true << QString()
        << QStringList{u"300"_s, u"299"_s} << QStringList{u"0:0:Ghost Hunt will start in 10 minutes..."_s}
        << u"pre made, 299"_s;
    QTest::newRow("two names, one line") << u"BA Flag, Roc"_s << true << true << QString()
        << QStringList{u"601"_s, u"600"_s} << QStringList{u"1:0:BA Flag, Roc will start in 10 minutes..."_s}
        << u"pre made, 600"_s;
    QTest::newRow("entry 90") << gh << true << true << u"90"_s << QStringList{u"91"_s, u"90"_s, u"89"_s}
        << QStringList{u"1:0:Ghost Hunt will start in 1 minutes and 30 seconds..."_s} << u"pre made, 89"_s;
    QTest::newRow("entry with blanks") << gh << true << true << u" 61 "_s << QStringList{u"62"_s, u"61"_s}
        << QStringList{u"1:0:Ghost Hunt will start in 1 minutes and 1 seconds..."_s} << u"pre made, 61"_s;
    // 1209600 s is 14 days, the stored time of fresh AlertFlags; seeing it at the end proves that
    // the quiet refreshes wrote nothing.
    QTest::newRow("sound alerts off: nothing, nothing stored") << gh << true << true << QString()
        << QStringList{u"quiet 600"_s, u"quiet 1"_s} << QStringList{} << u"none made, 1209600"_s;
    // Had the quiet step stored 7200, or the "none" step its 0 s, the following 599 would be
    // judged against the wrong time. Against the kept 600 it is a fall, so no second pre alert
    // comes.
    QTest::newRow("closed gate keeps the stored time") << gh << true << true << QString()
        << QStringList{u"600"_s, u"quiet 7200"_s, u"none"_s, u"599"_s, u"1"_s}
        << QStringList{u"0:0:Ghost Hunt will start in 10 minutes..."_s, u"4:1:Ghost Hunt has started..."_s}
        << u"both made, 1"_s;
    // The quiet 1 is not stored, but 7200 is still above the kept 600, so the flags are cleared
    // and the next 600 may alert again.
    QTest::newRow("occurrence passed while the gate was closed") << gh << true << true << QString()
        << QStringList{u"600"_s, u"quiet 1"_s, u"7200"_s, u"600"_s}
        << QStringList{u"0:0:Ghost Hunt will start in 10 minutes..."_s, u"3:0:Ghost Hunt will start in 10 minutes..."_s}
        << u"pre made, 600"_s;
    QTest::newRow("both in one refresh, start first") << gh << true << true << QString() << QStringList{u"1"_s}
        << QStringList{u"0:1:Ghost Hunt has started..."_s, u"0:0:Ghost Hunt will start in 10 minutes..."_s}
        << u"both made, 1"_s;
    // After the start alert at 1, the next occurrence is already within the lead: 1800 is above 1,
    // which clears the flags, and below 3600, so its pre alert comes in that same refresh.
    QTest::newRow("lead longer than the gap") << gh << true << true << u"3600"_s
        << QStringList{u"3000"_s, u"2"_s, u"1"_s, u"1800"_s, u"1799"_s}
        << QStringList{u"0:0:Ghost Hunt will start in 60 minutes..."_s, u"2:1:Ghost Hunt has started..."_s,
                       u"3:0:Ghost Hunt will start in 60 minutes..."_s}
        << u"pre made, 1799"_s;
    QTest::newRow("entry 0: no pre alert") << gh << true << true << u"0"_s << QStringList{u"5"_s, u"1"_s, u"7200"_s}
        << QStringList{u"1:1:Ghost Hunt has started..."_s} << u"none made, 7200"_s;
    // 153722867280 minutes and 54 seconds are 9223372036854 s, the clamped lead. Any remaining
    // time in these steps lies below it, hence the alert at step 0.
    QTest::newRow("entry too large: clamped, pre alert at once")
        << gh << true << true << u"99999999999999999999999999"_s << QStringList{u"7200"_s, u"7199"_s}
        << QStringList{u"0:0:Ghost Hunt will start in 153722867280 minutes and 54 seconds..."_s}
        << u"pre made, 7199"_s;
    QTest::newRow("earlier event ticked: remaining falls, no new alert") << gh << true << true << QString()
        << QStringList{u"600"_s, u"300"_s, u"1"_s}
        << QStringList{u"0:0:Ghost Hunt will start in 10 minutes..."_s, u"2:1:Ghost Hunt has started..."_s}
        << u"both made, 1"_s;
    // The rise from 2 to 7199 clears the flags without a start alert for the missed occurrence.
    // The later 1 belongs to the next one and makes both its alerts at step 3.
    QTest::newRow("second with 1 s left skipped: no start alert") << gh << true << true << QString()
        << QStringList{u"3"_s, u"2"_s, u"7199"_s, u"1"_s}
        << QStringList{u"0:0:Ghost Hunt will start in 10 minutes..."_s, u"3:1:Ghost Hunt has started..."_s,
                       u"3:0:Ghost Hunt will start in 10 minutes..."_s}
        << u"both made, 1"_s;
    // With one switch off its flag stays unset, so the final state is "start made" and not "both
    // made".
    QTest::newRow("start only") << gh << true << false << QString() << QStringList{u"600"_s, u"1"_s}
        << QStringList{u"1:1:Ghost Hunt has started..."_s} << u"start made, 1"_s;
    QTest::newRow("pre only") << gh << false << true << QString() << QStringList{u"600"_s, u"1"_s}
        << QStringList{u"0:0:Ghost Hunt will start in 10 minutes..."_s} << u"pre made, 1"_s;
}

void TestAlertTrigger::refreshes() {
    QFETCH(QString, names);
    QFETCH(bool, announce_start);
    QFETCH(bool, announce_pre);
    QFETCH(QString, entry);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, alerts);
    QFETCH(QString, final_state);

    // Fresh flags for each row, carried from step to step below.
    tavrel::AlertFlags flags;
    QStringList made;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        QString step = steps[i];
        // The prefix is cut off (6 characters with its blank), so the rest reads like any other
        // step.
        const bool quiet = step.startsWith(u"quiet "_s);
        if (quiet)
            step.remove(0, 6);
        const std::optional<std::string> first_names =
            step == u"none"_s ? std::nullopt : std::optional(names.toStdString());
        // Without first names there is no time to count down; 0 s is passed, and the trigger must
        // not store it.
        const tavrel::Duration remaining = first_names ? seconds(step.toLongLong()) : 0s;
        const tavrel::AlertSwitches switches{!quiet, announce_start, announce_pre, entry.toStdString()};
        const tavrel::AlertDecision decision = tavrel::decide_alerts(flags, first_names, remaining, switches);
        for (const tavrel::Alert& alert : decision.alerts) {
            // The step index is part of the entry, so an alert that comes one refresh early or
            // late fails. QString::number prints 1.0 as "1", as in "4:1:Ghost Hunt has
            // started...".
            made << QString::number(i) + u':' + QString::number(alert.adjust_time) + u':' +
                        QString::fromStdString(alert.line);
            // The start line is stamped one second ahead, and only it; the announcer gets the lead either way.
            QCOMPARE(alert.adjust_time, alert.start_mode ? 1.0 : 0.0);
            QCOMPARE(alert.pre_announce_time, tavrel::pre_announce_time_from(entry.toStdString()));
        }
        flags = decision.flags;
    }
    // Comparing the whole lists after the last step also catches extra alerts and a wrong order
    // within one refresh.
    QCOMPARE(made, alerts);
    const QString state = QString::fromLatin1(flags.pre_made ? (flags.start_made ? "both made" : "pre made")
                                                             : (flags.start_made ? "start made" : "none made")) +
                          u", "_s + QString::number(duration_cast<seconds>(flags.previous_remaining_time).count());
    QCOMPARE(state, final_state);
}

void TestAlertTrigger::week_of_sample_schedule_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("ticked");
    const QStringList ticked{u"Ghost Hunt"_s, u"BA Flag"_s, u"Roc"_s, u"Medusa"_s, u"Daily Reset"_s, u"Capture the Flag"_s};
    QTest::newRow("default lead") << QString() << ticked;
    QTest::newRow("90 s") << u"90"_s << ticked;
    // Here a pre alert can fall due as soon as the previous occurrence has started.
    QTest::newRow("2 hours, longer than some gaps") << u"7200"_s << ticked;
    QTest::newRow("1 s") << u"1"_s << ticked;
}

// The real search, trigger and announcement texts, second by second through a week: every occurrence of a
// ticked event gets exactly one pre text and one start text; none doubled, none missing, none for an unticked one.
void TestAlertTrigger::week_of_sample_schedule() {
    QFETCH(QString, entry);
    QFETCH(QStringList, ticked);

    QFile file(QFINDTESTDATA("../../samples/events.json"));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.errorString()));
    const QByteArray body = file.readAll();
    const auto schedule = tavrel::parse_schedule(body.toStdString());
    std::vector<std::string> selection;
    for (const QString& name : ticked)
        selection.push_back(name.toStdString());

    // The odd 7 seconds keep both ends of the week off the whole minutes at which events occur, so
    // no occurrence falls exactly on a boundary.
    const tavrel::Instant begin = utc(sys_days{2024y / June / 17d}, 8h + 3min + 7s);
    const tavrel::Instant end = begin + days{7};

    // The occurrences in (begin, end], worked out from the document itself: weekday and time in UTC+3.
    std::set<std::pair<tavrel::Instant, std::string>> expected;
    const auto document = nlohmann::json::parse(body.toStdString());
    const char* weekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    // Server days are shifted against UTC days, so the loop runs one day over at both ends; the
    // check on begin and end below drops the surplus.
    for (sys_days day = floor<days>(begin) - days{1}; day <= floor<days>(end) + days{1}; day += days{1}) {
        for (const std::string& name : selection) {
            // An event without an entry for this weekday is skipped, while a ticked name absent
            // from the document makes at() throw.
            const auto times = document.at(name).find(weekdays[weekday{day}.c_encoding()]);
            if (times == document.at(name).end())
                continue;
            for (const auto& time : *times) {
                // Times are two-digit "HH:MM", so "14:30" gives 14 from position 0 and 30 from
                // position 3.
                const std::string hm = time.get<std::string>();
                const tavrel::Instant at =
                    server(day, hours(std::stoi(hm.substr(0, 2))) + minutes(std::stoi(hm.substr(3, 2))));
                if (at > begin && at <= end)
                    expected.insert({at, name});
            }
        }
    }
    // Without this floor, a sample with no occurrences would pass with nothing compared.
    QVERIFY(expected.size() > 50);

    const tavrel::AlertSwitches switches{true, true, true, entry.toStdString()};
    const tavrel::Duration lead = tavrel::pre_announce_time_from(switches.seconds_entry);
    tavrel::AlertFlags flags;
    // (occurrence, name) -> texts posted for it, and when each pre text came.
    std::map<std::pair<tavrel::Instant, std::string>, QStringList> spoken;
    // The last refresh is at end - 1 s, which sees 1 s left for an occurrence at end; that is why
    // the expected range includes end.
    for (tavrel::Instant now = begin; now < end; now += 1s) {
        const auto next = tavrel::find_next_events(*schedule, selection, now, 0s);
        const tavrel::AlertDecision decision = tavrel::decide_alerts(
            flags, next ? std::optional(next->first_names) : std::nullopt, next ? next->first_remaining : 0s, switches);
        flags = decision.flags;
        for (const tavrel::Alert& alert : decision.alerts) {
            // Reading next here relies on the trigger making no alerts when it gets no first
            // names.
            const tavrel::Instant at = now + next->first_remaining;
            if (alert.start_mode)
                QCOMPARE(next->first_remaining, tavrel::Duration(1s));
            else
                QVERIFY(next->first_remaining <= lead);
            tavrel::announce_names(next->first_names, [](const std::string&) { return true; }, alert.pre_announce_time,
                                   alert.start_mode, [&](std::string text) {
                                       // "Event: " is 7 characters long. In "Event: Roc has
                                       // started." the word " has" is found at 10, so 3 characters
                                       // are taken: "Roc".
                                       const std::string name = text.substr(7, text.find(alert.start_mode ? " has" : " will") - 7);
                                       spoken[{at, name}] << QString::fromStdString(text);
                                   });
        }
    }

    const QString pre_tail = QString::fromStdString(tavrel::announcement_text("", false, lead)).mid(8);
    int checked = 0;
    for (const auto& [occurrence, texts] : spoken) {
        if (occurrence.first > end)
            continue; // a pre alert for an occurrence after the week
        const QString name = QString::fromStdString(occurrence.second);
        QVERIFY2(expected.count(occurrence), qPrintable(name + u" announced for an instant it does not occur at"_s));
        // With a lead of 1 s both come in one refresh, the start text first; otherwise the pre text first.
        QStringList sorted = texts;
        // Sorting puts "has" before "will", which makes one expected list fit either order of
        // arrival.
        sorted.sort();
        QCOMPARE(sorted, (QStringList{u"Event: "_s + name + u" has started."_s,
                                      u"Event: "_s + name + u" "_s + pre_tail}));
        ++checked;
    }
    // Each checked pair is distinct and was found in expected, so equal counts mean that no
    // occurrence was left out.
    QCOMPARE(checked, int(expected.size()));
}

QTEST_GUILESS_MAIN(TestAlertTrigger)
#include "test_alert_trigger.moc"
