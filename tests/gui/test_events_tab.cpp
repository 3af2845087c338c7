// The Events tab built from tooltip texts already read: its rows and their layout, check boxes and tick states,
// the selection they make, and the hover texts of the events.
#include "core/event.h"
#include "core/global_vars.h"
#include "gui/events_tab.h"
#include "gui/tooltip.h"
#include "support/input.h"
#include "tabs_window.h"

#include <QCheckBox>
#include <QCursor>
#include <QEnterEvent>
#include <QLabel>
#include <QTabWidget>
#include <QTest>

using namespace tavrel;

namespace {

using tavrel::test::enter;
using tavrel::test::leave;
using tavrel::test::left_names;
using tavrel::test::names_of;
using tavrel::test::right_names;
using tavrel::test::selected_names;

// A button label as shown: "&&" is a literal ampersand, a single "&" only marks a shortcut.
QString shown_label(const QString& text) {
    // Drops an ampersand and keeps the character after it unseen: "Anubis && Isis" gives "Anubis &
    // Isis" and "&Roc" gives "Roc". An ampersand at the very end has no character after it and is
    // kept.
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        shown += text[i];
    }
    return shown;
}

} // namespace

// Builds the tab with build_events() and looks at it from both sides: the records that the program
// works with, and the check boxes and labels found in the window. Ticks are made by mouse or
// through a record's variable, and after connect_selection() the selection in EventsTZ has to
// follow either way. Tests that use the mouse or measure positions show the window first.
class TestEventsTab final : public QObject, private test::TabsWindow {
    Q_OBJECT

private slots:
    void init() { open(); }
    void cleanup() { close(); }

    void events_tab_structure();
    void check_box_and_tick_state_follow_each_other();
    void selection_data();
    void selection();
    void selection_follows_user_clicks();
    void first_selection_from_existing_ticks();
    void event_tooltips();
};

void TestEventsTab::events_tab_structure() {
    const EventFrame frame = build_events();
    show_window();

    QCOMPARE(names_of(frame.event_data_left), left_names);
    QCOMPARE(names_of(frame.event_data_right), right_names);
    QVERIFY(frame.str_next_events);
    QCOMPARE(frame.str_next_events->get(), QStringLiteral("Next Event: None"));
    auto* line = root_->findChild<QLabel*>(QStringLiteral("label_next_events"));
    QVERIFY(line);
    QCOMPARE(line->text(), QStringLiteral("Next Event: None"));
    QCOMPARE(line->textFormat(), Qt::PlainText);
    QVERIFY(tab_frames_[0]->isAncestorOf(line));

    // Each column top to bottom, the right column beside the left, every row below the next-events line.
    const int line_bottom = line->mapTo(root_, QPoint(0, line->height())).y();
    // A negative position stands for "not known yet", here and for column_x; the first column, or
    // the first row of a column, fills it in.
    int left_x = -1;
    for (const QStringList* names : {&left_names, &right_names}) {
        // Starts again at the line's bottom edge for each column, so both columns are checked from
        // their own first row.
        int previous_y = line_bottom;
        int column_x = -1;
        for (const QString& name : *names) {
            const EventRecord row = record(frame, name);
            QVERIFY2(row.time && row.variable, qPrintable(name));
            QCOMPARE(row.time->get(), QStringLiteral("00:00:00"));
            QCOMPARE(row.variable->get(), false);

            QCheckBox* box = check_box(name);
            QVERIFY2(box, qPrintable(name));
            // Button texts use the ampersand as a shortcut mark, so a name such as "Anubis & Isis"
            // has to be undone from its escaped form before it can be compared.
            QCOMPARE(shown_label(box->text()), name);
            QVERIFY(!box->isChecked());
            QVERIFY(tab_frames_[0]->isAncestorOf(box));
            const QPoint at = box->mapTo(root_, QPoint(0, 0));
            // Strictly greater, so two rows at the same height fail as well.
            QVERIFY2(at.y() > previous_y, qPrintable(name));
            previous_y = at.y();
            if (column_x < 0)
                column_x = at.x();
            QCOMPARE(at.x(), column_x);

            auto* countdown = root_->findChild<QLabel*>(QStringLiteral("countdown ") + name);
            QVERIFY2(countdown, qPrintable(name));
            QCOMPARE(countdown->text(), QStringLiteral("00:00:00"));
            // Within a row the countdown stands to the left of the check box.
            QVERIFY(countdown->mapTo(root_, QPoint(0, 0)).x() < at.x());
        }
        if (left_x < 0)
            left_x = column_x;
        else
            QVERIFY(column_x > left_x);
    }

    // The columns stand side by side from the left: a wider window leaves them where they are.
    const auto right_column_x = [&] {
        return root_->findChild<QLabel*>(QStringLiteral("countdown Special Trade"))->mapTo(root_, QPoint(0, 0)).x();
    };
    // Measured before the resize as the value to compare with.
    const int narrow = right_column_x();
    root_->resize(root_->width() + 600, root_->height());
    // Waits until the new width has reached the tab widget. Without it, the comparison below could
    // pass on the old layout.
    QTRY_COMPARE(root_->findChild<QTabWidget*>()->width(), root_->width());
    QCOMPARE(right_column_x(), narrow);
}

