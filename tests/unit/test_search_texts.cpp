// The texts made from search results and schedules: the next-events line (from a search and from given
// results), durations, start-time parsing and the Schedule tab's listing.
#include "core/clock.h"
#include "core/event.h"
#include "core/global_vars.h"
#include "core/schedule.h"
#include "search_scenario.h"

#include <QtTest>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

using namespace std::chrono;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

using tavrel::test::server;
using namespace tavrel::test::search;

} // namespace

// Checks how search results, durations, start times and schedules become text, by comparing exact
// strings. Qt Test runs each slot once for each row its _data partner adds, and QFETCH picks up
// the values by column name, so names and types must agree in both. The next-events line is tested
// twice: lineFromSearch() runs a search at a fixed moment and formats what it finds, while
// nextEventsLine() builds the result by hand. The second way reaches cases such as fractional
// seconds without needing a schedule that yields them.
class TestSearchTexts final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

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

// Qt Test calls this slot once before the first test, and a failure recorded here keeps the tests
// from running.
void TestSearchTexts::initTestCase() { require_zone_database(); }

// Each row gives the selected event names and the line expected for the one moment that
// lineFromSearch() fixes, so the remaining times hold for that moment only. In the first row Ghost
// Hunt is selected but does not appear, because the line has room for two upcoming instants.
void TestSearchTexts::lineFromSearch_data() {
    QTest::addColumn<QStringList>("selection");
    QTest::addColumn<QString>("line");
    QTest::newRow("example schedule") << QStringList{u"Ghost Hunt"_s, u"Roc"_s, u"Medusa"_s}
                                      << u"Next Event: Roc in 1:00:00 -> Medusa in 2:00:00"_s;
    // One hour short of a week: from Wednesday 18:00, 6 days and 23 hours lead to 17:00 on the
    // following Wednesday. With no second instant the arrow is left out too.
    QTest::newRow("single upcoming instant: no arrow")
        << QStringList{u"Fortress War"_s} << u"Next Event: Fortress War in 6 days, 23:00:00"_s;
    QTest::newRow("nothing selected") << QStringList{} << u"No Events selected!"_s;
    // A selection with nothing upcoming gives the same text as an empty selection; the line does
    // not tell the two apart.
    QTest::newRow("nothing upcoming") << QStringList{u"Daily Reset"_s} << u"No Events selected!"_s;
}

void TestSearchTexts::lineFromSearch() {
    QFETCH(QStringList, selection);
    QFETCH(QString, line);
    const Scenario scenario(example, "Etc/GMT-1", 0, server(wednesday, 18h), selection);
    QCOMPARE(QString::fromStdString(tavrel::next_events_line(scenario.next())), line);
}

// Durations travel through the table as whole microseconds, which formatDuration() turns back into
// a Duration.
void TestSearchTexts::formatDuration_data() {
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<QString>("text");

    // The microseconds parameter lets coarser units convert implicitly and without loss: 5min + 9s
    // arrives as 309000000.
    const auto us = [](microseconds duration) { return qint64{duration.count()}; };
    QTest::newRow("zero") << us(0s) << u"0:00:00"_s;
    QTest::newRow("minutes and seconds") << us(5min + 9s) << u"0:05:09"_s;
    QTest::newRow("two-digit hours") << us(10h) << u"10:00:00"_s;
    // The day part appears from exactly 24 hours on: 23:59:59 stands alone, one second more gives
    // "1 day, 0:00:00". Hours are not padded, minutes and seconds are.
    QTest::newRow("last second of a day") << us(23h + 59min + 59s) << u"23:59:59"_s;
    QTest::newRow("one day") << us(24h) << u"1 day, 0:00:00"_s;
    QTest::newRow("one day and three hours") << us(27h) << u"1 day, 3:00:00"_s;
    QTest::newRow("two days") << us(48h) << u"2 days, 0:00:00"_s;
    QTest::newRow("six days and 23 hours") << us(days{6} + 23h) << u"6 days, 23:00:00"_s;
    QTest::newRow("thirteen days") << us(days{13} + 23h + 59min + 59s) << u"13 days, 23:59:59"_s;
    // A fraction is printed only when there is one, and then with six digits, so 500 ms becomes
    // .500000 and 1 us becomes .000001.
    QTest::newRow("half a second") << us(5min + 9s + 500ms) << u"0:05:09.500000"_s;
    QTest::newRow("one microsecond") << us(1us) << u"0:00:00.000001"_s;
    QTest::newRow("a day and a microsecond") << us(24h + 1us) << u"1 day, 0:00:00.000001"_s;
}

void TestSearchTexts::formatDuration() {
    QFETCH(qint64, duration);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(tavrel::format_duration(tavrel::Duration{duration})), text);
}

// Every row must fill all seven columns in this order. Where found or hasSecond is false, the
// values that belong to it are mere fillers that nextEventsLine() does not put into the result.
void TestSearchTexts::nextEventsLine_data() {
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
    // Events that share an instant arrive as one joined text, printed unchanged. 27 hours become 1
    // day and 3 hours, 29 hours 30 minutes become 1 day and 5:30:00.
    QTest::newRow("a group a day ahead")
        << true << u"BA Flag, Roc"_s << us(27h) << true << u"Ghost Hunt"_s << us(29h + 30min)
        << u"Next Event: BA Flag, Roc in 1 day, 3:00:00 -> Ghost Hunt in 1 day, 5:30:00"_s;
    QTest::newRow("single upcoming instant") << true << u"Fortress War"_s << us(days{6} + 23h) << false << QString()
                                             << qint64{0} << u"Next Event: Fortress War in 6 days, 23:00:00"_s;
    QTest::newRow("fractional seconds") << true << u"Roc"_s << us(5min + 9s + 500ms) << true << u"Medusa"_s
                                        << us(days{2} + 5min + 9s + 500ms)
                                        << u"Next Event: Roc in 0:05:09.500000 -> Medusa in 2 days, 0:05:09.500000"_s;
}

