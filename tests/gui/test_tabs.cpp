// The Events tab (built from tooltip texts already read) and the Schedule tab.
#include "core/alerts.h"
#include "core/clock.h"
#include "core/documents.h"
#include "core/event.h"
#include "core/global_vars.h"
#include "core/message_queue.h"
#include "core/schedule.h"
#include "gui/events_tab.h"
#include "gui/schedule_tab.h"
#include "gui/settings_widgets.h"
#include "gui/window.h"
#include "gui/ticker.h"
#include "gui/tooltip.h"
#include "support/input.h"
#include "support/test_support.h"

#include <QCheckBox>
#include <QCursor>
#include <QEnterEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <ctime>
#include <map>

using namespace tavrel;

namespace {

using tavrel::test::fake_now;
using tavrel::test::read_fake_now;
using tavrel::test::set_zone;
using tavrel::test::enter;
using tavrel::test::leave;
using tavrel::test::type_into;
using tavrel::test::utc;

// Top to bottom as displayed. This order is a rule, not a convenience: the selection tests expect
// ticked events in it, the left column before the right one.
const QStringList left_names{
    QStringLiteral("Tavrels Clash"), QStringLiteral("Unique Clash"), QStringLiteral("Carnage Arena"),
    QStringLiteral("Ghost Hunt"),    QStringLiteral("BA Random"),    QStringLiteral("BA Party"),
    QStringLiteral("BA Flag"),       QStringLiteral("BA Job"),       QStringLiteral("BA Guild"),
    QStringLiteral("SA Solo"),       QStringLiteral("SA Party"),     QStringLiteral("Clash of the Gods")};
const QStringList right_names{
    QStringLiteral("Special Trade"),   QStringLiteral("Fence Trade"),    QStringLiteral("Capture the Flag"),
    QStringLiteral("Styria Clash"),    QStringLiteral("Anubis & Isis"),  QStringLiteral("Selket & Neith"),
    QStringLiteral("Haroeris & Seth"), QStringLiteral("Roc"),            QStringLiteral("Medusa"),
    QStringLiteral("Fortress War"),    QStringLiteral("Daily Reset")};

// Reads the names from the records themselves, so their order can be compared with the lists above
// without looking at any widget.
QStringList names_of(const EventColumn& column) {
    QStringList names;
    for (const EventRecord& record : column)
        names << QString::fromStdString(record.name);
    return names;
}

// The shared selection in its stored order, unsorted, so that a wrong order fails a comparison.
QStringList selected_names() {
    QStringList names;
    for (const std::string& name : EventsTZ::valid_events)
        names << QString::fromStdString(name);
    return names;
}

// A button label as shown: "&&" is a literal ampersand, a single "&" only marks a shortcut.
QString shown_label(const QString& text) {
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Skips the first ampersand and takes the character after it, so "Anubis && Isis" gives
        // "Anubis & Isis" and "&Roc" gives "Roc". An ampersand at the very end has nothing after
        // it and is kept.
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        shown += text[i];
    }
    return shown;
}

QString schedule_url() { return document_url(Document::schedule); }

// The worked example: server clock Wednesday 18:00:00, local zone UTC+1 without daylight saving.
const char* example_schedule = R"({
  "Ghost Hunt": {"Wednesday": ["21:00"]},
  "Roc": {"Wednesday": ["22:00", "19:00"]},
  "Medusa": {"Wednesday": ["20:00"], "Friday": ["21:00"]},
  "Fortress War": {"Wednesday": ["17:00"]},
  "Styria Clash": {"Thursday": ["19:00"]},
  "Capture the Flag": {"Friday": ["21:00"]},
  "SA Solo": {"Thursday": ["01:30"]},
  "Selket & Neith": {"Mittwoch": ["19:00"]},
  "Not On The Tab": {"Wednesday": ["18:30"]}
})";

// Remaining time, a tab, then the start in local time, two hours behind the server: Ghost Hunt at
// 21:00 is three hours away and starts at 19:00 local. Roc's row counts to 22:00, the time listed
// first, while the next-events line uses the nearer 19:00. Fortress War passed an hour ago, so its
// row counts to next week. Styria Clash is 25 hours away, hence ">1 day" and a weekday.
const std::map<QString, QString> example_countdowns{
    {QStringLiteral("Ghost Hunt"), QStringLiteral("03:00:00\t 19:00")},
    {QStringLiteral("Roc"), QStringLiteral("04:00:00\t 20:00")},
    {QStringLiteral("Medusa"), QStringLiteral("02:00:00\t 18:00")},
    {QStringLiteral("Fortress War"), QStringLiteral(">6 days\t 15:00")},
    {QStringLiteral("Styria Clash"), QStringLiteral(">1 day\t Thu 17:00")},
    {QStringLiteral("Capture the Flag"), QStringLiteral(">2 days\t Fri 19:00")},
    {QStringLiteral("SA Solo"), QStringLiteral("07:30:00\t 23:30")},
};

} // namespace

