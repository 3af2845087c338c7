// The upcoming-event searches (next two instants of the selection, one event's countdown text), their display
// forms, start-time parsing and the Schedule tab's listing, at chosen clock readings and local zones.
#include "core/clock.h"
#include "core/event.h"
#include "core/global_vars.h"
#include "core/schedule.h"
#include "support/test_support.h"

#include <QtTest>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <string>

using namespace std::chrono;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

using tavrel::test::server;
using tavrel::test::utc;

// Fixture dates, checked so that a mistyped date cannot pass silently.
constexpr sys_days monday{2024y / June / 17d};
constexpr sys_days wednesday{2024y / June / 19d};
constexpr sys_days thursday{2024y / June / 20d};
constexpr sys_days saturday{2024y / October / 26d};
constexpr sys_days sunday{2024y / June / 23d};
constexpr sys_days spring_forward{2024y / March / 31d}; // Europe: 02:00 CET becomes 03:00 CEST at 01:00 UTC
constexpr sys_days fall_back{2024y / October / 27d};    // Europe: 03:00 CEST becomes 02:00 CET at 01:00 UTC
static_assert(weekday{monday} == Monday && weekday{wednesday} == Wednesday && weekday{thursday} == Thursday);
static_assert(weekday{saturday} == Saturday && weekday{sunday} == Sunday);
static_assert(weekday{spring_forward} == Sunday && weekday{fall_back} == Sunday);

// A duration as total hours, minutes and seconds ("167:00:00"), with ".ffffff" for a fraction of a second.
QString hours(tavrel::Duration duration) {
    const long long total = duration.count();
    const long long whole = total / 1'000'000;
    char text[64];
    int length = std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    if (total % 1'000'000 != 0)
        std::snprintf(text + length, sizeof text - length, ".%06lld", total % 1'000'000);
    return QString::fromLatin1(text);
}

// "first names @ remaining / second names @ remaining"; "(none)" for an absent second pair, "(empty)" for
// the empty result.
QString render(const std::optional<tavrel::NextEvents>& next) {
    if (!next)
        return u"(empty)"_s;
    QString text = QString::fromStdString(next->first_names) + u" @ "_s + hours(next->first_remaining) + u" / "_s;
    if (next->second_names && next->second_remaining)
        return text + QString::fromStdString(*next->second_names) + u" @ "_s + hours(*next->second_remaining);
    if (next->second_names || next->second_remaining)
        return text + u"(second pair half present)"_s;
    return text + u"(none)"_s;
}

QString render(const std::optional<std::string>& countdown) {
    return countdown ? QString::fromStdString(*countdown) : u"(none)"_s;
}

// A countdown text from its part before the tab and its part after the tab and blank.
QString countdown(const QString& before, const QString& after) {
    return before + u"\t "_s + after;
}

// Local zone, delay, clock reading, schedule and selection for one case; the zone is put back at the end.
class Scenario final {
public:
    Scenario(const QByteArray& document, const QByteArray& zone, double delay, tavrel::Instant now,
             const QStringList& selection)
        : zone_(zone), schedule(tavrel::parse_schedule(document.toStdString())),
          reading(now), delay(tavrel::seconds_to_duration(delay)) {
        for (const QString& name : selection)
            this->selection.push_back(name.toStdString());
    }

    std::optional<tavrel::NextEvents> next() const {
        return tavrel::find_next_events(*schedule, selection, reading, delay);
    }
    std::optional<std::string> countdown(const std::string& name) const {
        return tavrel::countdown_text(*schedule, name, reading, delay, tavrel::local_zone());
    }

private:
    tavrel::test::LocalZone zone_;

public:
    std::shared_ptr<const tavrel::Schedule> schedule;
    std::vector<std::string> selection;
    tavrel::Instant reading;
    tavrel::Duration delay;
};

// The example schedule, and three events listed on one other weekday only.
const QByteArray example = R"({
    "Ghost Hunt": {"Wednesday": ["21:00"]},
    "Roc": {"Wednesday": ["22:00", "19:00"]},
    "Medusa": {"Wednesday": ["20:00"], "Friday": ["21:00"]},
    "Fortress War": {"Wednesday": ["17:00"]},
    "Thursday Evening": {"Thursday": ["19:00"]},
    "Friday Night": {"Friday": ["21:00"]},
    "Thursday Early": {"Thursday": ["01:30"]}
})"_ba;

