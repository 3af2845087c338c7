// A week of spoken alerts through the real Events-tab refresh: the sample timetable, a stepped clock moved one
// second at a time, the Events and Settings tabs as the program builds them (not shown), the real announcer
// threads, message queue and speech worker with a speech host that only records. Every occurrence of a ticked event
// must be announced exactly once before and once at its start, in the right order, with matching activity lines.
#include "core/activity_log.h"
#include "core/alerts.h"
#include "core/announcers.h"
#include "core/clock.h"
#include "core/event.h"
#include "core/global_vars.h"
#include "core/message_queue.h"
#include "core/schedule.h"
#include "gui/events_tab.h"
#include "gui/settings_tab.h"
#include "platform/speech_worker.h"
#include "support/fake_facilities.h"
#include "support/fake_speech_host.h"
#include "support/shared_state.h"
#include "support/test_support.h"

#include <nlohmann/json.hpp>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

using namespace std::chrono;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using namespace tavrel;

namespace {

using tavrel::test::fake_now;
using tavrel::test::read_fake_now;
using tavrel::test::server;

// The events ticked for the week: "Fence Trade" at 21:00 and "Ghost Hunt" at 21:15 every day, "BA Job" and
// "Roc" together at 18:00, "Capture the Flag" and "Medusa" together at 23:00, "Daily Reset" an hour later.
// Unticked "Fortress War" and "BA Guild" share 21:00 with "Fence Trade" on some days and must not be named.
const QStringList ticked_events{u"Ghost Hunt"_s,       u"BA Job"_s, u"Fence Trade"_s, u"Capture the Flag"_s,
                                u"Roc"_s,              u"Medusa"_s, u"Daily Reset"_s};

// Monday 17 June 2024, 11:03:07 on the server clock; the week runs to the same second a week later.
const Instant week_begin = server(sys_days{2024y / June / 17d}, 11h + 3min + 7s);
const Instant week_end = week_begin + days{7};
const Instant never = week_end + days{1}; // for an event never unticked
constexpr seconds local_offset{1h}; // Africa/Lagos

QString local_stamp(Instant at) {
    const auto of_day = duration_cast<seconds>((at + local_offset).time_since_epoch()) % days{1};
    return u"["_s + QString::fromStdString(clock_text(of_day)) + u"] "_s;
}

// One alert the week must bring: the reading of the clock that makes it, its activity line and its texts.
struct ExpectedAlert {
    Instant reading;
    bool start_mode = false;
    QString line;
    QStringList texts;
};

struct Expectation {
    std::vector<ExpectedAlert> alerts;
    int occurrences = 0; // (instant, event) pairs that get their start alert within the week
    std::vector<Instant> instants; // of the ticked events, also those unticked later
};

// The alerts worked out from the timetable alone. An occurrence is announced at its start by the refresh that
// sees 1 s left. Its pre alert comes with the refresh that first sees it within the lead, but no earlier than the
// refresh at which the previous announced instant begins (only then does it become the first upcoming one), nor
// before the week begins. An event unticked at `untick_at` counts from that reading on as never ticked.
Expectation expected_alerts(const nlohmann::ordered_json& timetable, seconds lead, const QString& lead_words,
                            const QString& unticked, Instant untick_at) {
    static const char* const weekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday",
                                           "Saturday"};
    const auto ticked_at = [&](const QString& name, Instant reading) {
        return ticked_events.contains(name) && !(name == unticked && reading >= untick_at);
    };
    // Each instant with its events in timetable order, from two days before the week to two days after it.
    std::map<Instant, QStringList> instants;
    for (sys_days day = floor<days>(week_begin) - days{2}; day <= floor<days>(week_end) + days{2}; day += days{1}) {
        const char* day_name = weekdays[weekday{day}.c_encoding()];
        for (const auto& [name, by_weekday] : timetable.items()) {
            const auto times = by_weekday.find(day_name);
            if (times == by_weekday.end())
                continue;
            for (const auto& time : *times) {
                const std::string hm = time.get<std::string>();
                const Instant at = server(day, hours(std::stoi(hm.substr(0, 2))) + minutes(std::stoi(hm.substr(3, 2))));
                instants[at] << QString::fromStdString(name);
            }
        }
    }
    const auto names_at = [&](const QStringList& names, Instant reading) {
        QStringList kept;
        for (const QString& name : names)
            if (ticked_at(name, reading))
                kept << name;
        return kept;
    };
    const auto in_week = [](Instant reading) { return reading >= week_begin && reading < week_end; };

