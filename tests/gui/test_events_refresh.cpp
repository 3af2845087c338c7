// The Events tab's refresh: every row's countdown and the next-events line for a selection, a refresh each
// second that follows the clock and unticking, the hand-over to the alert trigger, and new texts that repaint
// their own label alone.
#include "core/alerts.h"
#include "core/announcers.h"
#include "core/clock.h"
#include "core/event.h"
#include "core/global_vars.h"
#include "core/message_queue.h"
#include "gui/events_tab.h"
#include "gui/ticker.h"
#include "gui/window.h"
#include "tabs_window.h"

#include <QLabel>
#include <QPaintEvent>
#include <QRegion>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <map>
#include <optional>
#include <string>

using namespace tavrel;

namespace {

using tavrel::test::fake_now;
using tavrel::test::left_names;
using tavrel::test::right_names;
using tavrel::test::selected_names;
using tavrel::test::utc;

// The countdowns of the worked example (tabs_window.h): every row of the schedule on the tab.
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

// Builds the Events tab, ticks rows through the variable of their record, sets fake_now and runs
// update_event_frame(), either directly or from a SecondTicker. Results are read from the
// observable texts and from the labels that show them. The clock, the selection, the flags of
// Globals and the message queue are global, so a test sets the time it needs before it refreshes.
class TestEventsRefresh final : public QObject, private test::TabsWindow {
    Q_OBJECT

private slots:
    void init() { open(); }
    void cleanup() { close(); }

    void refresh_data();
    void refresh();
    void refresh_runs_again_and_shows_unticking();
    void refresh_ends_with_the_alert_trigger();
    void new_texts_repaint_their_label_alone_data();
    void new_texts_repaint_their_label_alone();
};

void TestEventsRefresh::refresh_data() {
    QTest::addColumn<QStringList>("ticked");
    QTest::addColumn<QString>("line");

    QTest::newRow("nothing ticked") << QStringList() << QStringLiteral("No Events selected!");
    // Three events are ticked but the line has room for the two nearest times. At 15:00 UTC these
    // are Roc in one hour and Medusa in two; Ghost Hunt, three hours ahead, is left out.
    QTest::newRow("worked example")
        << QStringList{QStringLiteral("Ghost Hunt"), QStringLiteral("Roc"), QStringLiteral("Medusa")}
        << QStringLiteral("Next Event: Roc in 1:00:00 -> Medusa in 2:00:00");
    // Ordered by remaining time, not by ticking: Fortress War is ticked first but comes second.
    // The line spells out days and hours, where the rows of the same two events read ">1 day" and
    // ">6 days".
    QTest::newRow("days in the remaining times")
        << QStringList{QStringLiteral("Fortress War"), QStringLiteral("Styria Clash")}
        << QStringLiteral("Next Event: Styria Clash in 1 day, 1:00:00 -> Fortress War in 6 days, 23:00:00");
    // A tick alone is not enough: with no scheduled time among the ticked events, the line reads
    // as if nothing were ticked.
    QTest::newRow("only events the schedule lacks")
        << QStringList{QStringLiteral("Tavrels Clash"), QStringLiteral("Selket & Neith")}
        << QStringLiteral("No Events selected!");
}

void TestEventsRefresh::refresh() {
    QFETCH(QStringList, ticked);
    QFETCH(QString, line);

    const EventFrame frame = build_events();
    // Connected before the ticks, so that each set(true) below reaches the selection that the
    // refresh reads.
    connect_selection(frame.event_data_left, frame.event_data_right);
    for (const QString& name : ticked)
        record(frame, name).variable->set(true);

    update_event_frame(frame.event_data_left, frame.event_data_right, frame.str_next_events, settings_);
    QCOMPARE(frame.str_next_events->get(), line);
    // The label is checked as well as the observable, and without waiting: a new text has to reach
    // the screen object before set() returns.
    QCOMPARE(root_->findChild<QLabel*>(QStringLiteral("label_next_events"))->text(), line);

    // Every row gets its countdown whatever is ticked; events the schedule lacks read "None".
    for (const QStringList* names : {&left_names, &right_names})
        for (const QString& name : *names) {
            const auto known = example_countdowns.find(name);
            const QString expected = known != example_countdowns.end() ? known->second : QStringLiteral("None");
            // A row and the line need not agree on an event. In the worked example Roc's row reads
            // 04:00:00 while the line has Roc in 1:00:00, so do not derive one expectation from
            // the other.
            QCOMPARE(record(frame, name).time->get(), expected);
            QCOMPARE(root_->findChild<QLabel*>(QStringLiteral("countdown ") + name)->text(), expected);
        }
}


namespace {

// Counts layout requests anywhere in the window and gathers what the Events page repaints.
class RelayoutWatch final : public QObject {
public:
    // Installed on the application, the filter sees the events of all widgets, those created later
    // included. The destructor takes it off again, so the counts cover the lifetime of this object
    // alone. The three widgets are not owned and must outlive it.
    RelayoutWatch(QWidget* root, QWidget* page, QWidget* label) : root_(root), page_(page), label_(label) {
        qApp->installEventFilter(this);
    }
    ~RelayoutWatch() override { qApp->removeEventFilter(this); }
    int layout_requests = 0;
    int label_paints = 0;
    // The union of the regions painted so far, in the page's own coordinates.
    QRegion page_painted;

protected:
    // Returns false on every path, so the events still reach their widgets and watching changes
    // nothing.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        // isAncestorOf() is false for the widget itself, hence the separate test for root_.
        // Objects that are not widgets end up as a null pointer and are passed over too.
        if (!widget || (widget != root_ && !root_->isAncestorOf(widget)))
            return false;
        if (event->type() == QEvent::LayoutRequest)
            ++layout_requests;
        else if (event->type() == QEvent::Paint && widget == page_)
            page_painted += static_cast<QPaintEvent*>(event)->region();
        else if (event->type() == QEvent::Paint && widget == label_)
            ++label_paints;
        return false;
    }

private:
    QWidget* root_;
    QWidget* page_;
    QWidget* label_;
};

} // namespace

