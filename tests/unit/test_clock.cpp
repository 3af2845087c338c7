// The server clock and the user clock: delay, cut to whole seconds, local zones with and without daylight
// saving, and English weekday names whatever the C library's locale.
#include "core/clock.h"
#include "core/event.h"
#include "core/global_vars.h"
#include "support/shared_state.h"
#include "support/test_support.h"

#include <QtTest>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <string>

using namespace std::chrono;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

using tavrel::test::fake_now;
using tavrel::test::local_offset;
using tavrel::test::LocalZone;
using tavrel::test::micros;
using tavrel::test::read_fake_now;
using tavrel::test::server;
using tavrel::test::utc;

// "2024-06-17 Monday 01:30:15 +03:00", with ".ffffff" when there is a fraction of a second.
QString describe(const tavrel::ZonedTime& time) {
    // local_date() is the start of the local day, so subtracting it from local() leaves the time
    // of day, from zero up to 24 hours.
    const year_month_day date{time.local_date()};
    const hh_mm_ss tod{time.local() - time.local_date()};
    const long offset_minutes = duration_cast<minutes>(time.offset).count();
    // The sign is printed on its own, so hours and minutes are taken from the absolute value: -90
    // minutes gives "-01:30", whereas dividing the negative number would put a minus on both
    // parts.
    const long magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
    char text[96];
    int length = std::snprintf(text, sizeof text, "%04d-%02u-%02u %s %02d:%02d:%02d", static_cast<int>(date.year()),
                               static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                               std::string(time.weekday()).c_str(), static_cast<int>(tod.hours().count()),
                               static_cast<int>(tod.minutes().count()), static_cast<int>(tod.seconds().count()));
    // The fraction is left out when it is zero, so a row that expects no fraction also proves that
    // the time was cut to whole seconds. The count is in microseconds: half a second is 500000 and
    // prints as ".500000".
    if (tod.subseconds().count() != 0)
        length += std::snprintf(text + length, sizeof text - length, ".%06lld",
                                static_cast<long long>(tod.subseconds().count()));
    // Appends at length, where the text so far ends. The longest form, with "Wednesday" and a
    // fraction, has 43 characters, so it stays well inside the buffer.
    std::snprintf(text + length, sizeof text - length, " %c%02ld:%02ld", offset_minutes < 0 ? '-' : '+', magnitude / 60,
                  magnitude % 60);
    return QString::fromLatin1(text);
}

// Dates used below; checked here so that a mistyped date cannot pass silently.
constexpr sys_days sunday_june_16{2024y / June / 16d};
constexpr sys_days spring_forward{2024y / March / 31d}; // Europe: 02:00 CET becomes 03:00 CEST at 01:00 UTC
constexpr sys_days fall_back{2024y / October / 27d};    // Europe: 03:00 CEST becomes 02:00 CET at 01:00 UTC
static_assert(weekday{sunday_june_16} == Sunday);
static_assert(weekday{spring_forward} == Sunday);
static_assert(weekday{fall_back} == Sunday);

} // namespace

// Runs the clocks against a time the test chooses. A case sets up to three things that reach
// beyond its own function: the local zone through a LocalZone object, Globals::server_time_delay,
// and the clock source, which read_fake_now serves from fake_now. These must be in place before
// EventsTZ is asked for a time. Because they are process-wide, init and cleanup hold a
// SharedStateGuard around each test function and each data row.
class TestClock final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void clocks_data();
    void clocks();
    void delayIsReadOnEveryCall();
    void englishWeekdaysUnderOtherLocale();
    void systemClockRestored();
    void secondsToDuration_data();
    void secondsToDuration();

private:
    // Held by pointer because it is created in init and destroyed in cleanup; it is null between
    // cases.
    std::unique_ptr<tavrel::test::SharedStateGuard> shared_;
};

void TestClock::initTestCase() {
    // The zone database must know the zones the cases use, or every local time would silently be UTC.
    const LocalZone berlin("Europe/Berlin");
    // Winter and summer are both checked, in seconds east of UTC: a zone fixed at one hour would
    // pass the first line and fail the second. When this function fails, QtTest runs none of the
    // cases.
    QCOMPARE(local_offset(sys_days{2024y / January / 15d}), 3600L);
    QCOMPARE(local_offset(sys_days{2024y / July / 15d}), 7200L);
}

