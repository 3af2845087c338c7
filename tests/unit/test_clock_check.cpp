// The clock check: reading a web server's Date header and comparing it with the computer's clock.
#include "core/clock_check.h"
#include "support/test_support.h"

#include <QTest>

using namespace tavrel;
using namespace std::chrono;

// Test data columns carry their values through Qt's meta-type system, so the optional instant is
// declared to it. The macro specialises a Qt template and therefore stands at global scope,
// outside the anonymous namespace below.
Q_DECLARE_METATYPE(std::optional<tavrel::Instant>)

namespace {

using tavrel::test::utc;

// The server's answer in these cases states 2026-12-16 08:00:00 UTC.
constexpr const char* stated = "Wed, 16 Dec 2026 08:00:00 GMT";

} // namespace

// Each test is a pair of slots: QtTest calls the one ending in `_data` to fill a table, then runs
// its partner once per row, which fetches the columns by name. A column renamed in one slot must
// be renamed in the other.
class TestClockCheck final : public QObject {
    Q_OBJECT

private slots:
    // An empty optional in "expected" means that the parser has to refuse the text; otherwise the
    // column holds the exact instant.
    void http_dates_data() {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<std::optional<Instant>>("expected");
        const Instant nov94 = utc(1994, 11, 6, 8, 49, 37);
        QTest::newRow("preferred form") << QByteArray("Sun, 06 Nov 1994 08:49:37 GMT") << std::optional{nov94};
        QTest::newRow("blanks around the value")
            << QByteArray("  Sun, 06 Nov 1994 08:49:37 GMT\t") << std::optional{nov94};
        QTest::newRow("obsolete RFC 850 form")
            << QByteArray("Sunday, 06-Nov-94 08:49:37 GMT") << std::optional{nov94};
        // A two-digit year is placed by the reference time of December 2026 that http_dates()
        // passes: 43 becomes 2043, 17 years ahead, while 94 in the row above becomes 1994, as 2094
        // would lie 68 years ahead.
        QTest::newRow("RFC 850 year within 50 years ahead is this century")
            << QByteArray("Friday, 06-Nov-43 08:49:37 GMT") << std::optional{utc(2043, 11, 6, 8, 49, 37)};
        // This form pads a one-digit day with a second blank and names no zone; the time is still
        // read as UTC.
        QTest::newRow("asctime form, one-digit day") << QByteArray("Sun Nov  6 08:49:37 1994") << std::optional{nov94};
        QTest::newRow("asctime form, two-digit day")
            << QByteArray("Wed Dec 16 08:00:00 2026") << std::optional{utc(2026, 12, 16, 8, 0, 0)};
        // Second 60 is accepted but folded onto second 59, so the result stays in 2025 and does
        // not roll over into the new year.
        QTest::newRow("leap second") << QByteArray("Wed, 31 Dec 2025 23:59:60 GMT")
                                     << std::optional{utc(2025, 12, 31, 23, 59, 59)};
        const std::optional<Instant> none;
        QTest::newRow("empty") << QByteArray() << none;
        // 6 November 1994 was a Sunday, so the weekday is checked against the date and not just
        // skipped.
        QTest::newRow("weekday does not match the date") << QByteArray("Mon, 06 Nov 1994 08:49:37 GMT") << none;
        QTest::newRow("another zone") << QByteArray("Sun, 06 Nov 1994 08:49:37 UTC") << none;
        QTest::newRow("numeric offset") << QByteArray("Sun, 06 Nov 1994 08:49:37 +0000") << none;
        // Rolled over, 31 November would be 1 December 1994, which was a Thursday. The weekday
        // therefore fits, and only a check of the day against the month's length can refuse this
        // row.
        QTest::newRow("no such day") << QByteArray("Thu, 31 Nov 1994 08:49:37 GMT") << none;
        QTest::newRow("hour 24") << QByteArray("Sun, 06 Nov 1994 24:00:00 GMT") << none;
        QTest::newRow("one-digit day in the preferred form") << QByteArray("Sun, 6 Nov 1994 08:49:37 GMT") << none;
        QTest::newRow("lower-case month") << QByteArray("Sun, 06 nov 1994 08:49:37 GMT") << none;
        QTest::newRow("trailing text") << QByteArray("Sun, 06 Nov 1994 08:49:37 GMT; x") << none;
        // Blanks around the value are accepted further up, but here 100 of them bring the text to
        // 129 characters: the length of the whole header counts, not only what remains after
        // trimming.
        QTest::newRow("long text") << QByteArray("Sun, 06 Nov 1994 08:49:37 GMT").append(100, ' ') << none;
        QTest::newRow("digits replaced by letters") << QByteArray("Sun, 06 Nov 19x4 08:49:37 GMT") << none;
    }

    void http_dates() {
        QFETCH(QByteArray, header);
        QFETCH(std::optional<Instant>, expected);
        // The reference time is fixed, so the century chosen for two-digit years does not depend
        // on the day the test runs.
        const std::optional<Instant> parsed = parse_http_date(header.toStdString(), utc(2026, 12, 16, 8, 0, 0));
        // QCOMPARE leaves the function on a mismatch, so `parsed` is known to hold a value when it
        // is dereferenced below.
        QCOMPARE(parsed.has_value(), expected.has_value());
        if (expected)
            QCOMPARE(parsed->time_since_epoch().count(), expected->time_since_epoch().count());
    }

