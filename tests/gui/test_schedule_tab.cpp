// The Schedule tab: its header and the schedule listed as the document gives it, the line it adds to the
// activity log, and a text that cannot be edited.
#include "core/documents.h"
#include "core/schedule.h"
#include "gui/schedule_tab.h"
#include "gui/window.h"
#include "support/input.h"
#include "tabs_window.h"

#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>

#include <string_view>

using namespace tavrel;

namespace {

using tavrel::test::example_schedule;
using tavrel::test::type_into;

// Both the header and the log expectations use this address, so the tests check where it appears,
// not what it is.
QString schedule_url() { return document_url(Document::schedule); }

} // namespace

// Each test, and each data row, gets its own window from init() and loses it in cleanup(), so the
// single log entry and the single schedule text belong to that run alone. The schedule goes into
// the frame at index 2.
class TestScheduleTab final : public QObject, private test::TabsWindow {
    Q_OBJECT

private slots:
    void init() { open(); }
    void cleanup() { close(); }

    void schedule_tab_data();
    void schedule_tab();
    void schedule_tab_reports_and_is_read_only();
};

// Each row pairs a JSON document with the text expected after the header: the event's name on a
// line, each weekday indented by two spaces with its times joined by ", ", then a blank line to
// close the event.
void TestScheduleTab::schedule_tab_data() {
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("listing");

    QTest::newRow("empty document") << QByteArray("{}") << QString();
    QTest::newRow("event without weekdays") << QByteArray(R"({"Roc": {}})") << QStringLiteral("Roc\n\n");
    // The blank after the colon stays even when no times follow it.
    QTest::newRow("weekday without times") << QByteArray(R"({"Roc": {"Monday": []}})")
                                           << QStringLiteral("Roc\n  Monday: \n\n");
    // Calendar order would put Monday first, and sorting the times would put 08:00 before 18:30;
    // both must stay as written.
    QTest::newRow("weekdays in document order")
        << QByteArray(R"({"Roc": {"Friday": ["20:00"], "Monday": ["18:30", "08:00"]}})")
        << QStringLiteral("Roc\n  Friday: 20:00\n  Monday: 18:30, 08:00\n\n");
    QTest::newRow("events in document order, unknown names and keys kept")
        << QByteArray(R"({"Zeta Raid": {"Montag": ["10:00"]}, "Ghost Hunt": {"Sunday": ["21:00", "23:00"]}})")
        << QStringLiteral("Zeta Raid\n  Montag: 10:00\n\nGhost Hunt\n  Sunday: 21:00, 23:00\n\n");
    // Text taken as HTML would lose its tags in toPlainText(), so their presence shows that
    // nothing was interpreted.
    QTest::newRow("markup shown as text") << QByteArray(R"({"<b>Roc</b> & co": {"Monday": ["12:00"]}})")
                                          << QStringLiteral("<b>Roc</b> & co\n  Monday: 12:00\n\n");
    // "9:05" gains no leading zero and "noon" is not dropped: times are handled as strings, not
    // parsed.
    QTest::newRow("times printed as the document gives them")
        << QByteArray(R"({"Roc": {"Monday": ["9:05", "noon", "14:00"]}})")
        << QStringLiteral("Roc\n  Monday: 9:05, noon, 14:00\n\n");
}

void TestScheduleTab::schedule_tab() {
    QFETCH(QByteArray, document);
    QFETCH(QString, listing);

    const auto schedule = parse_schedule(std::string_view(document.constData(), document.size()));
    create_schedule_frame(tab_frames_, 2, *schedule);
    // The activity log is a QTextEdit, which is no QPlainTextEdit, so this search by type cannot
    // pick it up.
    auto* text = root_->findChild<QPlainTextEdit*>();
    QVERIFY(text);
    QVERIFY(tab_frames_[2]->isAncestorOf(text));

    const QString header = QStringLiteral("Event Schedule\n"
                                          "\n"
                                          "All times on this tab are shown in server time (GMT+3).\n"
                                          "Timers on the Events tab are based on your local/actual time.\n"
                                          "\n"
                                          "Remember that all times listed on this tab are in GMT+3 server time.\n"
                                          "\n") +
                           schedule_url() + QStringLiteral("\n\n");
    const QString shown = text->toPlainText();
    // Cutting at the header's length lets a wrong header and a wrong listing fail separately.
    QCOMPARE(shown.left(header.size()), header);
    QCOMPARE(shown.mid(header.size()), listing);
}

void TestScheduleTab::schedule_tab_reports_and_is_read_only() {
    const auto schedule = parse_schedule(example_schedule);
    create_schedule_frame(tab_frames_, 2, *schedule);
    auto* text = root_->findChild<QPlainTextEdit*>();
    QVERIFY(text);

    // The log is compared whole, so a second entry or a line break after the address would fail.
    QCOMPARE(root_->findChild<QTextEdit*>(QStringLiteral("activity_log"))->toPlainText(),
             QStringLiteral("~~~ Tavrel Events ~~~\n[16:00:00] Events schedule loaded:\n") + schedule_url());

    show_window();
    QVERIFY(text->isReadOnly());
    const QString before = text->toPlainText();
    type_into(text);
    QCOMPARE(text->toPlainText(), before);
}

QTEST_MAIN(TestScheduleTab)
#include "test_schedule_tab.moc"