// One case of the search table; unset fields take the example setting: local zone UTC+1 without
// daylight saving, no delay, server clock Wednesday 18:00:00 (local 16:00:00).
struct SearchCase {
    QByteArray document = example;
    QByteArray zone = "Etc/GMT-1"_ba;
    double delay = 0;
    tavrel::Instant now = server(wednesday, 18h);
    QStringList selection{};
    QString next{};
    QString query{}; // the event whose countdown text is checked; none when empty
    QString countdown{};
};

void add(const char* name, const SearchCase& c) {
    QTest::newRow(name) << c.document << c.zone << c.delay << c.now << c.selection << c.next << c.query << c.countdown;
}

} // namespace

class TestSearch final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void search_data();
    void search();
    void documentNotAnObject_data();
    void documentNotAnObject();
    void lineFromSearch_data();
    void lineFromSearch();
    void formatDuration_data();
    void formatDuration();
    void nextEventsLine_data();
    void nextEventsLine();
    void parseTimeOfDay_data();
    void parseTimeOfDay();
    void scheduleListing_data();
    void scheduleListing();
};

void TestSearch::initTestCase() {
    // The zone database must know the zones the cases use, or every local time would silently be UTC.
    const Scenario berlin("{}", "Europe/Berlin", 0, tavrel::Instant{}, {});
    QCOMPARE(tavrel::test::local_offset(sys_days{2024y / January / 15d}), 3600L);
    QCOMPARE(tavrel::test::local_offset(sys_days{2024y / July / 15d}), 7200L);
}