void TestEventsTab::check_box_and_tick_state_follow_each_other() {
    const EventFrame frame = build_events();
    show_window();
    const EventRecord roc = record(frame, QStringLiteral("Roc"));
    QCheckBox* box = check_box(QStringLiteral("Roc"));

    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(box->isChecked());
    QCOMPARE(roc.variable->get(), true);
    // The other direction: a value set by the program has to show in the box without a click.
    roc.variable->set(false);
    QVERIFY(!box->isChecked());
    roc.variable->set(true);
    QVERIFY(box->isChecked());
    // The box was last ticked by the program, not by the mouse. A click that now gives false shows
    // that box and variable have not drifted apart.
    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(roc.variable->get(), false);
}

void TestEventsTab::selection_data() {
    QTest::addColumn<QStringList>("writes"); // "+Name" ticks, "-Name" unticks
    QTest::addColumn<QStringList>("expected");

    // Daily Reset is ticked first but listed last, because the selection is read in the order of
    // the rows.
    QTest::newRow("display order, not ticking order")
        << QStringList{QStringLiteral("+Daily Reset"), QStringLiteral("+Tavrels Clash")}
        << QStringList{QStringLiteral("Tavrels Clash"), QStringLiteral("Daily Reset")};
    QTest::newRow("unticking removes at once")
        << QStringList{QStringLiteral("+Daily Reset"), QStringLiteral("+Tavrels Clash"), QStringLiteral("-Daily Reset")}
        << QStringList{QStringLiteral("Tavrels Clash")};
    // The ticks alternate between far-apart rows; the result lists the left column from the top
    // and then the right one.
    QTest::newRow("left column before right column")
        << QStringList{QStringLiteral("+Roc"), QStringLiteral("+Clash of the Gods"), QStringLiteral("+Special Trade"),
                       QStringLiteral("+Unique Clash")}
        << QStringList{QStringLiteral("Unique Clash"), QStringLiteral("Clash of the Gods"),
                       QStringLiteral("Special Trade"), QStringLiteral("Roc")};
    // A second tick of the same event must not list it twice.
    QTest::newRow("writing an unchanged value") << QStringList{QStringLiteral("+Roc"), QStringLiteral("+Roc")}
                                                << QStringList{QStringLiteral("Roc")};
    QTest::newRow("all unticked again")
        << QStringList{QStringLiteral("+Roc"), QStringLiteral("+Medusa"), QStringLiteral("-Roc"), QStringLiteral("-Medusa")}
        << QStringList();
}

void TestEventsTab::selection() {
    QFETCH(QStringList, writes);
    QFETCH(QStringList, expected);

    const EventFrame frame = build_events();
    connect_selection(frame.event_data_left, frame.event_data_right);
    // Connecting with nothing ticked gives an empty selection, which is the starting point for the
    // writes below.
    QCOMPARE(selected_names(), QStringList());

    for (const QString& write : writes) {
        // The first character is the sign, so "-Daily Reset" looks up "Daily Reset".
        const EventRecord row = record(frame, write.mid(1));
        // A misspelled name in the table stops here, before the pointer is used.
        QVERIFY2(row.variable, qPrintable(write));
        const bool tick = write.startsWith(QLatin1Char('+'));
        row.variable->set(tick);
        // Each write updates the selection before anything else runs.
        QCOMPARE(selected_names().contains(write.mid(1)), tick);
    }
    // The check inside the loop looks at one name at a time; this one also covers order,
    // duplicates and leftovers.
    QCOMPARE(selected_names(), expected);
}