// Drives the two tabs on a clock that moves only when a test sets it, with the worked example as
// the cached schedule. init() gives each test a new window and fresh shared state; the tests then
// build the tab they need, tick events through the records or by mouse, and compare observables
// with the widgets that show them.
class TestTabs final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void events_tab_structure();
    void check_box_and_tick_state_follow_each_other();
    void selection_data();
    void selection();
    void selection_follows_user_clicks();
    void first_selection_from_existing_ticks();
    void event_tooltips();
    void refresh_data();
    void refresh();
    void refresh_runs_again_and_shows_unticking();
    void refresh_ends_with_the_alert_trigger();
    void new_texts_repaint_their_label_alone_data();
    void new_texts_repaint_their_label_alone();

    void schedule_tab_data();
    void schedule_tab();
    void schedule_tab_reports_and_is_read_only();

private:
    // Builds the Events tab on the first page; most tests pass no tooltip texts.
    EventFrame build_events(const TooltipTexts& tooltips = {}) { return build_event_frame(tab_frames_, 0, tooltips); }
    // Returns a copy, but its pointers lead to the same observables the window uses, so setting a
    // copy's tick state changes the real one. An unknown name gives an empty record, which is why
    // some callers check the pointers before using them.
    EventRecord record(const EventFrame& frame, const QString& name) const {
        for (const EventColumn* column : {&frame.event_data_left, &frame.event_data_right})
            for (const EventRecord& row : *column)
                if (QString::fromStdString(row.name) == name)
                    return row;
        return {};
    }
    // Finds the box by its object name, which uses the event's plain name and not the label with
    // its doubled ampersand.
    QCheckBox* check_box(const QString& name) const {
        return root_->findChild<QCheckBox*>(QStringLiteral("checkbutton ") + name);
    }
    // Needed before simulated clicks and before positions or paints are examined, since a hidden
    // window has no settled layout. The width leaves room for both columns.
    void show_window() {
        root_->resize(700, 600);
        root_->show();
        QVERIFY(QTest::qWaitForWindowExposed(root_));
    }

    RootWindow* root_ = nullptr;
    TabFrames tab_frames_{};
    SettingsFrame settings_; // the alert switches the refresh reads; Sound Alerts off unless a test ticks it
    tavrel::test::LocalZone zone_restorer_; // puts the local zone back when the tests end
};

// Resets the shared state before the window is built, because the tabs read it. At the chosen
// moment it is 15:00 in UTC, 16:00 in the local zone and 18:00 on the server, the three times from
// which the expected texts follow.
void TestTabs::init() {
    set_zone("Africa/Lagos"); // UTC+1 all year
    fake_now = utc(2024, 5, 1, 15, 0, 0); // Wednesday 18:00:00 on the server clock
    clock::set_source(&read_fake_now);
    // With no delay the server clock is exactly the fake time plus three hours, so the countdowns
    // come out in whole seconds.
    Globals::server_time_delay = 0;
    EventsTZ::valid_events = {};
    // Filling the cache here lets the refresh find its schedule without any download.
    EventsTZ::event_schedule_cache = parse_schedule(example_schedule);

    root_ = new RootWindow;
    tab_frames_ = create_tab_frames(root_);
    Globals::activity_log = create_activity_log(root_);
    // Filled by position, so the order must match the struct's fields: the alert switch off, the
    // voice box, then the two announcement switches on, the seconds entry and the volume slider.
    // All of them are children of the window and go with it.
    settings_ = SettingsFrame{new ObservableBool(false, root_), new VoiceBox(root_),  new ObservableBool(true, root_),
                              new ObservableBool(true, root_), new SecondsEntry(root_), new VolumeSlider(root_)};
    // These flags and the remaining time below outlive a refresh on purpose, so without a reset
    // one test's announcement would influence the next test.
    Globals::announcement_start_made = false;
    Globals::announcement_pre_made = false;
    Globals::previous_remaining_time = std::chrono::days{14};
}