void TestSearch::search_data() {
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<double>("delay");
    QTest::addColumn<tavrel::Instant>("now");
    QTest::addColumn<QStringList>("selection");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("countdown");

    // The example schedule. Countdowns take the first later time in listed order; the next-events search takes
    // the earliest instants.
    add("example: Ghost Hunt, Roc, Medusa", {.selection = {u"Ghost Hunt"_s, u"Roc"_s, u"Medusa"_s},
                                             .next = u"Roc @ 1:00:00 / Medusa @ 2:00:00"_s,
                                             .query = u"Ghost Hunt"_s,
                                             .countdown = countdown(u"03:00:00"_s, u"19:00"_s)});
    add("example: Roc, 22:00 listed before 19:00", {.selection = {u"Roc"_s},
                                                    .next = u"Roc @ 1:00:00 / Roc @ 4:00:00"_s,
                                                    .query = u"Roc"_s,
                                                    .countdown = countdown(u"04:00:00"_s, u"20:00"_s)});
    add("example: Medusa", {.selection = {u"Medusa"_s},
                            .next = u"Medusa @ 2:00:00 / Medusa @ 51:00:00"_s,
                            .query = u"Medusa"_s,
                            .countdown = countdown(u"02:00:00"_s, u"18:00"_s)});
    add("example: Fortress War passed, next Wednesday only", {.selection = {u"Fortress War"_s},
                                                              .next = u"Fortress War @ 167:00:00 / (none)"_s,
                                                              .query = u"Fortress War"_s,
                                                              .countdown = countdown(u">6 days"_s, u"15:00"_s)});
    add("example: only Thursday 19:00", {.selection = {u"Thursday Evening"_s},
                                         .next = u"Thursday Evening @ 25:00:00 / Thursday Evening @ 193:00:00"_s,
                                         .query = u"Thursday Evening"_s,
                                         .countdown = countdown(u">1 day"_s, u"Thu 17:00"_s)});
    add("example: only Friday 21:00", {.selection = {u"Friday Night"_s},
                                       .next = u"Friday Night @ 51:00:00 / Friday Night @ 219:00:00"_s,
                                       .query = u"Friday Night"_s,
                                       .countdown = countdown(u">2 days"_s, u"Fri 19:00"_s)});
    add("example: only Thursday 01:30, Wednesday 23:30 local",
        {.selection = {u"Thursday Early"_s},
         .next = u"Thursday Early @ 7:30:00 / Thursday Early @ 175:30:00"_s,
         .query = u"Thursday Early"_s,
         .countdown = countdown(u"07:30:00"_s, u"23:30"_s)});
    add("example: selection order is not used", {.selection = {u"Medusa"_s, u"Roc"_s, u"Ghost Hunt"_s},
                                                 .next = u"Roc @ 1:00:00 / Medusa @ 2:00:00"_s,
                                                 .query = u"Fortress War"_s,
                                                 .countdown = countdown(u">6 days"_s, u"15:00"_s)});
    add("example: unselected Roc does not count",
        {.selection = {u"Ghost Hunt"_s, u"Medusa"_s}, .next = u"Medusa @ 2:00:00 / Ghost Hunt @ 3:00:00"_s});
    add("example: event ticked twice is named once",
        {.selection = {u"Roc"_s, u"Roc"_s}, .next = u"Roc @ 1:00:00 / Roc @ 4:00:00"_s});
    add("example with Medusa at 19:00: one group in document order",
        {.document = R"({"Ghost Hunt": {"Wednesday": ["21:00"]}, "Roc": {"Wednesday": ["22:00", "19:00"]},
                        "Medusa": {"Wednesday": ["19:00"], "Friday": ["21:00"]}})"_ba,
         .selection = {u"Ghost Hunt"_s, u"Roc"_s, u"Medusa"_s},
         .next = u"Roc, Medusa @ 1:00:00 / Ghost Hunt @ 3:00:00"_s,
         .query = u"Medusa"_s,
         .countdown = countdown(u"01:00:00"_s, u"17:00"_s)});

    // How groups form and move.
    add("an earlier instant pushes a whole group to second place",
        {.document = R"({"A": {"Wednesday": ["21:00"]}, "B": {"Wednesday": ["21:00"]},
                        "C": {"Wednesday": ["19:00"]}})"_ba,
         .selection = {u"A"_s, u"B"_s, u"C"_s},
         .next = u"C @ 1:00:00 / A, B @ 3:00:00"_s});
    add("a later event joins the second group",
        {.document = R"({"A": {"Wednesday": ["21:00"]}, "B": {"Wednesday": ["19:00"]},
                        "C": {"Wednesday": ["21:00"]}})"_ba,
         .selection = {u"A"_s, u"B"_s, u"C"_s},
         .next = u"B @ 1:00:00 / A, C @ 3:00:00"_s});
    add("a new first instant drops the former second group",
        {.document = R"({"A": {"Wednesday": ["22:00"]}, "B": {"Wednesday": ["21:00"]},
                        "C": {"Wednesday": ["19:00"]}})"_ba,
         .selection = {u"A"_s, u"B"_s, u"C"_s},
         .next = u"C @ 1:00:00 / B @ 3:00:00"_s});
    add("an event listed twice at the same time is named twice",
        {.document = R"({"Roc": {"Wednesday": ["19:00", "19:00"]}})"_ba,
         .selection = {u"Roc"_s},
         .next = u"Roc, Roc @ 1:00:00 / Roc, Roc @ 169:00:00"_s,
         .query = u"Roc"_s,
         .countdown = countdown(u"01:00:00"_s, u"17:00"_s)});

    // Boundaries of the countdown forms and of "upcoming".
    add("exactly one day ahead", {.document = R"({"X": {"Thursday": ["18:00"]}})"_ba,
                                  .selection = {u"X"_s},
                                  .next = u"X @ 24:00:00 / X @ 192:00:00"_s,
                                  .query = u"X"_s,
                                  .countdown = countdown(u">1 day"_s, u"Thu 16:00"_s)});
    add("one second less than a day ahead", {.document = R"({"X": {"Thursday": ["18:00"]}})"_ba,
                                             .now = server(wednesday, 18h + 1s),
                                             .selection = {u"X"_s},
                                             .next = u"X @ 23:59:59 / X @ 191:59:59"_s,
                                             .query = u"X"_s,
                                             .countdown = countdown(u"23:59:59"_s, u"Thu 16:00"_s)});
    add("one second before an occurrence", {.document = R"({"X": {"Wednesday": ["18:00", "19:00"]}})"_ba,
                                            .now = server(wednesday, 17h + 59min + 59s),
                                            .selection = {u"X"_s},
                                            .next = u"X @ 0:00:01 / X @ 1:00:01"_s,
                                            .query = u"X"_s,
                                            .countdown = countdown(u"00:00:01"_s, u"16:00"_s)});
    add("the very second of an occurrence", {.document = R"({"X": {"Wednesday": ["18:00", "19:00"]}})"_ba,
                                             .selection = {u"X"_s},
                                             .next = u"X @ 1:00:00 / X @ 168:00:00"_s,
                                             .query = u"X"_s,
                                             .countdown = countdown(u"01:00:00"_s, u"17:00"_s)});
    add("the very second of an occurrence, 0.999 s into it",
        {.document = R"({"X": {"Wednesday": ["18:00", "19:00"]}})"_ba,
         .now = server(wednesday, 18h + 999ms),
         .selection = {u"X"_s},
         .next = u"X @ 1:00:00 / X @ 168:00:00"_s,
         .query = u"X"_s,
         .countdown = countdown(u"01:00:00"_s, u"17:00"_s)});

    // Nothing to find.
    add("empty selection; countdowns do not read the selection",
        {.selection = {}, .next = u"(empty)"_s, .query = u"Roc"_s, .countdown = countdown(u"04:00:00"_s, u"20:00"_s)});
    add("selection of events the schedule lacks", {.selection = {u"Daily Reset"_s, u"Nowhere"_s},
                                                   .next = u"(empty)"_s,
                                                   .query = u"Daily Reset"_s,
                                                   .countdown = u"(none)"_s});
    add("weekday keys other than the seven English names never match",
        {.document = R"({"X": {"wednesday": ["19:00"], "Wed": ["19:00"], "Mittwoch": ["19:00"],
                              "Wednesday ": ["19:00"], "WEDNESDAY": ["19:00"], "Mercredi": ["19:00"]}})"_ba,
         .selection = {u"X"_s},
         .next = u"(empty)"_s,
         .query = u"X"_s,
         .countdown = u"(none)"_s});
    add("empty lists of times", {.document = R"({"X": {"Wednesday": [], "Friday": []}})"_ba,
                                 .selection = {u"X"_s},
                                 .next = u"(empty)"_s,
                                 .query = u"X"_s,
                                 .countdown = u"(none)"_s});
    add("empty document", {.document = "{}"_ba,
                           .selection = {u"Roc"_s},
                           .next = u"(empty)"_s,
                           .query = u"Roc"_s,
                           .countdown = u"(none)"_s});

    // Daylight-saving changes between now and an occurrence: remaining times are elapsed times.
    add("Berlin autumn: 02:30 summer time to 02:10 winter time", {.document = R"({"Night": {"Sunday": ["04:10"]}})"_ba,
                                                                  .zone = "Europe/Berlin"_ba,
                                                                  .now = utc(fall_back, 30min),
                                                                  .selection = {u"Night"_s},
                                                                  .next = u"Night @ 0:40:00 / Night @ 168:40:00"_s,
                                                                  .query = u"Night"_s,
                                                                  .countdown = countdown(u"00:40:00"_s, u"02:10"_s)});
    add("Berlin spring: 01:50 winter time to 03:10 summer time", {.document = R"({"Night": {"Sunday": ["04:10"]}})"_ba,
                                                                  .zone = "Europe/Berlin"_ba,
                                                                  .now = utc(spring_forward, 50min),
                                                                  .selection = {u"Night"_s},
                                                                  .next = u"Night @ 0:20:00 / Night @ 168:20:00"_s,
                                                                  .query = u"Night"_s,
                                                                  .countdown = countdown(u"00:20:00"_s, u"03:10"_s)});
    add("Berlin autumn: a day across the change is 24 hours", {.document = R"({"X": {"Sunday": ["15:00"]}})"_ba,
                                                               .zone = "Europe/Berlin"_ba,
                                                               .now = utc(saturday, 12h),
                                                               .selection = {u"X"_s},
                                                               .next = u"X @ 24:00:00 / X @ 192:00:00"_s,
                                                               .query = u"X"_s,
                                                               .countdown = countdown(u">1 day"_s, u"Sun 13:00"_s)});

    // The search window: from today to the Sunday of the following week.
    add("Sunday: a passed time of today is found next week", {.document = R"({"X": {"Sunday": ["17:00"]}})"_ba,
                                                              .now = server(sunday, 18h),
                                                              .selection = {u"X"_s},
                                                              .next = u"X @ 167:00:00 / (none)"_s,
                                                              .query = u"X"_s,
                                                              .countdown = countdown(u">6 days"_s, u"15:00"_s)});
    add("Sunday: the window's last day is today + 7", {.document = R"({"X": {"Sunday": ["18:00"]}})"_ba,
                                                       .now = server(sunday, 18h),
                                                       .selection = {u"X"_s},
                                                       .next = u"X @ 168:00:00 / (none)"_s,
                                                       .query = u"X"_s,
                                                       .countdown = countdown(u">7 days"_s, u"16:00"_s)});
    add("Sunday: a Monday event occurs once in the window", {.document = R"({"X": {"Monday": ["09:00"]}})"_ba,
                                                             .now = server(sunday, 18h),
                                                             .selection = {u"X"_s},
                                                             .next = u"X @ 15:00:00 / (none)"_s,
                                                             .query = u"X"_s,
                                                             .countdown = countdown(u"15:00:00"_s, u"Mon 07:00"_s)});
    add("Sunday: today and a week later",
        {.document = R"({"Early": {"Sunday": ["17:00"]}, "Late": {"Sunday": ["19:00"]}})"_ba,
         .now = server(sunday, 18h),
         .selection = {u"Early"_s, u"Late"_s},
         .next = u"Late @ 1:00:00 / Early @ 167:00:00"_s});
    add("Monday: the window runs to the second Sunday", {.document = R"({"X": {"Sunday": ["12:00"]}})"_ba,
                                                         .now = server(monday, 18h),
                                                         .selection = {u"X"_s},
                                                         .next = u"X @ 138:00:00 / X @ 306:00:00"_s,
                                                         .query = u"X"_s,
                                                         .countdown = countdown(u">5 days"_s, u"Sun 10:00"_s)});

    // The server-time delay.
    add("delay 90 keeps the server clock on the previous day", {.document = R"({"X": {"Thursday": ["00:00"]}})"_ba,
                                                                .delay = 90,
                                                                .now = server(thursday, 1min),
                                                                .selection = {u"X"_s},
                                                                .next = u"X @ 0:00:30 / X @ 168:00:30"_s,
                                                                .query = u"X"_s,
                                                                .countdown = countdown(u"00:00:30"_s, u"22:00"_s)});
    add("delay 90: the local weekday is read without the delay", {.document = R"({"X": {"Thursday": ["02:00"]}})"_ba,
                                                                  .zone = "Etc/GMT-3"_ba,
                                                                  .delay = 90,
                                                                  .now = server(thursday, 1min),
                                                                  .selection = {u"X"_s},
                                                                  .next = u"X @ 2:00:30 / X @ 170:00:30"_s,
                                                                  .query = u"X"_s,
                                                                  .countdown = countdown(u"02:00:30"_s, u"02:00"_s)});
    add("fractional delay", {.document = R"({"X": {"Wednesday": ["19:00"]}})"_ba,
                             .delay = 0.5,
                             .selection = {u"X"_s},
                             .next = u"X @ 1:00:00.500000 / X @ 169:00:00.500000"_s,
                             .query = u"X"_s,
                             .countdown = countdown(u"01:00:00"_s, u"17:00"_s)});

    // Documents that are valid JSON but not entirely of the schedule's shape.
    const QByteArray broken_events = R"({"Broken": ["Wednesday", "19:00"], "Null": null, "Number": 5,
                                         "Roc": {"Wednesday": ["22:00", "19:00"]}})"_ba;
    add("an event that is not an object has no countdown",
        {.document = broken_events,
         .selection = {u"Broken"_s, u"Null"_s, u"Number"_s, u"Roc"_s},
         .next = u"Roc @ 1:00:00 / Roc @ 4:00:00"_s,
         .query = u"Broken"_s,
         .countdown = u"(none)"_s});
    add("an event that is not an object leaves the others alone", {.document = broken_events,
                                                                   .selection = {u"Broken"_s},
                                                                   .next = u"(empty)"_s,
                                                                   .query = u"Roc"_s,
                                                                   .countdown = countdown(u"04:00:00"_s, u"20:00"_s)});
    add("times that are not a list skip that weekday",
        {.document = R"({"Medusa": {"Wednesday": "20:00", "Thursday": {"at": "19:00"}, "Friday": ["21:00"]}})"_ba,
         .selection = {u"Medusa"_s},
         .next = u"Medusa @ 51:00:00 / Medusa @ 219:00:00"_s,
         .query = u"Medusa"_s,
         .countdown = countdown(u">2 days"_s, u"Fri 19:00"_s)});
    add("invalid times are skipped, valid ones of the same list count",
        {.document = R"({"X": {"Wednesday": ["25:99", "12:60", "", "abc", " 9:05", "09:05x", "24:00", "19:00 ",
                                              1900, null, ["19:00"], "19:30"]}})"_ba,
         .selection = {u"X"_s},
         .next = u"X @ 1:30:00 / X @ 169:30:00"_s,
         .query = u"X"_s,
         .countdown = countdown(u"01:30:00"_s, u"17:30"_s)});
    add("single-digit hour and minute", {.document = R"({"X": {"Wednesday": ["9:5", "19:5"]}})"_ba,
                                         .selection = {u"X"_s},
                                         .next = u"X @ 1:05:00 / X @ 159:05:00"_s,
                                         .query = u"X"_s,
                                         .countdown = countdown(u"01:05:00"_s, u"17:05"_s)});
    add("non-ASCII event name",
        {.document = R"({"Ägypten – Ôsiris ✓": {"Wednesday": ["19:00"]}, "Roc": {"Wednesday": ["19:00"]}})"_ba,
         .selection = {u"Roc"_s, u"Ägypten – Ôsiris ✓"_s},
         .next = u"Ägypten – Ôsiris ✓, Roc @ 1:00:00 / Ägypten – Ôsiris ✓, Roc @ 169:00:00"_s,
         .query = u"Ägypten – Ôsiris ✓"_s,
         .countdown = countdown(u"01:00:00"_s, u"17:00"_s)});
    add("event names match exactly",
        {.document = R"({"Ägypten": {"Wednesday": ["19:00"]}, "Roc": {"Wednesday": ["19:00"]}})"_ba,
         .selection = {u"roc"_s, u"Roc "_s, u"Agypten"_s},
         .next = u"(empty)"_s,
         .query = u"roc"_s,
         .countdown = u"(none)"_s});
}