// QtTest calls this before every test function and again before every data row, so no row starts
// with the guard of the one before.
void TestClock::init() { shared_ = std::make_unique<tavrel::test::SharedStateGuard>(); }

// Runs after a failed case as well, so the guard is released even when a QCOMPARE has left the
// test function early.
void TestClock::cleanup() { shared_.reset(); }

// Zone, delay in seconds and the undelayed instant go in; the two times in the format of describe
// and the weekday on the server come out. The server is at +03:00 throughout, so its expected time
// is the UTC time plus three hours, less the delay.
void TestClock::clocks_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<double>("delay");
    QTest::addColumn<tavrel::Instant>("now");
    QTest::addColumn<QString>("serverTime");
    QTest::addColumn<QString>("userTime");
    QTest::addColumn<QString>("serverDay");

    const sys_days monday = sunday_june_16 + days{1};
    const sys_days tuesday = sunday_june_16 + days{2};

    // 22:30:15.7 UTC plus three hours is 01:30:15.7 on the 17th, and the fraction is cut off, not
    // rounded up to 16.
    QTest::newRow("UTC, Sunday evening is Monday on the server")
        << "UTC"_ba << 0.0 << utc(sunday_june_16, 22h + 30min + 15s + 700ms) << u"2024-06-17 Monday 01:30:15 +03:00"_s
        << u"2024-06-16 Sunday 22:30:15 +00:00"_s << u"Monday"_s;

    // A delay of 90 s: the clocks run 1:30 behind, and the server weekday turns 90 s after server midnight.
    QTest::newRow("delay 90, midday") << "UTC"_ba << 90.0 << server(monday, 12h + 300ms)
                                      << u"2024-06-17 Monday 11:58:30 +03:00"_s
                                      << u"2024-06-17 Monday 08:58:30 +00:00"_s << u"Monday"_s;
    // 00:01:29.999 is cut to 00:01:29, and 90 s earlier is still 23:59:59 on Monday.
    QTest::newRow("delay 90, server midnight passed by 89.999 s")
        << "UTC"_ba << 90.0 << server(tuesday, 1min + 29s + 999ms) << u"2024-06-17 Monday 23:59:59 +03:00"_s
        << u"2024-06-17 Monday 20:59:59 +00:00"_s << u"Monday"_s;
    // One millisecond later than the row above, the delayed clock reaches 00:00:00 on Tuesday. The
    // user in UTC is still on Monday, so the weekday given cannot come from the local date.
    QTest::newRow("delay 90, server midnight passed by 90 s")
        << "UTC"_ba << 90.0 << server(tuesday, 1min + 30s) << u"2024-06-18 Tuesday 00:00:00 +03:00"_s
        << u"2024-06-17 Monday 21:00:00 +00:00"_s << u"Tuesday"_s;
    // The half second is cut first, so this gives the same times as the row above.
    QTest::newRow("delay 90, server midnight passed by 90.5 s")
        << "UTC"_ba << 90.0 << server(tuesday, 1min + 30s + 500ms) << u"2024-06-18 Tuesday 00:00:00 +03:00"_s
        << u"2024-06-17 Monday 21:00:00 +00:00"_s << u"Tuesday"_s;

    // The cut to whole seconds comes before the delay is subtracted.
    QTest::newRow("delay 2.5 at 10:00:07.9 server time")
        << "UTC"_ba << 2.5 << server(monday, 10h + 7s + 900ms) << u"2024-06-17 Monday 10:00:04.500000 +03:00"_s
        << u"2024-06-17 Monday 07:00:04.500000 +00:00"_s << u"Monday"_s;
    // 10:00:08.1 is cut to 10:00:08, less 0.25 gives 07.75. Subtracting first and cutting
    // afterwards would give 07 with no fraction.
    QTest::newRow("delay 0.25 leaves three quarters of a second")
        << "UTC"_ba << 0.25 << server(monday, 10h + 8s + 100ms) << u"2024-06-17 Monday 10:00:07.750000 +03:00"_s
        << u"2024-06-17 Monday 07:00:07.750000 +00:00"_s << u"Monday"_s;

    // A local zone three hours ahead of UTC shows the server's date and time.
    QTest::newRow("local zone Etc/GMT-3")
        << "Etc/GMT-3"_ba << 0.0 << utc(sunday_june_16, 22h + 30min + 15s + 700ms)
        << u"2024-06-17 Monday 01:30:15 +03:00"_s << u"2024-06-17 Monday 01:30:15 +03:00"_s << u"Monday"_s;
    // The last second of Sunday on the server: 20:59:59 UTC plus three hours.
    QTest::newRow("local zone Asia/Baghdad")
        << "Asia/Baghdad"_ba << 0.0 << utc(sunday_june_16, 20h + 59min + 59s) << u"2024-06-16 Sunday 23:59:59 +03:00"_s
        << u"2024-06-16 Sunday 23:59:59 +03:00"_s << u"Sunday"_s;

    // A local zone on a later date than the server: the weekday given is still the server's.
    QTest::newRow("local zone a day ahead of the server")
        << "Pacific/Kiritimati"_ba << 0.0 << utc(monday, 12h) << u"2024-06-17 Monday 15:00:00 +03:00"_s
        << u"2024-06-18 Tuesday 02:00:00 +14:00"_s << u"Monday"_s;

    // Daylight saving: the offset is the one in force at that instant; both clocks stay one instant.
    QTest::newRow("Berlin, last second of winter time")
        << "Europe/Berlin"_ba << 0.0 << utc(spring_forward, 59min + 59s + 500ms)
        << u"2024-03-31 Sunday 03:59:59 +03:00"_s << u"2024-03-31 Sunday 01:59:59 +01:00"_s << u"Sunday"_s;
    // Half a second after the row above, the local clock goes from 01:59:59 to 03:00:00, while the
    // server clock moves on by one second.
    QTest::newRow("Berlin, first second of summer time")
        << "Europe/Berlin"_ba << 0.0 << utc(spring_forward, 1h) << u"2024-03-31 Sunday 04:00:00 +03:00"_s
        << u"2024-03-31 Sunday 03:00:00 +02:00"_s << u"Sunday"_s;
    // Local 02:30 happens twice on this day. This is the first time, at 00:30 UTC, and only the
    // offset +02:00 tells it from the one an hour later.
    QTest::newRow("Berlin, 02:30 before the clocks go back")
        << "Europe/Berlin"_ba << 0.0 << utc(fall_back, 30min) << u"2024-10-27 Sunday 03:30:00 +03:00"_s
        << u"2024-10-27 Sunday 02:30:00 +02:00"_s << u"Sunday"_s;
    QTest::newRow("Berlin, last second of summer time")
        << "Europe/Berlin"_ba << 0.0 << utc(fall_back, 59min + 59s) << u"2024-10-27 Sunday 03:59:59 +03:00"_s
        << u"2024-10-27 Sunday 02:59:59 +02:00"_s << u"Sunday"_s;
    // One second after the row above, the local time falls back from 02:59:59 to 02:00:00, while
    // the server goes on from 03:59:59 to 04:00:00.
    QTest::newRow("Berlin, first second of winter time")
        << "Europe/Berlin"_ba << 0.0 << utc(fall_back, 1h) << u"2024-10-27 Sunday 04:00:00 +03:00"_s
        << u"2024-10-27 Sunday 02:00:00 +01:00"_s << u"Sunday"_s;
    QTest::newRow("Berlin, 02:30 in the repeated hour")
        << "Europe/Berlin"_ba << 0.0 << utc(fall_back, 1h + 30min) << u"2024-10-27 Sunday 04:30:00 +03:00"_s
        << u"2024-10-27 Sunday 02:30:00 +01:00"_s << u"Sunday"_s;
    // The delay is taken off the instant before it is expressed locally: 90 s back crosses the change.
    QTest::newRow("Berlin, delay 90 reaches back into summer time")
        << "Europe/Berlin"_ba << 90.0 << utc(fall_back, 1h + 30s) << u"2024-10-27 Sunday 03:59:00 +03:00"_s
        << u"2024-10-27 Sunday 02:59:00 +02:00"_s << u"Sunday"_s;
}