    Expectation expected;
    std::optional<Instant> previous;
    for (const auto& [at, all_names] : instants) {
        if (std::any_of(all_names.begin(), all_names.end(), [](const QString& n) { return ticked_events.contains(n); }))
            expected.instants.push_back(at);
        // An instant none of whose events is still ticked when it begins is not an instant of the selection.
        if (names_at(all_names, at - 1s).isEmpty())
            continue;
        if (lead > 0s && previous) {
            const Instant reading = std::max({at - lead, *previous, week_begin});
            const QStringList names = names_at(all_names, reading);
            if (in_week(reading) && reading < at && !names.isEmpty()) {
                ExpectedAlert alert{reading, false, local_stamp(reading) + names.join(u", "_s) + u" will start in "_s +
                                                        lead_words + u"..."_s, {}};
                for (const QString& name : names)
                    alert.texts << u"Event: "_s + name + u" will start in "_s + lead_words + u"."_s;
                expected.alerts.push_back(alert);
            }
        }
        if (in_week(at - 1s)) {
            const QStringList names = names_at(all_names, at - 1s);
            ExpectedAlert alert{at - 1s, true, local_stamp(at) + names.join(u", "_s) + u" has started..."_s, {}};
            for (const QString& name : names)
                alert.texts << u"Event: "_s + name + u" has started."_s;
            expected.alerts.push_back(alert);
            expected.occurrences += int(names.size());
        }
        previous = at;
    }
    // In the order of the readings; within one refresh the start alert comes before the pre alert.
    std::stable_sort(expected.alerts.begin(), expected.alerts.end(), [](const auto& a, const auto& b) {
        return a.reading != b.reading ? a.reading < b.reading : a.start_mode && !b.start_mode;
    });
    return expected;
}

} // namespace

class TestAlertWeek final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // Each runs as a test of its own (tests/CMakeLists.txt), so that the long week, every second, runs beside
    // the others.
    void every_second_data();
    void every_second() { week(true); }
    void stepped_data();
    void stepped() { week(false); }

private:
    static void add_columns();
    void week(bool every_second);

    QCheckBox* check_box(const char* name) const { return root_->findChild<QCheckBox*>(QString::fromLatin1(name)); }
    QCheckBox* event_box(const QString& event) const {
        return root_->findChild<QCheckBox*>(u"checkbutton "_s + event);
    }

    tavrel::test::LocalZone zone_{"Africa/Lagos"}; // UTC+1 all year; the previous zone comes back at the end
    test::FakePlatform platform_;
    RootWindow* root_ = nullptr;
    EventFrame events_;
    SettingsFrame settings_;
    std::unique_ptr<test::SharedStateGuard> shared_;
    QStringList log_lines_;
};

void TestAlertWeek::init() {
    shared_ = std::make_unique<test::SharedStateGuard>();
    QFile file(QFINDTESTDATA("../../samples/events.json"));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.errorString()));
    EventsTZ::event_schedule_cache = parse_schedule(file.readAll().toStdString());
    Globals::server_time_delay = 0;
    EventsTZ::valid_events = {};
    // The trigger's memory as at program start.
    Globals::announcement_start_made = false;
    Globals::announcement_pre_made = false;
    Globals::previous_remaining_time = days{14};
    fake_now = week_begin;
    clock::set_source(&read_fake_now);
    platform_.speech.publish_voices({u"English (America)+Alex"_s});

    // As start-up builds them: pages, activity log, Events tab, Settings tab, then the selection observer.
    root_ = new RootWindow;
    const TabFrames pages = create_tab_frames(root_);
    Globals::activity_log = create_activity_log(root_);
    events_ = build_event_frame(pages, 0, {});
    settings_ = create_settings_frame(platform_.record(), root_, pages, 1);
    connect_selection(events_.event_data_left, events_.event_data_right);
    log_lines_.clear();
    connect(Globals::activity_log, &ActivityLog::line_added, this,
            [this](const QString& line, const QString&) { log_lines_ << line; });
}

void TestAlertWeek::cleanup() {
    // First: announcers read the tick states of the window about to be deleted.
    shared_.reset();
    delete root_;
    root_ = nullptr;
}

void TestAlertWeek::add_columns() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("lead_words");
    QTest::addColumn<QString>("unticked");
    QTest::addColumn<Instant>("untick_at");
    QTest::addColumn<int>("occurrences");
}

// One row every second of the week.
void TestAlertWeek::every_second_data() {
    add_columns();
    QTest::newRow("empty entry: 600 s") << QString() << u"10 minutes"_s << QString() << never << 95;
}

// These jump the quiet stretches to keep the test quick.
void TestAlertWeek::stepped_data() {
    add_columns();
    const sys_days wednesday{2024y / June / 19d};
    // Medusa is unticked at 22:59:10 on Wednesday (server clock), after the pre alert for "Capture the Flag,
    // Medusa" at 23:00 and before its start alert; its three later occurrences go unannounced.
    QTest::newRow("90 s, Medusa unticked between pre and start alert")
        << u"90"_s << u"1 minutes and 30 seconds"_s << u"Medusa"_s << server(wednesday, 22h + 59min + 10s)
        << 92;
    // Unticked at 13:07:31 on Wednesday, an hour after a Medusa occurrence and ten hours before the next.
    QTest::newRow("7200 s, longer than some gaps; Medusa unticked Wednesday afternoon")
        << u"7200"_s << u"120 minutes"_s << u"Medusa"_s << server(wednesday, 13h + 7min + 31s) << 92;
    QTest::newRow("1 s: both alerts in one refresh") << u"1"_s << u"1 seconds"_s << QString() << never << 95;
    QTest::newRow("0: no pre alert") << u"0"_s << QString() << QString() << never << 95;
}

