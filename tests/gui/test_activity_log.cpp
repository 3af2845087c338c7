// The activity log: the banner, time stamps from the local clock (the footer's clock follows the server's), line
// breaks, colours, a log the user cannot edit and the newest line kept in view.
#include "core/clock.h"
#include "core/global_vars.h"
#include "gui/footer.h"
#include "gui/window.h"
#include "shell_window.h"
#include "support/input.h"
#include "support/test_support.h"

#include <QBrush>
#include <QColor>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <chrono>

using namespace tavrel;
using namespace std::chrono_literals;

namespace {

using tavrel::test::fake_now;
using tavrel::test::set_zone;
using tavrel::test::type_into;
using tavrel::test::utc;

} // namespace

// Drives add_activity and reads the result back from the log's text box, as plain lines through
// log_lines() or as the document itself for colours and scrolling. Qt Test runs init() and
// cleanup() around each test and each data row, so each starts with a new window, UTC, a server
// delay of 0 and a fake clock standing at 10:00:00. As that clock moves only when a test sets it,
// stamps can be compared exactly.
class TestActivityLog final : public QObject, private test::ShellWindow {
    Q_OBJECT

private slots:
    void init() { open(); }
    void cleanup() { close(); }

    void banner_is_first_line_without_stamp();
    void stamps_data();
    void stamps();
    void stamp_follows_local_clock_while_footer_follows_server_clock();
    void line_break_starts_line_without_stamp();
    void colours_data();
    void colours();
    void log_is_read_only();
    void newest_line_in_view();
};

void TestActivityLog::banner_is_first_line_without_stamp() {
    // Comparing the whole list also shows that opening the window writes nothing but the banner.
    QCOMPARE(log_lines(), QStringList{QStringLiteral("~~~ Tavrel Events ~~~")});
    add_activity(QStringLiteral("first entry"));
    QCOMPARE(log_lines(), (QStringList{QStringLiteral("~~~ Tavrel Events ~~~"), QStringLiteral("[10:00:00] first entry")}));
}

// The delay goes into Globals::server_time_delay, while adjust is the number of seconds passed to
// add_activity to shift the stamp.
void TestActivityLog::stamps_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<Instant>("now");
    QTest::addColumn<double>("delay");
    QTest::addColumn<double>("adjust");
    QTest::addColumn<QString>("stamp");

    QTest::newRow("plain") << QByteArray("UTC") << utc(2024, 5, 1, 12, 59, 59) << 0.0 << 0.0
                           << QStringLiteral("[12:59:59] ");
    QTest::newRow("adjust 1 s at 12:59:59") << QByteArray("UTC") << utc(2024, 5, 1, 12, 59, 59) << 0.0 << 1.0
                                            << QStringLiteral("[13:00:00] ");
    // The stamp carries no date, so 23:59:59 plus one second wraps to 00:00:00.
    QTest::newRow("adjust over midnight") << QByteArray("UTC") << utc(2024, 5, 1, 23, 59, 59) << 0.0 << 1.0
                                          << QStringLiteral("[00:00:00] ");
    // The fraction must survive until adjust is added: 59.6 + 0.5 = 60.1 s carries into 13:00:00,
    // whereas cutting to 59 first would give 59.5 and the stamp 12:59:59.
    QTest::newRow("fraction of a second") << QByteArray("UTC") << utc(2024, 5, 1, 12, 59, 59, 600ms) << 0.0 << 0.5
                                          << QStringLiteral("[13:00:00] ");
    QTest::newRow("single-digit hour") << QByteArray("UTC") << utc(2024, 5, 1, 7, 5, 9) << 0.0 << 0.0
                                       << QStringLiteral("[07:05:09] ");
    // Berlin is at UTC+2 in July: 10:59:59 becomes 12:59:59, and the adjustment makes it 13:00:00.
    QTest::newRow("Berlin summer time") << QByteArray("Europe/Berlin") << utc(2024, 7, 1, 10, 59, 59) << 0.0 << 1.0
                                        << QStringLiteral("[13:00:00] ");
    // New York is at UTC-5 in January, so 15:30 becomes 10:30.
    QTest::newRow("New York winter time") << QByteArray("America/New_York") << utc(2024, 1, 15, 15, 30, 0) << 0.0
                                          << 0.0 << QStringLiteral("[10:30:00] ");
    // A delay of 3600 s would give 11:00:00 if the stamp followed the server clock.
    QTest::newRow("server-time delay not applied") << QByteArray("UTC") << utc(2024, 5, 1, 10, 0, 0) << 3600.0
                                                   << 0.0 << QStringLiteral("[10:00:00] ");
}

void TestActivityLog::stamps() {
    QFETCH(QByteArray, zone);
    QFETCH(Instant, now);
    QFETCH(double, delay);
    QFETCH(double, adjust);
    QFETCH(QString, stamp);

    // Replaces the zone and clock that open() set; the next open() sets them again, so a row
    // cannot affect the one after it.
    set_zone(zone);
    fake_now = now;
    Globals::server_time_delay = delay;
    add_activity(QStringLiteral("entry"), adjust);
    QCOMPARE(log_lines().constLast(), stamp + QStringLiteral("entry"));
}

