// The upcoming-event searches (next two instants of the selection, one event's countdown text) at chosen clock
// readings, local zones and delays, over the example schedule and documents of other shapes.
#include "core/clock.h"
#include "core/event.h"
#include "core/schedule.h"
#include "search_scenario.h"
#include "support/test_support.h"

#include <QtTest>

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

using namespace std::chrono;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

using tavrel::test::server;
using tavrel::test::utc;

using namespace tavrel::test::search;

// A duration as total hours, minutes and seconds ("167:00:00"), with ".ffffff" for a fraction of a second.
QString hours(tavrel::Duration duration) {
    // The count is in microseconds. Hours are not folded into days, so a week less one hour prints
    // as 167:00:00.
    const long long total = duration.count();
    const long long whole = total / 1'000'000;
    char text[64];
    // The returned length is the position at which the fraction is appended below.
    int length = std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    // Whole seconds print without a fraction, so a row that expects 1:00:00 also proves that no
    // part of a second is left over.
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
    // The second names and their remaining time belong together, so both must be set.
    if (next->second_names && next->second_remaining)
        return text + QString::fromStdString(*next->second_names) + u" @ "_s + hours(*next->second_remaining);
    // Reached when just one of the two is set. The text matches no expected value in the table, so
    // such a result fails and shows why.
    if (next->second_names || next->second_remaining)
        return text + u"(second pair half present)"_s;
    return text + u"(none)"_s;
}

// Overload for a countdown text; an absent one becomes "(none)", the same marker that the table
// uses.
QString render(const std::optional<std::string>& countdown) {
    return countdown ? QString::fromStdString(*countdown) : u"(none)"_s;
}

// A countdown text from its part before the tab and its part after the tab and blank.
QString countdown(const QString& before, const QString& after) {
    return before + u"\t "_s + after;
}

// One case of the search table; unset fields take the example setting: local zone UTC+1 without
// daylight saving, no delay, server clock Wednesday 18:00:00 (local 16:00:00).
struct SearchCase {
    QByteArray document = example;
    // The sign in Etc zone names is reversed: Etc/GMT-1 is one hour ahead of UTC. With 16:00 local
    // at 18:00 server time, the server clock is UTC+3.
    QByteArray zone = "Etc/GMT-1"_ba;
    // In seconds, and added to an occurrence: with 90, an event at 00:00 is reached at 00:01:30 on
    // the undelayed clock.
    double delay = 0;
    tavrel::Instant now = server(wednesday, 18h);
    QStringList selection{};
    // Expected result of the next-events search, in the form that render produces.
    QString next{};
    QString query{}; // the event whose countdown text is checked; none when empty
    QString countdown{};
};

// Values go into the row by position, so this order must match the columns declared in
// search_data.
void add(const char* name, const SearchCase& c) {
    QTest::newRow(name) << c.document << c.zone << c.delay << c.now << c.selection << c.next << c.query << c.countdown;
}

} // namespace

// Each row of search_data is one SearchCase, which add turns into table columns and search()
// fetches back to build a Scenario. The two results are rendered as text, so one string comparison
// covers names, order, remaining times and absent parts. documentNotAnObject covers schedules
// whose top level is not an object, where reading must throw.
class TestSearch final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void search_data();
    void search();
    void documentNotAnObject_data();
    void documentNotAnObject();
};

// Qt Test runs this once before the other slots, ahead of the rows that need named time zones.
void TestSearch::initTestCase() { require_zone_database(); }