void TestAlertWeek::week(bool every_second) {
    QFETCH(QString, entry);
    QFETCH(QString, lead_words);
    QFETCH(QString, unticked);
    QFETCH(Instant, untick_at);
    QFETCH(int, occurrences);

    // The user's clicks: the events, then "Sound Alerts", which enables the two announcements, then the lead.
    for (const QString& event : ticked_events)
        event_box(event)->click();
    check_box("checkbutton_soundalert")->click();
    check_box("checkbutton_announce_start")->click();
    check_box("checkbutton_announce_pre")->click();
    QVERIFY(settings_.bool_soundalert->get() && settings_.bool_announce_start->get() &&
            settings_.bool_announce_pre->get());
    settings_.entry_announce_pre->clear();
    QTest::keyClicks(settings_.entry_announce_pre, entry);
    QCOMPARE(settings_.entry_announce_pre->text(), entry);
    QCOMPARE(EventsTZ::valid_events.size(), std::size_t(ticked_events.size()));
    log_lines_.clear();

    QFile file(QFINDTESTDATA("../../samples/events.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const auto timetable = nlohmann::ordered_json::parse(file.readAll().toStdString());
    const seconds lead{entry.isEmpty() ? 600 : entry.toLongLong()};
    const Expectation expected = expected_alerts(timetable, lead, lead_words, unticked, untick_at);

    // The speech worker on the interface thread, as the program runs it, with a host that only records. It
    // speaks whenever the event loop runs; the readings below run none, so the texts wait in the queue.
    auto journal = std::make_shared<test::HostJournal>();
    journal->engines[u"recorder"_s].voices = {u"English (America)+Alex"_s};
    SpeechWorker speech({test::fake_engines(journal, {u"recorder"_s}), {}, 2}, message_queue);
    speech.start_speaking(u"English (America)+Alex"_s, 50);

    // The readings, one second apart as the ticker gives them, either through the whole week or only from lead +
    // 3 s before each instant of the ticked events to 3 s after it (and around the untick). Across the quiet
    // stretches between, the clock jumps ahead as it does for the ticker when a tick comes late (a busy or
    // suspended machine): the refresh sees one larger step, in which no occurrence begins and no alert is due.
    std::vector<std::pair<Instant, Instant>> stepped{{week_begin, week_end}};
    if (!every_second) {
        stepped = {{untick_at - 3s, untick_at + 3s}};
        for (const Instant at : expected.instants)
            stepped.push_back({at - lead - 3s, at + 3s});
        std::sort(stepped.begin(), stepped.end());
    }
    // The ticker comes back only a second later, by which time the announcers of a refresh have long posted
    // their texts: waiting for them here keeps that order, however fast the simulated seconds follow each other.
    QElapsedTimer timer;
    timer.start();
    int refreshes = 0;
    bool untick_done = unticked.isEmpty();
    for (auto [now, span] = std::pair{week_begin, stepped.cbegin()}; now < week_end;) {
        if (!untick_done && now >= untick_at) {
            QCOMPARE(now, untick_at);
            event_box(unticked)->click();
            untick_done = true;
        }
        fake_now = now;
        update_event_frame(events_.event_data_left, events_.event_data_right, events_.str_next_events, settings_);
        ++refreshes;
        if (!announcers.wait(60s))
            QFAIL("an announcer did not end");
        now += 1s;
        while (span != stepped.cend() && span->second < now)
            ++span;
        now = span == stepped.cend() ? week_end : std::max(now, span->first);
    }
    const qint64 refresh_ms = timer.elapsed();

    // Everything posted is spoken before a last text posted after the week.
    const QString last = u"end of the week"_s;
    message_queue.put(last.toStdString());
    const QString said = u"recorder said "_s;
    QTRY_VERIFY_WITH_TIMEOUT(journal->entries.last() == said + last, 60000);
    QStringList spoken_texts;
    for (const QString& entry : journal->with(said))
        spoken_texts << entry.mid(said.size());
    spoken_texts.removeLast();
    qInfo("%d occurrences, %d alerts; %d refreshes took %lld ms", expected.occurrences, int(expected.alerts.size()),
          refreshes, refresh_ms);

    QStringList expected_lines;
    QStringList expected_texts;
    for (const ExpectedAlert& alert : expected.alerts) {
        expected_lines << alert.line;
        expected_texts << alert.texts;
    }
    QCOMPARE(expected.occurrences, occurrences);
    QCOMPARE(log_lines_, expected_lines);
    QCOMPARE(spoken_texts, expected_texts);
}

QTEST_MAIN(TestAlertWeek)
#include "test_alert_week.moc"