    void differences_data() {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<Instant>("sent");
        QTest::addColumn<Instant>("received");
        QTest::addColumn<QString>("warning");  // empty: no warning
        // Builds an instant on the day that `stated` names, so a row's offset from 08:00:00 can be
        // read straight from its arguments.
        const auto at = [](int h, int m, int s, int ms = 0) { return utc(2026, 12, 16, h, m, s, milliseconds{ms}); };
        QTest::newRow("exact") << QByteArray(stated) << at(8, 0, 0) << at(8, 0, 0) << QString();
        // The limit itself still passes: exactly 10 s gives no warning, 10.001 s in a later row
        // does.
        QTest::newRow("10 s ahead: within the tolerance") << QByteArray(stated) << at(8, 0, 10) << at(8, 0, 10)
                                                          << QString();
        QTest::newRow("10 s behind: within the tolerance") << QByteArray(stated) << at(7, 59, 50) << at(7, 59, 50)
                                                           << QString();
        QTest::newRow("just over 10 s ahead")
            << QByteArray(stated) << at(8, 0, 10, 1) << at(8, 0, 10, 1)
            << QStringLiteral("Your computer's clock is 10 s ahead the time server. Countdowns and alerts follow "
                              "your computer's clock: set it right.");
        // The clock is 10.6 s behind, which the text rounds to 11 s; the 10.001 s of the row
        // before rounds down to 10 s.
        QTest::newRow("just over 10 s behind, rounded to 11 s")
            << QByteArray(stated) << at(7, 59, 49, 400) << at(7, 59, 49, 400)
            << QStringLiteral("Your computer's clock is 11 s behind the time server. Countdowns and alerts follow "
                              "your computer's clock: set it right.");
        QTest::newRow("the mid-point of a slow answer is what counts")
            << QByteArray(stated) << at(7, 59, 50) << at(8, 0, 10) << QString();
        // The mid-point of 08:02:00 and 08:02:10 is 08:02:05, so the difference is 125 s, written
        // as 2 min 5 s.
        QTest::newRow("a slow answer does not hide a wrong clock")
            << QByteArray(stated) << at(8, 2, 0) << at(8, 2, 10)
            << QStringLiteral("Your computer's clock is 2 min 5 s ahead the time server. Countdowns and alerts "
                              "follow your computer's clock: set it right.");
        QTest::newRow("minutes and seconds behind")
            << QByteArray(stated) << at(7, 58, 0) << at(7, 58, 0)
            << QStringLiteral("Your computer's clock is 2 min 0 s behind the time server. Countdowns and alerts "
                              "follow your computer's clock: set it right.");
        // From 3600 s on, the text changes from minutes and seconds to hours and minutes.
        QTest::newRow("exactly one hour: hours and minutes")
            << QByteArray(stated) << at(9, 0, 0) << at(9, 0, 0)
            << QStringLiteral("Your computer's clock is 1 h 0 min ahead the time server. Countdowns and alerts "
                              "follow your computer's clock: set it right.");
        // From 05:04:59.700 to 08:00:00 it is 2 h 55 min 0.3 s; rounding to whole seconds comes
        // out at 2 h 55 min.
        QTest::newRow("a zone set by hand: hours behind")
            << QByteArray(stated) << at(5, 4, 59, 700) << at(5, 4, 59, 700)
            << QStringLiteral("Your computer's clock is 2 h 55 min behind the time server. Countdowns and alerts "
                              "follow your computer's clock: set it right.");
        // Here the header moves, not the clock. Hours are the largest unit, so a full day reads 24
        // h.
        QTest::newRow("a day ahead") << QByteArray("Tue, 15 Dec 2026 08:00:00 GMT") << at(8, 0, 0) << at(8, 0, 0)
                                     << QStringLiteral("Your computer's clock is 24 h 0 min ahead the time server. "
                                                       "Countdowns and alerts follow your computer's clock: set it "
                                                       "right.");
        QTest::newRow("obsolete form") << QByteArray("Wed Dec 16 07:57:00 2026") << at(8, 0, 0) << at(8, 0, 0)
                                       << QStringLiteral("Your computer's clock is 3 min 0 s ahead the time server. "
                                                         "Countdowns and alerts follow your computer's clock: set it "
                                                         "right.");
        // The clock stands at 09:00 as in the one-hour row, so the missing warning comes from the
        // unreadable header alone.
        QTest::newRow("malformed header") << QByteArray("yesterday") << at(9, 0, 0) << at(9, 0, 0) << QString();
        // The mid-point would be 08:30, half an hour off, yet no difference is reported because
        // the two times are in the wrong order.
        QTest::newRow("answer before the request (the clock was set meanwhile)")
            << QByteArray(stated) << at(9, 0, 0) << at(8, 0, 0) << QString();
    }

    void differences() {
        QFETCH(QByteArray, header);
        QFETCH(Instant, sent);
        QFETCH(Instant, received);
        QFETCH(QString, warning);
        const std::optional<Duration> difference = clock_difference(header.toStdString(), sent, received);
        // clock_difference() returns a value only when a warning is due, so the presence of a text
        // in the row also states whether a value is expected.
        QCOMPARE(difference.has_value(), !warning.isEmpty());
        if (difference)
            QCOMPARE(QString::fromStdString(clock_warning_text(*difference)), warning);
    }
};

// Supplies a main() with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestClockCheck)
#include "test_clock_check.moc"