void TestClock::clocks() {
    QFETCH(QByteArray, zone);
    QFETCH(double, delay);
    QFETCH(tavrel::Instant, now);
    QFETCH(QString, serverTime);
    QFETCH(QString, userTime);
    QFETCH(QString, serverDay);

    // Has to exist before the user clock is read and stay until the end of the function, as the
    // local offset follows from it.
    const LocalZone local(zone);
    tavrel::Globals::server_time_delay = delay;
    fake_now = now;
    // From here on time stands still at fake_now, so the two reads below start from the same
    // instant; with a running clock a second could turn between them.
    tavrel::clock::set_source(&read_fake_now);

    const tavrel::ZonedTime server_time = tavrel::EventsTZ::get_srv_dt();
    // The second part of the pair is the weekday on the server, not the weekday of user_time; the
    // two differ in the Kiritimati row.
    const auto [user_time, user_day_in_server_tz_str] = tavrel::EventsTZ::get_user_dt();

    QCOMPARE(describe(server_time), serverTime);
    QCOMPARE(describe(user_time), userTime);
    QCOMPARE(QString::fromStdString(user_day_in_server_tz_str), serverDay);
    // Both values describe one instant and differ only in offset, so the delay must have been
    // taken off exactly once in each.
    QCOMPARE(micros(user_time.instant), micros(server_time.instant));
    // The footer shows the server clock's time of day in whole seconds.
    QCOMPARE(QString::fromStdString(server_time.hms()), serverTime.section(u' ', 2, 2).left(8));
}