void TestSearchTexts::nextEventsLine() {
    QFETCH(bool, found);
    QFETCH(QString, firstNames);
    QFETCH(qint64, firstRemaining);
    QFETCH(bool, hasSecond);
    QFETCH(QString, secondNames);
    QFETCH(qint64, secondRemaining);
    QFETCH(QString, line);

    // Stays empty when found is false, which is how a search without a result is passed on.
    std::optional<tavrel::NextEvents> next;
    if (found) {
        next =
            tavrel::NextEvents{firstNames.toStdString(), tavrel::Duration{firstRemaining}, std::nullopt, std::nullopt};
        // The second name and its remaining time are set together or both left empty.
        if (hasSecond) {
            next->second_names = secondNames.toStdString();
            next->second_remaining = tavrel::Duration{secondRemaining};
        }
    }
    QCOMPARE(QString::fromStdString(tavrel::next_events_line(next)), line);
}

// Valid times are expected as minutes since midnight, from 0 to 1439. One or two ASCII digits are
// accepted on either side of the colon, so "9:5" is 9 * 60 + 5 = 545.
void TestSearchTexts::parseTimeOfDay_data() {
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
    // The literal is split because "\00" would be read as a single octal escape. The explicit
    // length of 6 keeps the bytes after the NUL; a text cut there would be "09:3", a valid form
    // that would not test the NUL.
    QTest::newRow("embedded NUL") << QByteArray("09:3\0"
                                                "0",
                                                6)
                                  << -1;
}

// The view gets its length explicitly, so an embedded NUL reaches the parser. -1 can stand for "no
// value" because no valid time is negative.
void TestSearchTexts::parseTimeOfDay() {
    QFETCH(QByteArray, text);
    QFETCH(int, minutes);
    const std::optional<int> parsed = tavrel::parse_time_of_day(std::string_view(text.constData(), text.size()));
    QCOMPARE(parsed.value_or(-1), minutes);
}

// Expected layout: the event name, one line per weekday indented by two blanks, then an empty line
// after each event, the last one included. Friday stands before Monday in a row to show that
// document order is kept, not calendar order.
void TestSearchTexts::scheduleListing_data() {
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("listing");

    QTest::newRow("empty document") << "{}"_ba << QString();
    QTest::newRow("events and weekdays in document order")
        << R"({"Roc": {"Friday": ["10:00"], "Monday": ["09:00", "22:00"]}, "Ghost Hunt": {"Sunday": ["23:59"]}})"_ba
        << u"Roc\n  Friday: 10:00\n  Monday: 09:00, 22:00\n\nGhost Hunt\n  Sunday: 23:59\n\n"_s;
    QTest::newRow("empty weekday map") << R"({"Roc": {}, "Medusa": {"Monday": ["09:00"]}})"_ba
                                       << u"Roc\n\nMedusa\n  Monday: 09:00\n\n"_s;
    // The blank after the colon stays even when no time follows it.
    QTest::newRow("weekday with an empty list") << R"({"Roc": {"Friday": []}})"_ba << u"Roc\n  Friday: \n\n"_s;
    QTest::newRow("keys and names printed as they stand")
        << R"({"Ägypten – Ôsiris ✓": {"Mittwoch": ["10:00"], "wednesday": ["11:00"]}})"_ba
        << u"Ägypten – Ôsiris ✓\n  Mittwoch: 10:00\n  wednesday: 11:00\n\n"_s;
    // The listing neither checks nor merges times: "25:99" is printed although parse_time_of_day()
    // refuses it, and the repeated "10:00" appears twice. Only the number 1900 and the null drop
    // out.
    QTest::newRow("time texts printed as listed, entries that are not text left out")
        << R"({"Roc": {"Monday": ["25:99", "22:00", "abc", "9:5", 1900, null, "09:05x", "10:00", "10:00"]}})"_ba
        << u"Roc\n  Monday: 25:99, 22:00, abc, 9:5, 09:05x, 10:00, 10:00\n\n"_s;
    // A list in place of the weekday map leaves just the event name; a text in place of a time
    // list drops that weekday's line.
    QTest::newRow("wrong shapes within an event are left out")
        << R"({"Broken": ["Monday"], "Roc": {"Monday": "09:00", "Friday": ["10:00"]}})"_ba
        << u"Broken\n\nRoc\n  Friday: 10:00\n\n"_s;
}

// Rows must hold documents that parse_schedule() accepts, since its result is read straight away.
void TestSearchTexts::scheduleListing() {
    QFETCH(QByteArray, document);
    QFETCH(QString, listing);
    const auto schedule = tavrel::parse_schedule(document.toStdString());
    QCOMPARE(QString::fromStdString(tavrel::schedule_listing(*schedule)), listing);
}

// This main creates no application object, so tests added here must not depend on one.
QTEST_APPLESS_MAIN(TestSearchTexts)
#include "test_search_texts.moc"