// The column names must equal the variable names in the QFETCH lines of search(), and their order
// must equal the one in add.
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
    // The two searches disagree on purpose. The countdown stops at 22:00, listed first and four
    // hours away, while the next-events search finds 19:00, one hour away.
    add("example: Roc, 22:00 listed before 19:00", {.selection = {u"Roc"_s},
                                                    .next = u"Roc @ 1:00:00 / Roc @ 4:00:00"_s,
                                                    .query = u"Roc"_s,
                                                    .countdown = countdown(u"04:00:00"_s, u"20:00"_s)});
    // From Wednesday 18:00 to Friday 21:00 is two days and three hours, hence 51 hours.
    add("example: Medusa", {.selection = {u"Medusa"_s},
                            .next = u"Medusa @ 2:00:00 / Medusa @ 51:00:00"_s,
                            .query = u"Medusa"_s,
                            .countdown = countdown(u"02:00:00"_s, u"18:00"_s)});
    // The 17:00 start passed an hour ago, so the next is 7 * 24 - 1 = 167 hours away. The
    // Wednesday after that lies beyond the search window. The local weekday equals today's, so the
    // countdown shows no day name.
    add("example: Fortress War passed, next Wednesday only", {.selection = {u"Fortress War"_s},
                                                              .next = u"Fortress War @ 167:00:00 / (none)"_s,
                                                              .query = u"Fortress War"_s,
                                                              .countdown = countdown(u">6 days"_s, u"15:00"_s)});
    // 25 hours are written as a count of full days, and since the local day is not today's, the
    // weekday stands before the time. The second instant is one week later: 25 + 168 = 193.
    add("example: only Thursday 19:00", {.selection = {u"Styria Clash"_s},
                                         .next = u"Styria Clash @ 25:00:00 / Styria Clash @ 193:00:00"_s,
                                         .query = u"Styria Clash"_s,
                                         .countdown = countdown(u">1 day"_s, u"Thu 17:00"_s)});
    add("example: only Friday 21:00", {.selection = {u"Capture the Flag"_s},
                                       .next = u"Capture the Flag @ 51:00:00 / Capture the Flag @ 219:00:00"_s,
                                       .query = u"Capture the Flag"_s,
                                       .countdown = countdown(u">2 days"_s, u"Fri 19:00"_s)});
    // The event is on Thursday for the server but still on Wednesday for the local clock. The
    // weekday is chosen by local date, so none is shown.
    add("example: only Thursday 01:30, Wednesday 23:30 local",
        {.selection = {u"SA Solo"_s},
         .next = u"SA Solo @ 7:30:00 / SA Solo @ 175:30:00"_s,
         .query = u"SA Solo"_s,
         .countdown = countdown(u"07:30:00"_s, u"23:30"_s)});
    // The selection is the first row's in reverse, with the same result. Fortress War is not
    // selected and still gets a countdown, because countdowns ignore the selection.
    add("example: selection order is not used", {.selection = {u"Medusa"_s, u"Roc"_s, u"Ghost Hunt"_s},
                                                 .next = u"Roc @ 1:00:00 / Medusa @ 2:00:00"_s,
                                                 .query = u"Fortress War"_s,
                                                 .countdown = countdown(u">6 days"_s, u"15:00"_s)});
    // Roc at 19:00 would come first if the selection did not filter it out. With no query set,
    // search() leaves out the countdown check.
    add("example: unselected Roc does not count",
        {.selection = {u"Ghost Hunt"_s, u"Medusa"_s}, .next = u"Medusa @ 2:00:00 / Ghost Hunt @ 3:00:00"_s});
    // A repeated name in the selection acts as a single one, unlike a repeated time in the
    // schedule, which is tested further down.
    add("example: event ticked twice is named once",
        {.selection = {u"Roc"_s, u"Roc"_s}, .next = u"Roc @ 1:00:00 / Roc @ 4:00:00"_s});
    // Roc and Medusa share 19:00, so they form one group and are named in the order of the
    // document. The countdown is for Medusa alone.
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
    // Taken in document order, B at 19:00 moves A to second place, and C, at the same instant as
    // A, must then join that second group and not replace it.
    add("a later event joins the second group",
        {.document = R"({"A": {"Wednesday": ["21:00"]}, "B": {"Wednesday": ["19:00"]},
                        "C": {"Wednesday": ["21:00"]}})"_ba,
         .selection = {u"A"_s, u"B"_s, u"C"_s},
         .next = u"B @ 1:00:00 / A, C @ 3:00:00"_s});
    // Taken in document order, B at 21:00 precedes A at 22:00. Then C at 19:00 becomes first and B
    // second, so A must vanish and not linger in second place.
    add("a new first instant drops the former second group",
        {.document = R"({"A": {"Wednesday": ["22:00"]}, "B": {"Wednesday": ["21:00"]},
                        "C": {"Wednesday": ["19:00"]}})"_ba,
         .selection = {u"A"_s, u"B"_s, u"C"_s},
         .next = u"C @ 1:00:00 / B @ 3:00:00"_s});
    // Times are not made unique: two equal entries give two mentions, this week and again 168
    // hours later.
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
    // Together with the row above this fixes the limit: 24:00:00 is written as days, 23:59:59 as a
    // clock. The weekday stays in both, as it depends on the local date and not on the distance.
    add("one second less than a day ahead", {.document = R"({"X": {"Thursday": ["18:00"]}})"_ba,
                                             .now = server(wednesday, 18h + 1s),
                                             .selection = {u"X"_s},
                                             .next = u"X @ 23:59:59 / X @ 191:59:59"_s,
                                             .query = u"X"_s,
                                             .countdown = countdown(u"23:59:59"_s, u"Thu 16:00"_s)});
    // An occurrence counts as upcoming down to the last second before it.
    add("one second before an occurrence", {.document = R"({"X": {"Wednesday": ["18:00", "19:00"]}})"_ba,
                                            .now = server(wednesday, 17h + 59min + 59s),
                                            .selection = {u"X"_s},
                                            .next = u"X @ 0:00:01 / X @ 1:00:01"_s,
                                            .query = u"X"_s,
                                            .countdown = countdown(u"00:00:01"_s, u"16:00"_s)});
    // An occurrence that falls on the current second is no longer upcoming. The 18:00 entry
    // therefore returns only after a full week, at 168 hours.
    add("the very second of an occurrence", {.document = R"({"X": {"Wednesday": ["18:00", "19:00"]}})"_ba,
                                             .selection = {u"X"_s},
                                             .next = u"X @ 1:00:00 / X @ 168:00:00"_s,
                                             .query = u"X"_s,
                                             .countdown = countdown(u"01:00:00"_s, u"17:00"_s)});
    // The current time is cut to whole seconds first. Otherwise 19:00 would be 0:59:59.001000 away
    // instead of 1:00:00.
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
    // Unknown names are no error: the search comes back empty and the countdown is absent.
    add("selection of events the schedule lacks", {.selection = {u"Daily Reset"_s, u"Nowhere"_s},
                                                   .next = u"(empty)"_s,
                                                   .query = u"Daily Reset"_s,
                                                   .countdown = u"(none)"_s});
    // The keys differ from Wednesday by case, abbreviation, language or a trailing blank. Each has
    // a valid time, so a looser match would produce a result at 19:00.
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
    // An empty object is a valid schedule without events, unlike the empty array in
    // documentNotAnObject_data, which must throw.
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
    // It is 00:50 UTC and the event falls at 01:10 UTC, so 20 minutes remain although the local
    // clock jumps from 01:50 to 03:10. Subtracting local times would give 1:20. In the autumn row
    // above the local clock even seems to run backwards, while 40 minutes pass.
    add("Berlin spring: 01:50 winter time to 03:10 summer time", {.document = R"({"Night": {"Sunday": ["04:10"]}})"_ba,
                                                                  .zone = "Europe/Berlin"_ba,
                                                                  .now = utc(spring_forward, 50min),
                                                                  .selection = {u"Night"_s},
                                                                  .next = u"Night @ 0:20:00 / Night @ 168:20:00"_s,
                                                                  .query = u"Night"_s,
                                                                  .countdown = countdown(u"00:20:00"_s, u"03:10"_s)});
    // From 14:00 summer time to 13:00 winter time the local clock shows 23 hours, but 24 hours
    // elapse, so the countdown takes the form for days.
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
    // Today's 18:00 is the current second and does not count. The same time seven days on does, so
    // the last day of the window is included. Days are counted in full, hence >7 days.
    add("Sunday: the window's last day is today + 7", {.document = R"({"X": {"Sunday": ["18:00"]}})"_ba,
                                                       .now = server(sunday, 18h),
                                                       .selection = {u"X"_s},
                                                       .next = u"X @ 168:00:00 / (none)"_s,
                                                       .query = u"X"_s,
                                                       .countdown = countdown(u">7 days"_s, u"16:00"_s)});
    // Tomorrow is found, 6 + 9 = 15 hours away. The Monday after it is today + 8, one day outside
    // the window.
    add("Sunday: a Monday event occurs once in the window", {.document = R"({"X": {"Monday": ["09:00"]}})"_ba,
                                                             .now = server(sunday, 18h),
                                                             .selection = {u"X"_s},
                                                             .next = u"X @ 15:00:00 / (none)"_s,
                                                             .query = u"X"_s,
                                                             .countdown = countdown(u"15:00:00"_s, u"Mon 07:00"_s)});
    // Early has passed today and returns in 167 hours. That is still sooner than the second
    // occurrence of Late at 169 hours.
    add("Sunday: today and a week later",
        {.document = R"({"Early": {"Sunday": ["17:00"]}, "Late": {"Sunday": ["19:00"]}})"_ba,
         .now = server(sunday, 18h),
         .selection = {u"Early"_s, u"Late"_s},
         .next = u"Late @ 1:00:00 / Early @ 167:00:00"_s});
    // The window is longest on a Monday and reaches day 13. Sunday 12:00 is 5 days and 18 hours
    // away, 138 hours, and the second Sunday is 168 hours later, at 306.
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
    // The zone equals the server's, and it is Thursday 00:01 there. With the delay taken off, the
    // clock would still read Wednesday 23:59:30 and the text would say Thu 02:00. The missing
    // weekday proves that the local day comes from the undelayed clock, while the remaining time
    // does include the 90 seconds.
    add("delay 90: the local weekday is read without the delay", {.document = R"({"X": {"Thursday": ["02:00"]}})"_ba,
                                                                  .zone = "Etc/GMT-3"_ba,
                                                                  .delay = 90,
                                                                  .now = server(thursday, 1min),
                                                                  .selection = {u"X"_s},
                                                                  .next = u"X @ 2:00:30 / X @ 170:00:30"_s,
                                                                  .query = u"X"_s,
                                                                  .countdown = countdown(u"02:00:30"_s, u"02:00"_s)});
    // The next-events search keeps the half second in its remaining time; the countdown text cuts
    // it off.
    add("fractional delay", {.document = R"({"X": {"Wednesday": ["19:00"]}})"_ba,
                             .delay = 0.5,
                             .selection = {u"X"_s},
                             .next = u"X @ 1:00:00.500000 / X @ 169:00:00.500000"_s,
                             .query = u"X"_s,
                             .countdown = countdown(u"01:00:00"_s, u"17:00"_s)});

    // Documents that are valid JSON but not entirely of the schedule's shape.
    const QByteArray broken_events = R"({"Broken": ["Wednesday", "19:00"], "Null": null, "Number": 5,
                                         "Roc": {"Wednesday": ["22:00", "19:00"]}})"_ba;
    // The three malformed events are selected along with Roc and add nothing, so the result is
    // that of Roc alone.
    add("an event that is not an object has no countdown",
        {.document = broken_events,
         .selection = {u"Broken"_s, u"Null"_s, u"Number"_s, u"Roc"_s},
         .next = u"Roc @ 1:00:00 / Roc @ 4:00:00"_s,
         .query = u"Broken"_s,
         .countdown = u"(none)"_s});
    // Roc comes after the malformed entries in the document, so they must not end its lookup
    // early. Its first listed time, 22:00, gives four hours.
    add("an event that is not an object leaves the others alone", {.document = broken_events,
                                                                   .selection = {u"Broken"_s},
                                                                   .next = u"(empty)"_s,
                                                                   .query = u"Roc"_s,
                                                                   .countdown = countdown(u"04:00:00"_s, u"20:00"_s)});
    // Wednesday holds a bare text and Thursday an object. Both contain a usable time that must not
    // be picked up, so the search moves on to Friday, 51 hours away.
    add("times that are not a list skip that weekday",
        {.document = R"({"Medusa": {"Wednesday": "20:00", "Thursday": {"at": "19:00"}, "Friday": ["21:00"]}})"_ba,
         .selection = {u"Medusa"_s},
         .next = u"Medusa @ 51:00:00 / Medusa @ 219:00:00"_s,
         .query = u"Medusa"_s,
         .countdown = countdown(u">2 days"_s, u"Fri 19:00"_s)});
    // Covers hours and minutes out of range, empty text, stray blanks or letters, and entries that
    // are not text. Only 19:30 is valid, and as the last entry it also shows that the scan goes on
    // after a bad one.
    add("invalid times are skipped, valid ones of the same list count",
        {.document = R"({"X": {"Wednesday": ["25:99", "12:60", "", "abc", " 9:05", "09:05x", "24:00", "19:00 ",
                                              1900, null, ["19:00"], "19:30"]}})"_ba,
         .selection = {u"X"_s},
         .next = u"X @ 1:30:00 / X @ 169:30:00"_s,
         .query = u"X"_s,
         .countdown = countdown(u"01:30:00"_s, u"17:30"_s)});
    // 19:5 means 19:05, not 19:50. The other time, 9:5, passed at 09:05 today and returns in a
    // week less 8:55, which is 159:05:00.
    add("single-digit hour and minute", {.document = R"({"X": {"Wednesday": ["9:5", "19:5"]}})"_ba,
                                         .selection = {u"X"_s},
                                         .next = u"X @ 1:05:00 / X @ 159:05:00"_s,
                                         .query = u"X"_s,
                                         .countdown = countdown(u"01:05:00"_s, u"17:05"_s)});
    // The selection names Roc first, but the document order decides within the group. The name
    // must come through search and rendering unchanged.
    add("non-ASCII event name",
        {.document = R"({"Ägypten – Ôsiris ✓": {"Wednesday": ["19:00"]}, "Roc": {"Wednesday": ["19:00"]}})"_ba,
         .selection = {u"Roc"_s, u"Ägypten – Ôsiris ✓"_s},
         .next = u"Ägypten – Ôsiris ✓, Roc @ 1:00:00 / Ägypten – Ôsiris ✓, Roc @ 169:00:00"_s,
         .query = u"Ägypten – Ôsiris ✓"_s,
         .countdown = countdown(u"01:00:00"_s, u"17:00"_s)});
    // The selected names differ by case, by a trailing blank and by a missing accent, and none of
    // them may match.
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
    // Declares a local text that hides the helper function of the same name for the rest of this
    // method.
    QFETCH(QString, countdown);

    const Scenario scenario(document, zone, delay, now, selection);
    QCOMPARE(render(scenario.next()), next);
    // An empty query means that the row makes no statement about a countdown.
    if (!query.isEmpty())
        QCOMPARE(render(scenario.countdown(query.toStdString())), countdown);
}