void TestActivityLog::stamp_follows_local_clock_while_footer_follows_server_clock() {
    set_zone("UTC");
    fake_now = utc(2024, 5, 1, 10, 0, 0);
    add_activity(QStringLiteral("entry"));
    update_footer(str_server_time_);

    QCOMPARE(log_lines().constLast(), QStringLiteral("[10:00:00] entry"));
    // The server clock runs three hours ahead of UTC here, so the same instant reads 10:00:00 in
    // the log and 13:00:00 in the footer.
    QCOMPARE(str_server_time_->get(), QStringLiteral("Server Time: 13:00:00"));
    // Checks the label as well as the text object, since the user sees only the label.
    QCOMPARE(find<QLabel>("label_server_time")->text(), QStringLiteral("Server Time: 13:00:00"));
}

void TestActivityLog::line_break_starts_line_without_stamp() {
    add_activity(QStringLiteral("Events schedule loaded:\nhttps://example.invalid/events.json"));
    add_activity(QStringLiteral("next"));
    // A stamp belongs to an entry, not to a line: the second line of the first entry has none, and
    // the next entry still starts on a line of its own.
    QCOMPARE(log_lines(), (QStringList{QStringLiteral("~~~ Tavrel Events ~~~"),
                                       QStringLiteral("[10:00:00] Events schedule loaded:"),
                                       QStringLiteral("https://example.invalid/events.json"),
                                       QStringLiteral("[10:00:00] next")}));
}

void TestActivityLog::colours_data() {
    QTest::addColumn<QString>("colour"); // empty: the default
    QTest::addColumn<QColor>("expected");

    QTest::newRow("default") << QString() << QColor(0, 0, 0);
    QTest::newRow("black") << QStringLiteral("black") << QColor(0, 0, 0);
    QTest::newRow("blue") << QStringLiteral("blue") << QColor(0, 0, 255);
    QTest::newRow("purple") << QStringLiteral("purple") << QColor(128, 0, 128);
}

void TestActivityLog::colours() {
    QFETCH(QString, colour);
    QFETCH(QColor, expected);

    // An earlier entry in another colour must not leak into this one.
    add_activity(QStringLiteral("earlier"), 0, QStringLiteral("purple"));
    add_activity(QStringLiteral("earlier"), 0, QStringLiteral("blue"));
    // The default row leaves the colour argument out, so that it tests the parameter's default
    // value rather than an empty name.
    if (colour.isEmpty())
        add_activity(QStringLiteral("first line\nsecond line"));
    else
        add_activity(QStringLiteral("first line\nsecond line"), 0, colour);

    // The whole entry, time stamp included, over both of its lines.
    const QTextDocument* document = log_view()->document();
    // The entry under test fills the last two blocks. With the banner and two earlier entries
    // before it there are 5 blocks, so it starts at number 3.
    const int first = document->blockCount() - 2;
    QCOMPARE(document->findBlockByNumber(first).text(), QStringLiteral("[10:00:00] first line"));
    for (QTextBlock block = document->findBlockByNumber(first); block.isValid(); block = block.next()) {
        int covered = 0;
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextFragment part = fragment.fragment();
            const QBrush brush = part.charFormat().foreground();
            // A fragment without a foreground has an empty brush whose colour is black, which
            // would pass the default and black rows without any colour having been set.
            QVERIFY2(brush.style() != Qt::NoBrush, qPrintable(part.text()));
            QCOMPARE(brush.color(), expected);
            covered += part.length();
        }
        // The fragment lengths must add up to the block's text; otherwise a block that yields no
        // fragments would pass with nothing checked.
        QCOMPARE(covered, block.text().size());
    }
}

void TestActivityLog::log_is_read_only() {
    QTextEdit* log = log_view();
    add_activity(QStringLiteral("entry"));
    QVERIFY(log->isReadOnly());
    const QString before = log->toPlainText();

    // Tries real input as well, since the flag alone does not show that the text stays unchanged.
    type_into(log);
    QCOMPARE(log->toPlainText(), before);

    // Writing an entry leaves it read-only.
    add_activity(QStringLiteral("another"));
    QVERIFY(log->isReadOnly());
}

void TestActivityLog::newest_line_in_view() {
    root_->resize(500, 400);
    root_->show();
    // The scroll bar's range depends on the laid-out size of the view, so the window has to be on
    // screen before entries are measured.
    QVERIFY(QTest::qWaitForWindowExposed(root_));
    QTextEdit* log = log_view();
    QScrollBar* bar = log->verticalScrollBar();

    for (int i = 0; i < 60; ++i)
        add_activity(QStringLiteral("entry %1").arg(i));
    // Without this, a log short enough to fit would have value and maximum both equal to the
    // minimum, and the next check would prove nothing.
    QVERIFY(bar->maximum() > bar->minimum());
    QCOMPARE(bar->value(), bar->maximum());

    // Scrolled back by the user, a new entry brings the end into view again.
    bar->setValue(bar->minimum());
    add_activity(QStringLiteral("newest"));
    QCOMPARE(bar->value(), bar->maximum());
    QTextCursor end(log->document());
    end.movePosition(QTextCursor::End);
    // cursorRect() is in viewport coordinates, so this checks that the end of the text is really
    // visible, not just that the bar stands at its maximum.
    QVERIFY(log->viewport()->rect().contains(log->cursorRect(end)));
    QCOMPARE(log_lines().constLast(), QStringLiteral("[10:00:00] newest"));
}

// Supplies a main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestActivityLog)
#include "test_activity_log.moc"