void TestEventsRefresh::new_texts_repaint_their_label_alone_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("texts");

    // Neighbouring texts have to differ, since the test waits for a paint after each one. The
    // lengths run from one letter to a line with several names, so a size hint that followed the
    // text would show.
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
void TestEventsRefresh::new_texts_repaint_their_label_alone() {
    QFETCH(QString, label);
    QFETCH(QStringList, texts);
    const EventFrame frame = build_events();
    show_window();
    QWidget* page = tab_frames_[0];
    auto* shown = root_->findChild<QLabel*>(label);
    QVERIFY(shown);
    // The countdown case is tied to Roc: a table row with another countdown label would write
    // Roc's text and then look at the wrong label.
    ObservableText* text = label == QStringLiteral("label_next_events") ? frame.str_next_events
                                                                         : record(frame, QStringLiteral("Roc")).time;
    QTRY_VERIFY(shown->width() > 0);
    // The layouts settle from showing the window.
    for (int i = 0; i < 5; ++i) {
        // One round can post further layout requests, hence several rounds. A request still
        // pending when RelayoutWatch starts would be counted as if a new text had caused it.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    const QRect geometry = shown->geometry();
    const QSize hint = shown->sizeHint();
    // The line ends 5 pixels before the page's right edge: on a page 600 wide, x is 595.
    if (label == QStringLiteral("label_next_events"))
        QCOMPARE(shown->mapTo(page, QPoint(shown->width(), 0)).x(), page->width() - 5);

    RelayoutWatch watch(root_, page, shown);
    for (const QString& value : texts) {
        // Taken before set(), because the wait below needs one paint more than there were, whether
        // that comes at once or from the event loop.
        const int paints = watch.label_paints;
        text->set(value);
        QCOMPARE(shown->text(), value);
        QTRY_VERIFY(watch.label_paints > paints);
        QCOMPARE(shown->geometry(), geometry);
        // An unchanged size hint is what keeps the layout out of it: a label whose hint changes
        // asks its parent to lay out again.
        QCOMPARE(shown->sizeHint(), hint);
    }
    QCOMPARE(watch.layout_requests, 0);
    // The page may be painted where the label stands, as a label without a background of its own
    // shows its parent behind it. The rectangle is therefore mapped to the page, whose coordinates
    // page_painted uses.
    const QRect own(shown->mapTo(page, QPoint(0, 0)), shown->size());
    // QRect::contains() is false for a null rectangle, so a page that was not painted at all needs
    // the second condition.
    QVERIFY2(own.contains(watch.page_painted.boundingRect()) || watch.page_painted.isEmpty(),
             qPrintable(QStringLiteral("page repainted at %1,%2 %3x%4")
                            .arg(watch.page_painted.boundingRect().x())
                            .arg(watch.page_painted.boundingRect().y())
                            .arg(watch.page_painted.boundingRect().width())
                            .arg(watch.page_painted.boundingRect().height())));

    // A wider window widens the line, and only the window's width moves it.
    if (label == QStringLiteral("label_next_events")) {
        // Comes after the check of layout_requests, since resizing the window may well lay it out
        // again.
        root_->resize(root_->width() + 200, root_->height());
        QTRY_COMPARE(shown->width(), geometry.width() + 200);
    }
}

void TestEventsRefresh::refresh_runs_again_and_shows_unticking() {
    const EventFrame frame = build_events();
    connect_selection(frame.event_data_left, frame.event_data_right);
    for (const char* name : {"Ghost Hunt", "Roc", "Medusa"})
        record(frame, QString::fromLatin1(name)).variable->set(true);
    // One direct refresh gives a known starting text, so the change awaited below can come from
    // the ticker alone.
    update_event_frame(frame.event_data_left, frame.event_data_right, frame.str_next_events, settings_);
    QCOMPARE(frame.str_next_events->get(), QStringLiteral("Next Event: Roc in 1:00:00 -> Medusa in 2:00:00"));
    // From here on the ticker runs the refresh, as start-up sets it.
    SecondTicker ticker;
    // The callback holds frame and the fixture by reference. The ticker is declared after frame
    // and so destroyed before it, which leaves no tick that could reach a dead frame.
    ticker.add("events refresh",
               [&] { update_event_frame(frame.event_data_left, frame.event_data_right, frame.str_next_events, settings_); });

    fake_now = utc(2024, 5, 1, 15, 0, 1);
    QTRY_COMPARE(frame.str_next_events->get(), QStringLiteral("Next Event: Roc in 0:59:59 -> Medusa in 1:59:59"));
    // Needs no wait of its own: the rows are written by the same refresh as the line that has just
    // been awaited.
    QCOMPARE(record(frame, QStringLiteral("Ghost Hunt")).time->get(), QStringLiteral("02:59:59\t 19:00"));

    record(frame, QStringLiteral("Roc")).variable->set(false);
    // The selection changes within set(), so it is compared at once. The line follows with the
    // next tick, although fake_now stands still from here on.
    QCOMPARE(selected_names(), (QStringList{QStringLiteral("Ghost Hunt"), QStringLiteral("Medusa")}));
    // With Roc gone, Medusa moves up to first place and Ghost Hunt, until now the third, becomes
    // visible.
    QTRY_COMPARE(frame.str_next_events->get(),
                 QStringLiteral("Next Event: Medusa in 1:59:59 -> Ghost Hunt in 2:59:59"));

    for (const char* name : {"Ghost Hunt", "Medusa"})
        record(frame, QString::fromLatin1(name)).variable->set(false);
    QTRY_COMPARE(frame.str_next_events->get(), QStringLiteral("No Events selected!"));
    // Roc is unticked but its row has counted on, from 04:00:00 to 03:59:59.
    QCOMPARE(record(frame, QStringLiteral("Roc")).time->get(), QStringLiteral("03:59:59\t 20:00"));
}

// The refresh hands its search result to the alert trigger: the lines go to the activity log, the texts of the
// events still ticked to the message queue, and the flags of Globals carry over to the next refresh.
void TestEventsRefresh::refresh_ends_with_the_alert_trigger() {
    const EventFrame frame = build_events();
    connect_selection(frame.event_data_left, frame.event_data_right);
    record(frame, QStringLiteral("Ghost Hunt")).variable->set(true);
    // The spy records from its creation on, so it has to exist before the first refresh.
    QSignalSpy lines(Globals::activity_log, &ActivityLog::line_added);

    fake_now = utc(2024, 5, 1, 17, 50, 0); // Ghost Hunt at 18:00 UTC, 600 s ahead
    update_event_frame(frame.event_data_left, frame.event_data_right, frame.str_next_events, settings_);
    QCOMPARE(lines.count(), 0); // Sound Alerts is off
    // With alerts off the refresh leaves no trace: no line is added and the remembered remaining
    // time reads 14 days.
    QCOMPARE(Globals::previous_remaining_time, Duration(std::chrono::days{14}));

    settings_.bool_soundalert->set(true);
    update_event_frame(frame.event_data_left, frame.event_data_right, frame.str_next_events, settings_);
    QCOMPARE(lines.count(), 1);
    // The stamp is local time, here one hour ahead of the 17:50 UTC of the clock.
    QCOMPARE(lines.at(0).at(0).toString(), QStringLiteral("[18:50:00] Ghost Hunt will start in 10 minutes..."));
    QVERIFY(Globals::announcement_pre_made);
    // The spoken text may reach the queue after the refresh has returned. The takes below have a
    // timeout of zero, so the wait has to come first.
    QVERIFY(announcers.wait(std::chrono::seconds{60}));
    // The text carries its alert: the activity line without its stamp.
    const std::optional<SpokenText> pre = message_queue.take_for(std::chrono::seconds{0});
    QVERIFY(pre);
    // The spoken form differs from the log line: "Event:" in front, and one full stop instead of
    // three.
    QCOMPARE(pre->text, "Event: Ghost Hunt will start in 10 minutes.");
    QCOMPARE(pre->alert.line, "Ghost Hunt will start in 10 minutes...");

    fake_now = utc(2024, 5, 1, 17, 59, 59);
    update_event_frame(frame.event_data_left, frame.event_data_right, frame.str_next_events, settings_);
    QCOMPARE(lines.count(), 2);
    // One second before the start already counts as started. The stamp is the event's own time,
    // 19:00:00, while the clock stands at 18:59:59 local time.
    QCOMPARE(lines.at(1).at(0).toString(), QStringLiteral("[19:00:00] Ghost Hunt has started..."));
    QVERIFY(announcers.wait(std::chrono::seconds{60}));
    // The whole entry is compared: its number is one above that of the first alert, so the two
    // stay apart even though they are about the same event.
    QCOMPARE(message_queue.take_for(std::chrono::seconds{0}),
             std::optional(SpokenText{"Event: Ghost Hunt has started.",
                                      AlertTag{pre->alert.number + 1, "Ghost Hunt has started..."}}));
    // Nothing is left over, so the two log lines have put exactly two texts in the queue.
    QCOMPARE(message_queue.take_for(std::chrono::seconds{0}), std::nullopt);
}

QTEST_MAIN(TestEventsRefresh)
#include "test_events_refresh.moc"