void TestSearch::search() {
    QFETCH(QByteArray, document);
    QFETCH(QByteArray, zone);
    QFETCH(double, delay);
    QFETCH(tavrel::Instant, now);
    QFETCH(QStringList, selection);
    QFETCH(QString, next);
    QFETCH(QString, query);
    QFETCH(QString, countdown);

    const Scenario scenario(document, zone, delay, now, selection);
    QCOMPARE(render(scenario.next()), next);
    if (!query.isEmpty())
        QCOMPARE(render(scenario.countdown(query.toStdString())), countdown);
}

void TestSearch::documentNotAnObject_data() {
    QTest::addColumn<QByteArray>("document");
    QTest::newRow("array") << R"([{"Roc": {"Wednesday": ["19:00"]}}])"_ba;
    QTest::newRow("empty array") << "[]"_ba;
    QTest::newRow("text") << R"("Roc")"_ba;
    QTest::newRow("number") << "42"_ba;
    QTest::newRow("null") << "null"_ba;
    QTest::newRow("true") << "true"_ba;
}

void TestSearch::documentNotAnObject() {
    QFETCH(QByteArray, document);
    Scenario scenario(document, "Etc/GMT-1", 0, server(wednesday, 18h), {u"Roc"_s});
    QVERIFY_THROWS_EXCEPTION(std::exception, scenario.next());
    QVERIFY_THROWS_EXCEPTION(std::exception, scenario.countdown("Roc"));
    QVERIFY_THROWS_EXCEPTION(std::exception, tavrel::schedule_listing(*scenario.schedule));
    // With nothing selected the schedule is not read at all.
    scenario.selection.clear();
    QCOMPARE(render(scenario.next()), u"(empty)"_s);
}