// The order matters: first the background work ends, then the queue is emptied and the popup
// closed, and only then is the window deleted and the pointers to its parts cleared.
void TestTabs::cleanup() {
    // Announcers read the tick states of the window about to be deleted.
    QVERIFY(wait_for_announcers(std::chrono::seconds{60}));
    // A zero wait takes only what is already queued, and the loop ends at the first empty answer.
    // A text left behind would be taken by the next test that looks for its own.
    while (message_queue.take_for(std::chrono::milliseconds{0})) {
    }
    // The popup is a child of a check box, so it is closed while that box still exists.
    ToolTip::hide();
    delete root_;
    root_ = nullptr;
    Globals::activity_log = nullptr;
    EventsTZ::valid_events = {};
    EventsTZ::event_schedule_cache = nullptr;
    clock::set_source(nullptr);
}

// Checks the widgets against the two name lists row by row: the observables behind a row, the
// label, the position and the starting text.
void TestTabs::events_tab_structure() {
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
    // -1 marks a column not yet measured. The first pass stores the left column's position, the
    // second compares the right one with it.
    int left_x = -1;
    for (const QStringList* names : {&left_names, &right_names}) {
        // Starts again at the line's lower edge for each column, so the first row of both must lie
        // below the line, and each later row below the one before it.
        int previous_y = line_bottom;
        int column_x = -1;
        for (const QString& name : *names) {
            const EventRecord row = record(frame, name);
            QVERIFY2(row.time && row.variable, qPrintable(name));
            QCOMPARE(row.time->get(), QStringLiteral("00:00:00"));
            QCOMPARE(row.variable->get(), false);

            QCheckBox* box = check_box(name);
            QVERIFY2(box, qPrintable(name));
            // The label is compared as a user sees it, because the three names with an ampersand
            // carry it doubled in the button text.
            QCOMPARE(shown_label(box->text()), name);
            QVERIFY(!box->isChecked());
            QVERIFY(tab_frames_[0]->isAncestorOf(box));
            const QPoint at = box->mapTo(root_, QPoint(0, 0));
            QVERIFY2(at.y() > previous_y, qPrintable(name));
            previous_y = at.y();
            if (column_x < 0)
                column_x = at.x();
            QCOMPARE(at.x(), column_x);

            auto* countdown = root_->findChild<QLabel*>(QStringLiteral("countdown ") + name);
            QVERIFY2(countdown, qPrintable(name));
            QCOMPARE(countdown->text(), QStringLiteral("00:00:00"));
            // The countdown stands to the left of its check box in the same row.
            QVERIFY(countdown->mapTo(root_, QPoint(0, 0)).x() < at.x());
        }
        if (left_x < 0)
            left_x = column_x;
        else
            QVERIFY(column_x > left_x);
    }

    // The columns stand side by side from the left: a wider window leaves them where they are.
    const auto right_column_x = [&] {
        // Looks up the position afresh at each call, so the same lambda serves before and after
        // the resize.
        return root_->findChild<QLabel*>(QStringLiteral("countdown Special Trade"))->mapTo(root_, QPoint(0, 0)).x();
    };
    const int narrow = right_column_x();
    root_->resize(root_->width() + 600, root_->height());
    // The layout follows a resize through the event loop. Measuring before the tab widget has its
    // new width would compare the old position with itself.
    QTRY_COMPARE(root_->findChild<QTabWidget*>()->width(), root_->width());
    QCOMPARE(right_column_x(), narrow);
}

// Goes round the binding in both directions: a click must reach the observable, and a value set in
// code must reach the box, without either side undoing the other.
void TestTabs::check_box_and_tick_state_follow_each_other() {
    const EventFrame frame = build_events();
    show_window();
    const EventRecord roc = record(frame, QStringLiteral("Roc"));
    QCheckBox* box = check_box(QStringLiteral("Roc"));

    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(box->isChecked());
    QCOMPARE(roc.variable->get(), true);
    roc.variable->set(false);
    QVERIFY(!box->isChecked());
    roc.variable->set(true);
    QVERIFY(box->isChecked());
    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(roc.variable->get(), false);
}

// Each row is a list of writes and the selection that must remain after the last of them.
void TestTabs::selection_data() {
    QTest::addColumn<QStringList>("writes"); // "+Name" ticks, "-Name" unticks
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("display order, not ticking order")
        << QStringList{QStringLiteral("+Daily Reset"), QStringLiteral("+Tavrels Clash")}
        << QStringList{QStringLiteral("Tavrels Clash"), QStringLiteral("Daily Reset")};
    QTest::newRow("unticking removes at once")
        << QStringList{QStringLiteral("+Daily Reset"), QStringLiteral("+Tavrels Clash"), QStringLiteral("-Daily Reset")}
        << QStringList{QStringLiteral("Tavrels Clash")};
    QTest::newRow("left column before right column")
        << QStringList{QStringLiteral("+Roc"), QStringLiteral("+Clash of the Gods"), QStringLiteral("+Special Trade"),
                       QStringLiteral("+Unique Clash")}
        << QStringList{QStringLiteral("Unique Clash"), QStringLiteral("Clash of the Gods"),
                       QStringLiteral("Special Trade"), QStringLiteral("Roc")};
    // Setting a value that is already there must not enter the name twice.
    QTest::newRow("writing an unchanged value") << QStringList{QStringLiteral("+Roc"), QStringLiteral("+Roc")}
                                                << QStringList{QStringLiteral("Roc")};
    QTest::newRow("all unticked again")
        << QStringList{QStringLiteral("+Roc"), QStringLiteral("+Medusa"), QStringLiteral("-Roc"), QStringLiteral("-Medusa")}
        << QStringList();
}