// The clock stands still at 12:00:00 server time, so any difference between the reads comes from
// the changed delay alone: 12:00:00 before and 11:59:00 after.
void TestClock::delayIsReadOnEveryCall() {
    const LocalZone local("UTC");
    fake_now = server(sunday_june_16, 12h);
    tavrel::clock::set_source(&read_fake_now);

    tavrel::Globals::server_time_delay = 0;
    const tavrel::ZonedTime before = tavrel::EventsTZ::get_srv_dt();
    tavrel::Globals::server_time_delay = 60;
    const tavrel::ZonedTime server_after = tavrel::EventsTZ::get_srv_dt();
    const tavrel::ZonedTime user_after = tavrel::EventsTZ::get_user_dt().first;

    QCOMPARE(micros(before.instant) - micros(server_after.instant), qint64{60'000'000});
    // The user clock must pick up the new delay too; with the old one it would be 60 s ahead of
    // the server clock.
    QCOMPARE(micros(user_after.instant), micros(server_after.instant));
}

void TestClock::englishWeekdaysUnderOtherLocale() {
    // Copied into a string because later setlocale calls may overwrite the text that the returned
    // pointer refers to.
    const std::string saved_locale = std::setlocale(LC_ALL, nullptr);
    // A locale counts only when the C library really names weekdays in another language under it.
    const char* chosen = nullptr;
    // The same locale goes by different spellings on different systems, so each is tried in turn;
    // setlocale returns null and changes nothing when a name is not installed.
    for (const char* candidate : {"fr_FR.UTF-8", "de_DE.UTF-8", "fr_FR.utf8", "de_DE.utf8", "fr_FR", "de_DE"}) {
        if (!std::setlocale(LC_ALL, candidate))
            continue;
        // Monday, 17 June 2024: tm_year counts from 1900, tm_mon from January as 0, and tm_wday
        // from Sunday as 0. The weekday name comes from tm_wday, which strftime does not derive
        // from the date.
        std::tm monday{};
        monday.tm_year = 2024 - 1900;
        monday.tm_mon = 5;
        monday.tm_mday = 17;
        monday.tm_wday = 1;
        char name[64];
        // strftime returns 0 when the name does not fit. A locale that loads but still says
        // "Monday" would prove nothing, so the search goes on.
        if (std::strftime(name, sizeof name, "%A", &monday) > 0 && std::string(name) != "Monday") {
            chosen = candidate;
            break;
        }
    }
    if (!chosen) {
        // A candidate that loaded but was rejected may still be in force, and QSKIP leaves the
        // function, so the locale is put back first.
        std::setlocale(LC_ALL, saved_locale.c_str());
        QSKIP("no French or German locale is installed (add fr_FR.UTF-8 or de_DE.UTF-8 to /etc/locale.gen and run "
              "locale-gen)");
    }
    qInfo("checking weekday names under the locale %s", chosen);

    // Noon on the server is 09:00 UTC and 11:00 in Berlin in June, so server and user are on the
    // same date and share one list of expected days.
    const LocalZone local("Europe/Berlin");
    tavrel::clock::set_source(&read_fake_now);
    const sys_days monday = sunday_june_16 + days{1};
    QStringList server_days, user_days, local_days, abbreviations, expected_days, expected_abbreviations;
    // Seven days in a row from Monday the 17th to Sunday the 23rd, so each weekday name is asked
    // for once.
    for (int offset = 0; offset < 7; ++offset) {
        fake_now = server(monday + days{offset}, 12h);
        const tavrel::ZonedTime server_time = tavrel::EventsTZ::get_srv_dt();
        const auto [user_time, user_day] = tavrel::EventsTZ::get_user_dt();
        server_days << QString::fromStdString(std::string(server_time.weekday()));
        user_days << QString::fromStdString(user_day);
        local_days << QString::fromStdString(std::string(user_time.weekday()));
        abbreviations << QString::fromStdString(std::string(tavrel::weekday_abbreviation(user_time.weekday_index())));
        // The offset doubles as the index, which requires days_of_week to begin with Monday.
        expected_days << QString::fromStdString(tavrel::EventsTZ::days_of_week[offset]);
    }
    // The results are collected first and compared only after this line: a failing QCOMPARE
    // returns at once and would leave the foreign locale in force for the tests that follow.
    std::setlocale(LC_ALL, saved_locale.c_str());

    expected_abbreviations << u"Mon"_s << u"Tue"_s << u"Wed"_s << u"Thu"_s << u"Fri"_s << u"Sat"_s << u"Sun"_s;
    // The program's own table is checked against literal names before it serves as the expected
    // value below; otherwise a wrong name in it could match itself.
    QCOMPARE(expected_days, QStringList({u"Monday"_s, u"Tuesday"_s, u"Wednesday"_s, u"Thursday"_s, u"Friday"_s,
                                         u"Saturday"_s, u"Sunday"_s}));
    QCOMPARE(server_days, expected_days);
    QCOMPARE(user_days, expected_days);
    QCOMPARE(local_days, expected_days);
    QCOMPARE(abbreviations, expected_abbreviations);
}