void TestSearch::lineFromSearch_data() {
    QTest::addColumn<QStringList>("selection");
    QTest::addColumn<QString>("line");
    QTest::newRow("example schedule") << QStringList{u"Ghost Hunt"_s, u"Roc"_s, u"Medusa"_s}
                                      << u"Next Event: Roc in 1:00:00 -> Medusa in 2:00:00"_s;
    QTest::newRow("single upcoming instant: no arrow")
        << QStringList{u"Fortress War"_s} << u"Next Event: Fortress War in 6 days, 23:00:00"_s;
    QTest::newRow("nothing selected") << QStringList{} << u"No Events selected!"_s;
    QTest::newRow("nothing upcoming") << QStringList{u"Daily Reset"_s} << u"No Events selected!"_s;
}

void TestSearch::lineFromSearch() {
    QFETCH(QStringList, selection);
    QFETCH(QString, line);
    const Scenario scenario(example, "Etc/GMT-1", 0, server(wednesday, 18h), selection);
    QCOMPARE(QString::fromStdString(tavrel::next_events_line(scenario.next())), line);
}

void TestSearch::formatDuration_data() {
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<QString>("text");

    const auto us = [](microseconds duration) { return qint64{duration.count()}; };
    QTest::newRow("zero") << us(0s) << u"0:00:00"_s;
    QTest::newRow("minutes and seconds") << us(5min + 9s) << u"0:05:09"_s;
    QTest::newRow("two-digit hours") << us(10h) << u"10:00:00"_s;
    QTest::newRow("last second of a day") << us(23h + 59min + 59s) << u"23:59:59"_s;
    QTest::newRow("one day") << us(24h) << u"1 day, 0:00:00"_s;
    QTest::newRow("one day and three hours") << us(27h) << u"1 day, 3:00:00"_s;
    QTest::newRow("two days") << us(48h) << u"2 days, 0:00:00"_s;
    QTest::newRow("six days and 23 hours") << us(days{6} + 23h) << u"6 days, 23:00:00"_s;
    QTest::newRow("thirteen days") << us(days{13} + 23h + 59min + 59s) << u"13 days, 23:59:59"_s;
    QTest::newRow("half a second") << us(5min + 9s + 500ms) << u"0:05:09.500000"_s;
    QTest::newRow("one microsecond") << us(1us) << u"0:00:00.000001"_s;
    QTest::newRow("a day and a microsecond") << us(24h + 1us) << u"1 day, 0:00:00.000001"_s;
}