void TestTabs::selection() {
    QFETCH(QStringList, writes);
    QFETCH(QStringList, expected);

    const EventFrame frame = build_events();
    connect_selection(frame.event_data_left, frame.event_data_right);
    // Connecting with nothing ticked gives an empty selection, so all that appears later comes
    // from the writes.
    QCOMPARE(selected_names(), QStringList());

    for (const QString& write : writes) {
        // The first character is the sign, so the name starts at index 1.
        const EventRecord row = record(frame, write.mid(1));
        QVERIFY2(row.variable, qPrintable(write));
        const bool tick = write.startsWith(QLatin1Char('+'));
        row.variable->set(tick);
        // Each write updates the selection before anything else runs.
        QCOMPARE(selected_names().contains(write.mid(1)), tick);
    }
    QCOMPARE(selected_names(), expected);
}

// The same rule as the rows above, but through real mouse clicks, so it also covers the way from
// the box to the observable and on to the selection.
void TestTabs::selection_follows_user_clicks() {
    const EventFrame frame = build_events();
    connect_selection(frame.event_data_left, frame.event_data_right);
    show_window();

    QTest::mouseClick(check_box(QStringLiteral("Daily Reset")), Qt::LeftButton);
    QTest::mouseClick(check_box(QStringLiteral("Anubis & Isis")), Qt::LeftButton);
    QTest::mouseClick(check_box(QStringLiteral("Tavrels Clash")), Qt::LeftButton);
    QCOMPARE(selected_names(), (QStringList{QStringLiteral("Tavrels Clash"), QStringLiteral("Anubis & Isis"),
                                       QStringLiteral("Daily Reset")}));
    // A second click on the same box unticks it and takes its name out from between the other two.
    QTest::mouseClick(check_box(QStringLiteral("Anubis & Isis")), Qt::LeftButton);
    QCOMPARE(selected_names(), (QStringList{QStringLiteral("Tavrels Clash"), QStringLiteral("Daily Reset")}));
}

void TestTabs::first_selection_from_existing_ticks() {
    const EventFrame frame = build_events();
    // Connecting must replace this entry, not add to it: the first selection is computed from the
    // ticks as they stand. Medusa is ticked before BA Job, yet BA Job comes first in the result,
    // as it does on the tab.
    EventsTZ::valid_events = {"stale"};
    record(frame, QStringLiteral("Medusa")).variable->set(true);
    record(frame, QStringLiteral("BA Job")).variable->set(true);
    connect_selection(frame.event_data_left, frame.event_data_right);
    QCOMPARE(selected_names(), (QStringList{QStringLiteral("BA Job"), QStringLiteral("Medusa")}));
}

void TestTabs::event_tooltips() {
    // Only two events get a text, which leaves Ghost Hunt as the case without one.
    build_events({{"Roc", "Giant bird.\nSeen over the desert."}, {"Medusa", "<b>Stone</b> gaze"}});
    show_window();

    // The pointer is placed before the enter event because the popup takes its position from it:
    // (300, 200) plus the offset (15, 10) gives (315, 210).
    QCursor::setPos(300, 200);
    QCheckBox* roc = check_box(QStringLiteral("Roc"));
    enter(roc);
    QVERIFY(ToolTip::tooltip);
    QWidget* popup = ToolTip::tooltip;
    const auto* label = popup->findChild<QLabel*>();
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("Giant bird.\nSeen over the desert."));
    QCOMPARE(popup->pos(), QCursor::pos() + QPoint(15, 10));
    QCOMPARE(popup->pos(), QPoint(315, 210));
    // As a child of the box, the popup is deleted with it at the latest.
    QCOMPARE(popup->parentWidget(), roc);
    // The popup stays where the pointer entered.
    QCursor::setPos(340, 215);
    QCOMPARE(popup->pos(), QPoint(315, 210));
    leave(roc);
    QVERIFY(!ToolTip::tooltip);

    QCheckBox* medusa = check_box(QStringLiteral("Medusa"));
    enter(medusa);
    QVERIFY(ToolTip::tooltip);
    label = ToolTip::tooltip->findChild<QLabel*>();
    // The tags must show as typed, so the label may not interpret the text as markup.
    QCOMPARE(label->text(), QStringLiteral("<b>Stone</b> gaze"));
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