// Each document is valid JSON with something other than an object at the top level.
void TestSearch::documentNotAnObject_data() {
    QTest::addColumn<QByteArray>("document");
    // The object inside the array has the right shape, but it is not searched for.
    QTest::newRow("array") << R"([{"Roc": {"Wednesday": ["19:00"]}}])"_ba;
    QTest::newRow("empty array") << "[]"_ba;
    QTest::newRow("text") << R"("Roc")"_ba;
    QTest::newRow("number") << "42"_ba;
    QTest::newRow("null") << "null"_ba;
    QTest::newRow("true") << "true"_ba;
}

void TestSearch::documentNotAnObject() {
    QFETCH(QByteArray, document);
    // Building the scenario must not throw, because the exceptions are expected from the calls
    // below. It is not const, since the selection is cleared at the end.
    Scenario scenario(document, "Etc/GMT-1", 0, server(wednesday, 18h), {u"Roc"_s});
    // Any exception derived from std::exception is accepted. Roc is selected, so the search has to
    // read the schedule and meets the wrong top level.
    QVERIFY_THROWS_EXCEPTION(std::exception, scenario.next());
    QVERIFY_THROWS_EXCEPTION(std::exception, scenario.countdown("Roc"));
    // The listing takes the schedule directly, without selection or clock, and must refuse it as
    // well.
    QVERIFY_THROWS_EXCEPTION(std::exception, tavrel::schedule_listing(*scenario.schedule));
    // With nothing selected the schedule is not read at all.
    scenario.selection.clear();
    // The same document that threw above now gives the ordinary empty result, so the check for an
    // empty selection has to come before any reading.
    QCOMPARE(render(scenario.next()), u"(empty)"_s);
}

// Runs without an application object, so code used by these tests cannot rely on one.
QTEST_APPLESS_MAIN(TestSearch)
#include "test_search.moc"