void TestSearch::formatDuration() {
    QFETCH(qint64, duration);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(tavrel::format_duration(tavrel::Duration{duration})), text);
}

void TestSearch::nextEventsLine_data() {
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("firstNames");
    QTest::addColumn<qint64>("firstRemaining");
    QTest::addColumn<bool>("hasSecond");
    QTest::addColumn<QString>("secondNames");
    QTest::addColumn<qint64>("secondRemaining");
    QTest::addColumn<QString>("line");

    const auto us = [](microseconds duration) { return qint64{duration.count()}; };
    QTest::newRow("empty result") << false << QString() << qint64{0} << false << QString() << qint64{0}
                                  << u"No Events selected!"_s;
    QTest::newRow("example schedule") << true << u"Roc"_s << us(1h) << true << u"Medusa"_s << us(2h)
                                      << u"Next Event: Roc in 1:00:00 -> Medusa in 2:00:00"_s;
    QTest::newRow("a group a day ahead")
        << true << u"BA Flag, Roc"_s << us(27h) << true << u"Ghost Hunt"_s << us(29h + 30min)
        << u"Next Event: BA Flag, Roc in 1 day, 3:00:00 -> Ghost Hunt in 1 day, 5:30:00"_s;
    QTest::newRow("single upcoming instant") << true << u"Fortress War"_s << us(days{6} + 23h) << false << QString()
                                             << qint64{0} << u"Next Event: Fortress War in 6 days, 23:00:00"_s;
    QTest::newRow("fractional seconds") << true << u"Roc"_s << us(5min + 9s + 500ms) << true << u"Medusa"_s
                                        << us(days{2} + 5min + 9s + 500ms)
                                        << u"Next Event: Roc in 0:05:09.500000 -> Medusa in 2 days, 0:05:09.500000"_s;
}