// What the next-events line must say for a set of ticks, at server time Wednesday 18:00. The
// countdowns in the rows do not depend on the ticks and are checked in the test itself.
void TestTabs::refresh_data() {
    QTest::addColumn<QStringList>("ticked");
    QTest::addColumn<QString>("line");

    QTest::newRow("nothing ticked") << QStringList() << QStringLiteral("No Events selected!");
    // Roc's nearer time, 19:00, is one hour away and Medusa's 20:00 two. Ghost Hunt at 21:00 is
    // the third start and no longer fits the line, which names two.
    QTest::newRow("worked example")
        << QStringList{QStringLiteral("Ghost Hunt"), QStringLiteral("Roc"), QStringLiteral("Medusa")}
        << QStringLiteral("Next Event: Roc in 1:00:00 -> Medusa in 2:00:00");
    // Styria Clash on Thursday at 19:00 is 25 hours away. Fortress War started at 17:00, an hour
    // ago, so it is a week less one hour away: 6 days and 23 hours.
    QTest::newRow("days in the remaining times")
        << QStringList{QStringLiteral("Fortress War"), QStringLiteral("Styria Clash")}
        << QStringLiteral("Next Event: Styria Clash in 1 day, 1:00:00 -> Fortress War in 6 days, 23:00:00");
    // Tavrels Clash is not in the example, and Selket & Neith is there only under a weekday name
    // that is not recognised. Ticked events without a usable time read the same as no ticks at
    // all.
    QTest::newRow("only events the schedule lacks")
        << QStringList{QStringLiteral("Tavrels Clash"), QStringLiteral("Selket & Neith")}
        << QStringLiteral("No Events selected!");
}

// Runs one refresh directly, without a ticker, and checks each text twice: in the observable and
// in the label that shows it.
void TestTabs::refresh() {
    QFETCH(QStringList, ticked);
    QFETCH(QString, line);

    const EventFrame frame = build_events();
    connect_selection(frame.event_data_left, frame.event_data_right);
    for (const QString& name : ticked)
        record(frame, name).variable->set(true);

    update_event_frame(frame.event_data_left, frame.event_data_right, frame.str_next_events, settings_);
    QCOMPARE(frame.str_next_events->get(), line);
    QCOMPARE(root_->findChild<QLabel*>(QStringLiteral("label_next_events"))->text(), line);

    // Every row gets its countdown whatever is ticked; events the schedule lacks read "None".
    for (const QStringList* names : {&left_names, &right_names})
        for (const QString& name : *names) {
            // The map holds only events with a usable time, so a name missing from it is expected
            // to read "None".
            const auto known = example_countdowns.find(name);
            const QString expected = known != example_countdowns.end() ? known->second : QStringLiteral("None");
            QCOMPARE(record(frame, name).time->get(), expected);
            QCOMPARE(root_->findChild<QLabel*>(QStringLiteral("countdown ") + name)->text(), expected);
        }
}

namespace {

// Counts layout requests anywhere in the window and gathers what the Events page repaints.
class RelayoutWatch final : public QObject {
public:
    // Installed on the application, the filter sees the events of all widgets, including children
    // of the window that the test does not know of.
    RelayoutWatch(QWidget* root, QWidget* page, QWidget* label) : root_(root), page_(page), label_(label) {
        qApp->installEventFilter(this);
    }
    ~RelayoutWatch() override { qApp->removeEventFilter(this); }
    int layout_requests = 0;
    int label_paints = 0;
    QRegion page_painted;

protected:
    // Returns false on each path, so the events it counts are still delivered and the window
    // behaves as it would without the watch. Events of objects outside the window are dropped
    // first.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || (widget != root_ && !root_->isAncestorOf(widget)))
            return false;
        // A layout request means some widget's size wishes changed, so a single one anywhere in
        // the window is enough to show that a new text disturbed the layout.
        if (event->type() == QEvent::LayoutRequest)
            ++layout_requests;
        else if (event->type() == QEvent::Paint && widget == page_)
            page_painted += static_cast<QPaintEvent*>(event)->region();
        else if (event->type() == QEvent::Paint && widget == label_)
            ++label_paints;
        return false;
    }

private:
    // The three widgets are borrowed. They outlive the watch, which is a local of the test, while
    // the window is deleted only in cleanup().
    QWidget* root_;
    QWidget* page_;
    QWidget* label_;
};

} // namespace