void TestEventsTab::selection_follows_user_clicks() {
    const EventFrame frame = build_events();
    connect_selection(frame.event_data_left, frame.event_data_right);
    show_window();

    QTest::mouseClick(check_box(QStringLiteral("Daily Reset")), Qt::LeftButton);
    // The selection has to hold the event's plain name, with one ampersand, not the escaped text
    // of the button.
    QTest::mouseClick(check_box(QStringLiteral("Anubis & Isis")), Qt::LeftButton);
    QTest::mouseClick(check_box(QStringLiteral("Tavrels Clash")), Qt::LeftButton);
    QCOMPARE(selected_names(), (QStringList{QStringLiteral("Tavrels Clash"), QStringLiteral("Anubis & Isis"),
                                       QStringLiteral("Daily Reset")}));
    QTest::mouseClick(check_box(QStringLiteral("Anubis & Isis")), Qt::LeftButton);
    QCOMPARE(selected_names(), (QStringList{QStringLiteral("Tavrels Clash"), QStringLiteral("Daily Reset")}));
}

void TestEventsTab::first_selection_from_existing_ticks() {
    const EventFrame frame = build_events();
    // A leftover that connect_selection() has to replace, not add to. The ticks are set before it
    // runs, so it must read the existing states and not wait for a change.
    EventsTZ::valid_events = {"stale"};
    record(frame, QStringLiteral("Medusa")).variable->set(true);
    record(frame, QStringLiteral("BA Job")).variable->set(true);
    connect_selection(frame.event_data_left, frame.event_data_right);
    // BA Job was ticked after Medusa but stands before it, as display order applies to the first
    // selection too.
    QCOMPARE(selected_names(), (QStringList{QStringLiteral("BA Job"), QStringLiteral("Medusa")}));
}

void TestEventsTab::event_tooltips() {
    // Texts are keyed by event name; the events not named here get none.
    build_events({{"Roc", "Giant bird.\nSeen over the desert."}, {"Medusa", "<b>Stone</b> gaze"}});
    show_window();

    // Set before the pointer enters, since the popup opens relative to it: 300 + 15 and 200 + 10
    // give 315, 210.
    QCursor::setPos(300, 200);
    QCheckBox* roc = check_box(QStringLiteral("Roc"));
    enter(roc);
    QVERIFY(ToolTip::tooltip);
    // A plain pointer, good until leave(roc) closes the popup and not used after that.
    QWidget* popup = ToolTip::tooltip;
    const auto* label = popup->findChild<QLabel*>();
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("Giant bird.\nSeen over the desert."));
    QCOMPARE(popup->pos(), QCursor::pos() + QPoint(15, 10));
    // The fixed numbers also fail when the pointer did not go where setPos() sent it, which the
    // line above would not notice.
    QCOMPARE(popup->pos(), QPoint(315, 210));
    QCOMPARE(popup->parentWidget(), roc);
    // The popup stays where the pointer entered.
    QCursor::setPos(340, 215);
    QCOMPARE(popup->pos(), QPoint(315, 210));
    leave(roc);
    QVERIFY(!ToolTip::tooltip);

    QCheckBox* medusa = check_box(QStringLiteral("Medusa"));
    enter(medusa);
    QVERIFY(ToolTip::tooltip);
    // Looked up anew, because the label found before belonged to the first popup.
    label = ToolTip::tooltip->findChild<QLabel*>();
    QCOMPARE(label->text(), QStringLiteral("<b>Stone</b> gaze"));
    // As plain text the tags are shown to the user as they were written.
    QCOMPARE(label->textFormat(), Qt::PlainText);
    leave(medusa);
    QVERIFY(!ToolTip::tooltip);

    // An event without a tooltip text opens nothing, and leaving it finds nothing to close.
    QCheckBox* ghost_hunt = check_box(QStringLiteral("Ghost Hunt"));
    enter(ghost_hunt);
    QVERIFY(!ToolTip::tooltip);
    leave(ghost_hunt);
    QVERIFY(!ToolTip::tooltip);
}

QTEST_MAIN(TestEventsTab)
#include "test_events_tab.moc"