void TestSearch::nextEventsLine() {
    QFETCH(bool, found);
    QFETCH(QString, firstNames);
    QFETCH(qint64, firstRemaining);
    QFETCH(bool, hasSecond);
    QFETCH(QString, secondNames);
    QFETCH(qint64, secondRemaining);
    QFETCH(QString, line);

    std::optional<tavrel::NextEvents> next;
    if (found) {
        next =
            tavrel::NextEvents{firstNames.toStdString(), tavrel::Duration{firstRemaining}, std::nullopt, std::nullopt};
        if (hasSecond) {
            next->second_names = secondNames.toStdString();
            next->second_remaining = tavrel::Duration{secondRemaining};
        }
    }
    QCOMPARE(QString::fromStdString(tavrel::next_events_line(next)), line);
}

void TestSearch::parseTimeOfDay_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("minutes"); // -1: not a valid time

    QTest::newRow("midnight") << "00:00"_ba << 0;
    QTest::newRow("last minute") << "23:59"_ba << 23 * 60 + 59;
    QTest::newRow("two digits each") << "09:30"_ba << 9 * 60 + 30;
    QTest::newRow("single-digit hour and minute") << "9:5"_ba << 9 * 60 + 5;
    QTest::newRow("single-digit hour") << "9:05"_ba << 9 * 60 + 5;
    QTest::newRow("single-digit minute") << "19:5"_ba << 19 * 60 + 5;
    QTest::newRow("hour 24") << "24:00"_ba << -1;
    QTest::newRow("hour 25, minute 99") << "25:99"_ba << -1;
    QTest::newRow("minute 60") << "12:60"_ba << -1;
    QTest::newRow("empty") << ""_ba << -1;
    QTest::newRow("letters") << "abc"_ba << -1;
    QTest::newRow("leading blank") << " 9:05"_ba << -1;
    QTest::newRow("trailing letter") << "09:05x"_ba << -1;
    QTest::newRow("trailing blank") << "09:05 "_ba << -1;
    QTest::newRow("trailing line break") << "09:05\n"_ba << -1;
    QTest::newRow("no colon") << "0930"_ba << -1;
    QTest::newRow("other separator") << "09.30"_ba << -1;
    QTest::newRow("no minute") << "09:"_ba << -1;
    QTest::newRow("no hour") << ":30"_ba << -1;
    QTest::newRow("colon only") << ":"_ba << -1;
    QTest::newRow("three-digit hour") << "009:30"_ba << -1;
    QTest::newRow("three-digit minute") << "09:300"_ba << -1;
    QTest::newRow("seconds") << "09:30:00"_ba << -1;
    QTest::newRow("sign") << "+9:30"_ba << -1;
    QTest::newRow("negative minute") << "9:-5"_ba << -1;
    QTest::newRow("Arabic-Indic digits") << "١٢:٣٠"_ba << -1;
    QTest::newRow("full-width digits") << "１２:３０"_ba << -1;
    QTest::newRow("embedded NUL") << QByteArray("09:3\0"
                                                "0",
                                                6)
                                  << -1;
}