// The texts switch between very short and very long ones, so a label that took its size from its
// text would be caught by at least one change.
void TestTabs::new_texts_repaint_their_label_alone_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("texts");

    QTest::newRow("next-events line") << QStringLiteral("label_next_events")
                                      << QStringList{QStringLiteral("No Events selected!"),
                                                     QStringLiteral("Next Event: Roc in 1:00:00 -> Medusa in 2:00:00"),
                                                     QStringLiteral("Next Event: BA Flag, Roc, Medusa, Fortress War, "
                                                                    "Ghost Hunt in 6 days, 23:59:59.500000 -> "
                                                                    "Capture the Flag in 6 days, 23:59:59.500000"),
                                                     QStringLiteral("x")};
    QTest::newRow("countdown") << QStringLiteral("countdown Roc")
                               << QStringList{QStringLiteral("01:00:00\t 19:00"), QStringLiteral("00:59:59\t 19:00"),
                                              QStringLiteral(">1 day\t Thu 17:00"), QStringLiteral("None"),
                                              QStringLiteral(">13 days\t Tue 23:30")};
}

// The texts change every second: each new text repaints its own label, never lays out the tab again and never
// repaints the rest of the tab. The next-events line is as wide as the window whatever its text.
void TestTabs::new_texts_repaint_their_label_alone() {
    QFETCH(QString, label);
    QFETCH(QStringList, texts);
    const EventFrame frame = build_events();
    show_window();
    QWidget* page = tab_frames_[0];
    auto* shown = root_->findChild<QLabel*>(label);
    QVERIFY(shown);
    // The observable behind the chosen label; for the countdown row it is Roc's, matching the
    // object name in the data.
    ObservableText* text = label == QStringLiteral("label_next_events") ? frame.str_next_events
                                                                         : record(frame, QStringLiteral("Roc")).time;
    QTRY_VERIFY(shown->width() > 0);
    // The layouts settle from showing the window.
    for (int i = 0; i < 5; ++i) {
        // Showing the window posts layout work that can post more in turn. Several rounds deliver
        // it now, so that the watch does not count it as caused by a text.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    const QRect geometry = shown->geometry();
    const QSize hint = shown->sizeHint();
    // The line reaches to five pixels from the page's right edge, so its width comes from the page
    // and not from its text.
    if (label == QStringLiteral("label_next_events"))
        QCOMPARE(shown->mapTo(page, QPoint(shown->width(), 0)).x(), page->width() - 5);

    RelayoutWatch watch(root_, page, shown);
    for (const QString& value : texts) {
        // The count is taken before the text is set, because the paint arrives later through the
        // event loop; the wait below is for a paint beyond this count.
        const int paints = watch.label_paints;
        text->set(value);
        QCOMPARE(shown->text(), value);
        QTRY_VERIFY(watch.label_paints > paints);
        QCOMPARE(shown->geometry(), geometry);
        // Layouts ask for the size hint, so it has to stay the same even though the text is now
        // longer or shorter.
        QCOMPARE(shown->sizeHint(), hint);
    }
    // Checked after the last text, so it covers all the changes of the row together.
    QCOMPARE(watch.layout_requests, 0);
    const QRect own(shown->mapTo(page, QPoint(0, 0)), shown->size());
    // A label without a background of its own lets the page paint behind it, so page paints inside
    // the label's rectangle are accepted. The empty region is tested separately because a QRect
    // does not count an empty rectangle as contained.
    QVERIFY2(own.contains(watch.page_painted.boundingRect()) || watch.page_painted.isEmpty(),
             qPrintable(QStringLiteral("page repainted at %1,%2 %3x%4")
                            .arg(watch.page_painted.boundingRect().x())
                            .arg(watch.page_painted.boundingRect().y())
                            .arg(watch.page_painted.boundingRect().width())
                            .arg(watch.page_painted.boundingRect().height())));

    // A wider window widens the line, and only the window's width moves it.
    if (label == QStringLiteral("label_next_events")) {
        root_->resize(root_->width() + 200, root_->height());
        QTRY_COMPARE(shown->width(), geometry.width() + 200);
    }
}

// Covers what changes between refreshes: time moving on, one event unticked, then all of them. The
// selection reacts at once, but the line follows only at the next tick, hence the waiting
// comparisons.
void TestTabs::refresh_runs_again_and_shows_unticking() {
    const EventFrame frame = build_events();
    connect_selection(frame.event_data_left, frame.event_data_right);
    for (const char* name : {"Ghost Hunt", "Roc", "Medusa"})
        record(frame, QString::fromLatin1(name)).variable->set(true);
    update_event_frame(frame.event_data_left, frame.event_data_right, frame.str_next_events, settings_);
    QCOMPARE(frame.str_next_events->get(), QStringLiteral("Next Event: Roc in 1:00:00 -> Medusa in 2:00:00"));
    // From here on the ticker runs the refresh, as start-up sets it.
    SecondTicker ticker;
    // The lambda refers to the frame by reference. The ticker is declared after the frame and so
    // is destroyed before it, which keeps the reference valid for as long as the ticker can run.
    ticker.add("events refresh",
               [&] { update_event_frame(frame.event_data_left, frame.event_data_right, frame.str_next_events, settings_); });

    // The fake clock moves by one second and then stands still, so however many ticks follow, they
    // all give the same texts and the waiting comparison cannot miss its moment.
    fake_now = utc(2024, 5, 1, 15, 0, 1);
    QTRY_COMPARE(frame.str_next_events->get(), QStringLiteral("Next Event: Roc in 0:59:59 -> Medusa in 1:59:59"));
    QCOMPARE(record(frame, QStringLiteral("Ghost Hunt")).time->get(), QStringLiteral("02:59:59\t 19:00"));

    record(frame, QStringLiteral("Roc")).variable->set(false);
    // No waiting here: unticking changes the selection directly, before any refresh.
    QCOMPARE(selected_names(), (QStringList{QStringLiteral("Ghost Hunt"), QStringLiteral("Medusa")}));
    // With Roc gone the line moves up by one: Medusa becomes the first event, and Ghost Hunt, left
    // out until now, the second.
    QTRY_COMPARE(frame.str_next_events->get(),
                 QStringLiteral("Next Event: Medusa in 1:59:59 -> Ghost Hunt in 2:59:59"));

    for (const char* name : {"Ghost Hunt", "Medusa"})
        record(frame, QString::fromLatin1(name)).variable->set(false);
    QTRY_COMPARE(frame.str_next_events->get(), QStringLiteral("No Events selected!"));
    // An unticked event keeps counting in its own row: from 18:00:01 to 22:00 on the server are
    // 3:59:59.
    QCOMPARE(record(frame, QStringLiteral("Roc")).time->get(), QStringLiteral("03:59:59\t 20:00"));
}

// The refresh hands its search result to the alert trigger: the lines go to the activity log, the texts of the
// events still ticked to the message queue, and the flags of Globals carry over to the next refresh.
void TestTabs::refresh_ends_with_the_alert_trigger() {
    const EventFrame frame = build_events();
    connect_selection(frame.event_data_left, frame.event_data_right);
    record(frame, QStringLiteral("Ghost Hunt")).variable->set(true);
    // Created after init() has written to the log, so it counts only lines added by this test.
    QSignalSpy lines(Globals::activity_log, &ActivityLog::line_added);

    fake_now = utc(2024, 5, 1, 17, 50, 0); // Ghost Hunt at 18:00 UTC, 600 s ahead
    // With alerts off the refresh must leave no trace in the alert state either. The remaining
    // time keeps its starting value of 14 days, so switching alerts on later begins from a fresh
    // state.
    update_event_frame(frame.event_data_left, frame.event_data_right, frame.str_next_events, settings_);
    QCOMPARE(lines.count(), 0); // Sound Alerts is off
    QCOMPARE(Globals::previous_remaining_time, Duration(std::chrono::days{14}));

    settings_.bool_soundalert->set(true);
    update_event_frame(frame.event_data_left, frame.event_data_right, frame.str_next_events, settings_);
    QCOMPARE(lines.count(), 1);
    // The stamp is local time, one hour ahead of UTC: 17:50 gives 18:50.
    QCOMPARE(lines.at(0).at(0).toString(), QStringLiteral("[18:50:00] Ghost Hunt will start in 10 minutes..."));
    QVERIFY(Globals::announcement_pre_made);
    // The announcers work in the background and fill the queue. They must be done before the queue
    // is read with a zero wait, or the text might not be there yet.
    QVERIFY(wait_for_announcers(std::chrono::seconds{60}));
    // The text carries its alert: the activity line without its stamp.
    const std::optional<SpokenText> pre = message_queue.take_for(std::chrono::seconds{0});
    QVERIFY(pre);
    // The spoken sentence differs from the activity line it belongs to: it has the "Event:" prefix
    // and a single full stop.
    QCOMPARE(pre->text, "Event: Ghost Hunt will start in 10 minutes.");
    QCOMPARE(pre->alert.line, "Ghost Hunt will start in 10 minutes...");

    // One second before the start already counts as started. The log line is stamped 19:00:00, the
    // start itself, although the local clock still shows 18:59:59.
    fake_now = utc(2024, 5, 1, 17, 59, 59);
    update_event_frame(frame.event_data_left, frame.event_data_right, frame.str_next_events, settings_);
    QCOMPARE(lines.count(), 2);
    QCOMPARE(lines.at(1).at(0).toString(), QStringLiteral("[19:00:00] Ghost Hunt has started..."));
    QVERIFY(wait_for_announcers(std::chrono::seconds{60}));
    // The alert number is one higher than that of the first text, so the two announcements of the
    // same event can be told apart.
    QCOMPARE(message_queue.take_for(std::chrono::seconds{0}),
             std::optional(SpokenText{"Event: Ghost Hunt has started.",
                                      AlertTag{pre->alert.number + 1, "Ghost Hunt has started..."}}));
    // Nothing else may be queued: one alert gives one text.
    QCOMPARE(message_queue.take_for(std::chrono::seconds{0}), std::nullopt);
}

// The expected listing has the event's name, one line per weekday indented by two spaces, and a
// blank line after each event.
void TestTabs::schedule_tab_data() {
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("listing");

    QTest::newRow("empty document") << QByteArray("{}") << QString();
    QTest::newRow("event without weekdays") << QByteArray(R"({"Roc": {}})") << QStringLiteral("Roc\n\n");
    // An empty list of times still gets its weekday line, which then ends in the blank after the
    // colon.
    QTest::newRow("weekday without times") << QByteArray(R"({"Roc": {"Monday": []}})")
                                           << QStringLiteral("Roc\n  Monday: \n\n");
    // Neither weekdays nor times are sorted: Friday stays before Monday, and 18:30 before 08:00.
    QTest::newRow("weekdays in document order")
        << QByteArray(R"({"Roc": {"Friday": ["20:00"], "Monday": ["18:30", "08:00"]}})")
        << QStringLiteral("Roc\n  Friday: 20:00\n  Monday: 18:30, 08:00\n\n");
    QTest::newRow("events in document order, unknown names and keys kept")
        << QByteArray(R"({"Zeta Raid": {"Montag": ["10:00"]}, "Ghost Hunt": {"Sunday": ["21:00", "23:00"]}})")
        << QStringLiteral("Zeta Raid\n  Montag: 10:00\n\nGhost Hunt\n  Sunday: 21:00, 23:00\n\n");
    QTest::newRow("markup shown as text") << QByteArray(R"({"<b>Roc</b> & co": {"Monday": ["12:00"]}})")
                                          << QStringLiteral("<b>Roc</b> & co\n  Monday: 12:00\n\n");
    // The tab does not interpret the times: 9:05 gets no leading zero, and "noon" is shown
    // although it is no clock time.
    QTest::newRow("times printed as the document gives them")
        << QByteArray(R"({"Roc": {"Monday": ["9:05", "noon", "14:00"]}})")
        << QStringLiteral("Roc\n  Monday: 9:05, noon, 14:00\n\n");
}

void TestTabs::schedule_tab() {
    QFETCH(QByteArray, document);
    QFETCH(QString, listing);

    // The length is passed along, so the parser does not depend on a terminating zero. Each row is
    // a valid document, which is why the result can be dereferenced without a check.
    const auto schedule = parse_schedule(std::string_view(document.constData(), document.size()));
    create_schedule_frame(tab_frames_, 2, *schedule);
    // Searching by type is enough, because the activity log is a QTextEdit, a different class, and
    // is not found here.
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
    // Header and listing are compared separately, so a failure tells which of the two is wrong.
    QCOMPARE(shown.left(header.size()), header);
    QCOMPARE(shown.mid(header.size()), listing);
}

// Building the tab also writes to the activity log, and typing into the listing must leave it
// unchanged.
void TestTabs::schedule_tab_reports_and_is_read_only() {
    const auto schedule = parse_schedule(example_schedule);
    create_schedule_frame(tab_frames_, 2, *schedule);
    auto* text = root_->findChild<QPlainTextEdit*>();
    QVERIFY(text);

    // The whole log is compared: its opening line, then the message stamped 16:00:00, which is
    // 15:00 UTC in the local zone, with the address on a line of its own.
    QCOMPARE(root_->findChild<QTextEdit*>(QStringLiteral("activity_log"))->toPlainText(),
             QStringLiteral("~~~ Tavrel Events ~~~\n[16:00:00] Events schedule loaded:\n") + schedule_url());

    show_window();
    QVERIFY(text->isReadOnly());
    const QString before = text->toPlainText();
    // Comparing the text around real key input goes further than the read-only flag: it would also
    // catch a widget that handles keys in its own way.
    type_into(text);
    QCOMPARE(text->toPlainText(), before);
}

QTEST_MAIN(TestTabs)
#include "test_tabs.moc"