void TestClock::systemClockRestored() {
    fake_now = utc(sunday_june_16, 12h);
    tavrel::clock::set_source(&read_fake_now);
    // The replaced source is handed through as it is: clock::now applies neither the delay nor the
    // cut to whole seconds.
    QCOMPARE(micros(tavrel::clock::now()), micros(fake_now));

    // A null source brings back the system clock. Its reading cannot be known beforehand, so it is
    // bracketed between two direct readings.
    tavrel::clock::set_source(nullptr);
    const auto before = time_point_cast<microseconds>(system_clock::now());
    const tavrel::Instant now = tavrel::clock::now();
    // Cut to microseconds like the first reading; the comparisons allow equality because all three
    // may fall within the same microsecond.
    const auto after = time_point_cast<microseconds>(system_clock::now());
    QVERIFY(before <= now);
    QVERIFY(now <= after);
}

void TestClock::secondsToDuration_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<qint64>("microseconds");

    QTest::newRow("zero") << 0.0 << qint64{0};
    QTest::newRow("whole") << 90.0 << qint64{90'000'000};
    QTest::newRow("half") << 2.5 << qint64{2'500'000};
    // 0.1 has no exact binary form, so the result must be brought to the nearest whole
    // microsecond.
    QTest::newRow("tenth") << 0.1 << qint64{100'000};
    QTest::newRow("one microsecond") << 0.000001 << qint64{1};
    QTest::newRow("rounded to nearest microsecond") << 0.0000014 << qint64{1};
    // 1.6 microseconds gives 2, where plain truncation would give 1; the 1.4 in the row above
    // gives 1 either way.
    QTest::newRow("rounded up") << 0.0000016 << qint64{2};
    QTest::newRow("negative") << -1.5 << qint64{-1'500'000};
    QTest::newRow("a day") << 86400.0 << qint64{86'400'000'000};
}

void TestClock::secondsToDuration() {
    QFETCH(double, seconds);
    QFETCH(qint64, microseconds);
    // The braces reject a narrowing conversion at compile time, so the count must be an integer
    // that fits into 64 bits.
    QCOMPARE(qint64{tavrel::seconds_to_duration(seconds).count()}, microseconds);
}

QTEST_APPLESS_MAIN(TestClock)
#include "test_clock.moc"