void TestSearch::parseTimeOfDay() {
    QFETCH(QByteArray, text);
    QFETCH(int, minutes);
    const std::optional<int> parsed = tavrel::parse_time_of_day(std::string_view(text.constData(), text.size()));
    QCOMPARE(parsed.value_or(-1), minutes);
}

void TestSearch::scheduleListing_data() {
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("listing");

    QTest::newRow("empty document") << "{}"_ba << QString();
    QTest::newRow("events and weekdays in document order")
        << R"({"Roc": {"Friday": ["10:00"], "Monday": ["09:00", "22:00"]}, "Ghost Hunt": {"Sunday": ["23:59"]}})"_ba
        << u"Roc\n  Friday: 10:00\n  Monday: 09:00, 22:00\n\nGhost Hunt\n  Sunday: 23:59\n\n"_s;
    QTest::newRow("empty weekday map") << R"({"Roc": {}, "Medusa": {"Monday": ["09:00"]}})"_ba
                                       << u"Roc\n\nMedusa\n  Monday: 09:00\n\n"_s;
    QTest::newRow("weekday with an empty list") << R"({"Roc": {"Friday": []}})"_ba << u"Roc\n  Friday: \n\n"_s;
    QTest::newRow("keys and names printed as they stand")
        << R"({"Ägypten – Ôsiris ✓": {"Mittwoch": ["10:00"], "wednesday": ["11:00"]}})"_ba
        << u"Ägypten – Ôsiris ✓\n  Mittwoch: 10:00\n  wednesday: 11:00\n\n"_s;
    QTest::newRow("time texts printed as listed, entries that are not text left out")
        << R"({"Roc": {"Monday": ["25:99", "22:00", "abc", "9:5", 1900, null, "09:05x", "10:00", "10:00"]}})"_ba
        << u"Roc\n  Monday: 25:99, 22:00, abc, 9:5, 09:05x, 10:00, 10:00\n\n"_s;
    QTest::newRow("wrong shapes within an event are left out")
        << R"({"Broken": ["Monday"], "Roc": {"Monday": "09:00", "Friday": ["10:00"]}})"_ba
        << u"Broken\n\nRoc\n  Friday: 10:00\n\n"_s;
}

void TestSearch::scheduleListing() {
    QFETCH(QByteArray, document);
    QFETCH(QString, listing);
    const auto schedule = tavrel::parse_schedule(document.toStdString());
    QCOMPARE(QString::fromStdString(tavrel::schedule_listing(*schedule)), listing);
}

QTEST_APPLESS_MAIN(TestSearch)
#include "test_search.moc"
