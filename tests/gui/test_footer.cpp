// The footer and the hover popup: the popup's place, plain text and single instance, the footer's hover texts,
// its layout, the signature that opens the website, the server clock, and the ticker that refreshes each second.
#include "core/clock.h"
#include "core/global_vars.h"
#include "gui/footer.h"
#include "gui/ticker.h"
#include "gui/tooltip.h"
#include "gui/window.h"
#include "shell_window.h"
#include "support/build_version.h"
#include "support/input.h"
#include "support/test_support.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <vector>

using namespace tavrel;
using namespace std::chrono_literals;

namespace {

using tavrel::test::fake_now;
using tavrel::test::set_zone;
using tavrel::test::enter;
using tavrel::test::leave;
using tavrel::test::utc;

// Stands for "no popup" in comparisons. An empty string would look the same as a popup with an
// empty text.
const QString no_popup = QStringLiteral("<no popup>");

// The text shown by the open popup, or no_popup when none is open.
QString popup_text() {
    if (!ToolTip::tooltip)
        return no_popup;
    const auto* label = ToolTip::tooltip->findChild<QLabel*>();
    // A popup without a label gets a text of its own, so that a failed comparison tells it from a
    // popup that is not there.
    return label ? label->text() : QStringLiteral("<popup without label>");
}

// Popups that are still alive and visible.
int open_popups() {
    int count = 0;
    // Goes through the application's windows and not through ToolTip::tooltip, so a popup that was
    // replaced but left open is counted too.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QStringLiteral("tooltip") && widget->isVisible())
            ++count;
    return count;
}

} // namespace

// Tests the footer and the popup together, since the footer's hover texts are shown through
// ToolTip. That class has one slot, ToolTip::tooltip, which show() fills and hide() empties; the
// tests read it directly and use popup_text() and open_popups() for what is on the screen. Tests
// that depend on real positions show the window and wait until it is exposed.
class TestFooter final : public QObject, private test::ShellWindow {
    Q_OBJECT

private slots:
    void init() { open(); }
    void cleanup() { close(); }

    void popup_position_data();
    void popup_position();
    void popup_place_data();
    void popup_place();
    void popup_text_is_plain_data();
    void popup_text_is_plain();
    void hide_without_popup_and_twice();
    void second_show_leaves_one_popup();
    void footer_hover_texts_data();
    void footer_hover_texts();

    void footer_layout();
    void signature_press_data();
    void signature_press();
    void server_clock_data();
    void server_clock();
    void ticker_runs_each_second_in_order_and_survives_a_failure();
};

void TestFooter::popup_position_data() {
    QTest::addColumn<QString>("widget");
    QTest::newRow("signature label") << QStringLiteral("label_signature");
    QTest::newRow("server clock label") << QStringLiteral("label_server_time");
    QTest::newRow("save button") << QStringLiteral("btn_save_config");
    QTest::newRow("activity log") << QStringLiteral("activity_log");
}

void TestFooter::popup_position() {
    QFETCH(QString, widget);
    root_->resize(600, 400);
    root_->move(140, 90);
    root_->show();
    QVERIFY(QTest::qWaitForWindowExposed(root_));
    QWidget* owner = root_->findChild<QWidget*>(widget);
    QVERIFY(owner);
    QCursor::setPos(QPoint(0, 0)); // away from the window

    ToolTip::show(owner, QStringLiteral("hover text"));
    QVERIFY(ToolTip::tooltip);
    QWidget* popup = ToolTip::tooltip;
    // The widget's top left corner on the screen, put together from the window's place and the
    // offset inside it. A window at 140, 90 with the widget at 10, 350 gives 150, 440, and the
    // popup opens at 175, 465.
    const QPoint corner = root_->geometry().topLeft() + owner->mapTo(root_, QPoint(0, 0));
    QCOMPARE(popup->pos(), corner + QPoint(25, 25));
    QVERIFY(popup->isWindow());
    QVERIFY(popup->isVisible());
    // The popup is a window of its own and still a child of the widget, so it is deleted with it
    // at the latest.
    QCOMPARE(popup->parentWidget(), owner);
    QVERIFY(popup->windowFlags().testFlag(Qt::FramelessWindowHint));
    // A popup that took mouse input could get under the pointer, make the widget lose it and so
    // close itself.
    QVERIFY(popup->windowFlags().testFlag(Qt::WindowTransparentForInput));

    // With the pointer where the popup would open (the desktop placed the window elsewhere than the program
    // thinks), it opens below the pointer, the same distance in from the left.
    const QPoint pointer = corner + QPoint(40, 30);
    QCursor::setPos(pointer);
    ToolTip::show(owner, QStringLiteral("hover text"));
    QVERIFY(ToolTip::tooltip);
    QVERIFY2(!ToolTip::tooltip->geometry().contains(pointer), "the popup lies under the pointer");
    // The pointer is at 40, 30 from the corner, inside a popup that starts at 25, 25. The new
    // place keeps the 25 across and lies 20 below the pointer, which is 50 below the corner.
    QCOMPARE(ToolTip::tooltip->pos(), QPoint(corner.x() + 25, pointer.y() + 20));
}

void TestFooter::popup_place_data() {
    QTest::addColumn<QPoint>("asked");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("widget");
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<std::optional<QRect>>("window");
    QTest::addColumn<QPoint>("expected");
    // Holds no rectangle: it stands for a window whose place is not known, so the rows that use it
    // have no edges to keep to.
    const std::optional<QRect> known;
    // A footer button near the bottom of a 636x750 window whose place the desktop keeps to itself (Wayland).
    const QRect window(0, 0, 636, 750);
    // The first asked place below is this corner plus 25 each way: 102 + 25 and 722 + 25 give 127,
    // 747.
    const QRect button(102, 722, 100, 24);
    const QSize text(340, 34);
    QTest::newRow("as asked") << QPoint(127, 747) << text << button << QPoint(152, 734) << known << QPoint(127, 747);
    // The popup would cover 747 to 780 and so the pointer at 760; it moves to 760 + 20 = 780.
    QTest::newRow("over the pointer: below it")
        << QPoint(127, 747) << text << button << QPoint(152, 760) << known << QPoint(127, 780);
    QTest::newRow("inside the window: as asked")
        << QPoint(127, 300) << text << QRect(102, 275, 100, 24) << QPoint(152, 287) << std::optional(window)
        << QPoint(127, 300);
    // 747 + 34 = 781 is past 750, so the popup goes above the button with a gap of 2: 722 - 34 - 2
    // = 686.
    QTest::newRow("past the window's bottom: above the widget")
        << QPoint(127, 747) << text << button << QPoint(152, 734) << std::optional(window) << QPoint(127, 686);
    // 500 + 340 = 840 is past 636, so the left edge moves to 636 - 340 = 296. The height fits and
    // stays.
    QTest::newRow("past its right edge: moved in")
        << QPoint(500, 300) << text << QRect(475, 275, 100, 24) << QPoint(520, 287) << std::optional(window)
        << QPoint(296, 300);
    // 636 - 700 would be negative; the left edge stops at 0 and the popup sticks out on the right.
    QTest::newRow("wider than the window: at its left edge")
        << QPoint(127, 300) << QSize(700, 34) << QRect(102, 275, 100, 24) << QPoint(152, 287)
        << std::optional(window) << QPoint(0, 300);
    // Above the widget comes first: 600 - 60 - 2 = 538 is taken, although 20 below the pointer,
    // from 670 to 730, would fit in the window too.
    QTest::newRow("over the pointer in a tall widget: above it")
        << QPoint(25, 625) << QSize(300, 60) << QRect(0, 600, 636, 100) << QPoint(30, 650) << std::optional(window)
        << QPoint(25, 538);
    // Above the widget would be 0 - 60 - 2, outside the window, so the place below the pointer is
    // used: 50 + 20 = 70.
    QTest::newRow("at the window's top, over the pointer: below the pointer")
        << QPoint(25, 25) << QSize(300, 60) << QRect(0, 0, 636, 100) << QPoint(30, 50) << std::optional(window)
        << QPoint(25, 70);
    // No place fits 800 into 750, so the height of the window no longer counts. The pointer at 310
    // would be covered, which gives 310 + 20 = 330.
    QTest::newRow("taller than the window: as without it")
        << QPoint(127, 300) << QSize(300, 800) << QRect(102, 295, 100, 24) << QPoint(152, 310)
        << std::optional(window) << QPoint(127, 330);
}

void TestFooter::popup_place() {
    QFETCH(QPoint, asked);
    QFETCH(QSize, size);
    QFETCH(QRect, widget);
    QFETCH(QPoint, pointer);
    QFETCH(std::optional<QRect>, window);
    QFETCH(QPoint, expected);
    // The namespace is needed: inside the class the plain name is this test itself.
    const QPoint place = tavrel::popup_place(asked, size, widget, pointer, window);
    QCOMPARE(place, expected);
    // Holds for all rows, whatever place they expect: the popup must not cover the pointer.
    QVERIFY(!QRect(place, size).contains(pointer));
}

void TestFooter::popup_text_is_plain_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("markup") << QStringLiteral("<b>x</b>");
    // Shown as written, with the entity not turned into an ampersand.
    QTest::newRow("entity") << QStringLiteral("Tom &amp; Jerry");
    QTest::newRow("several lines") << QStringLiteral("first line\nsecond, longer line\n\nlast");
    QTest::newRow("ampersand") << QStringLiteral("Anubis & Isis");
}

void TestFooter::popup_text_is_plain() {
    QFETCH(QString, text);
    QWidget* owner = find<QLabel>("label_signature");
    ToolTip::show(owner, text);
    QVERIFY(ToolTip::tooltip);
    const auto* label = ToolTip::tooltip->findChild<QLabel*>();
    QVERIFY(label);
    QCOMPARE(label->text(), text);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QVERIFY(label->alignment().testFlag(Qt::AlignLeft));
}

void TestFooter::hide_without_popup_and_twice() {
    QVERIFY(!ToolTip::tooltip);
    // Hiding with an empty slot has to be harmless, as it is what happens when the pointer leaves
    // a widget that opened nothing.
    ToolTip::hide();
    QVERIFY(!ToolTip::tooltip);
    QCOMPARE(open_popups(), 0);

    QWidget* owner = find<QPushButton>("btn_save_config");
    ToolTip::show(owner, QStringLiteral("one"));
    // A QPointer becomes null when its object is deleted, so it tells whether the popup itself is
    // gone and not just the slot emptied.
    const QPointer<QWidget> first = ToolTip::tooltip.data();
    QVERIFY(first);
    ToolTip::hide();
    QVERIFY(!ToolTip::tooltip);
    // The slot is empty at once, but the deletion may wait for the event loop.
    QTRY_VERIFY(first.isNull());
    ToolTip::hide();
    QVERIFY(!ToolTip::tooltip);
    QCOMPARE(open_popups(), 0);

    // The slot still works after the empty hides.
    ToolTip::show(owner, QStringLiteral("again"));
    QCOMPARE(popup_text(), QStringLiteral("again"));
}

void TestFooter::second_show_leaves_one_popup() {
    root_->show();
    QVERIFY(QTest::qWaitForWindowExposed(root_));
    ToolTip::show(find<QPushButton>("btn_save_config"), QStringLiteral("one"));
    const QPointer<QWidget> first = ToolTip::tooltip.data();
    ToolTip::show(find<QLabel>("label_signature"), QStringLiteral("two"));
    // Either end is accepted for the first popup, deleted or merely hidden. The null check has to
    // come first.
    QTRY_VERIFY(first.isNull() || !first->isVisible());
    QCOMPARE(open_popups(), 1);
    QCOMPARE(popup_text(), QStringLiteral("two"));
    ToolTip::hide();
    QTRY_COMPARE(open_popups(), 0);
}

void TestFooter::footer_hover_texts_data() {
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("text"); // empty: no popup; "{cwd}" stands for the working directory

    QTest::newRow("Save Settings") << QStringLiteral("btn_save_config")
                                   << QStringLiteral("Saves the current config to {cwd}/config.txt");
    QTest::newRow("Minimize Client") << QStringLiteral("btn_hide_client")
                                     << QStringLiteral("Hides the client to the system tray.\n"
                                                       "App needs to be run as administrator in order to work.");
    // The one button without a hover text; the test expects that entering it opens nothing.
    QTest::newRow("Hide Client") << QStringLiteral("btn_icon_client") << QString();
    QTest::newRow("server clock") << QStringLiteral("label_server_time")
                                  << QStringLiteral("Displays the local server time. [GMT+3]");
    QTest::newRow("signature") << QStringLiteral("label_signature")
                               << QStringLiteral("Tavrel Events - Version: ") + tavrel::test::build_version() +
                                      QStringLiteral("\n\n"
                                                     "I made this app for fun, feel free to share it.\n"
                                                     "Ideas and feedback are highly appreciated!\n"
                                                     "For more information contact me on Discord: Pelmor#0001\n\n") +
                                      Globals::website;
}

void TestFooter::footer_hover_texts() {
    QFETCH(QString, widget);
    QFETCH(QString, text);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Declared after the temporary folder and therefore destroyed before it. The working directory
    // has to be moved out first, as Windows does not remove a directory that is in use.
    const test::SharedStateGuard back_to_this_folder;
    // The window was opened before this change of directory, so the row with {cwd} passes only if
    // the path is read when the pointer enters.
    QVERIFY(QDir::setCurrent(folder.path()));
    // The temporary path may lead through a symbolic link, while the current directory is reported
    // resolved; the canonical form makes the two equal.
    const QString cwd = QDir::toNativeSeparators(QFileInfo(folder.path()).canonicalFilePath());
    text.replace(QStringLiteral("{cwd}"), cwd);

    QWidget* owner = root_->findChild<QWidget*>(widget);
    QVERIFY(owner);
    enter(owner);
    const QString shown = popup_text();
    leave(owner);
    // Text and state are saved and the popup closed before the first comparison, because a failing
    // one returns from the function and would leave the popup open.
    const bool closed = !ToolTip::tooltip;

    QCOMPARE(shown, text.isEmpty() ? no_popup : text);
    QVERIFY(closed);
}

void TestFooter::footer_layout() {
    root_->resize(700, 400);
    root_->show();
    QVERIFY(QTest::qWaitForWindowExposed(root_));

    const char* names[] = {"btn_save_config", "btn_hide_client", "btn_icon_client"};
    const QString labels[] = {QStringLiteral("Save Settings"), QStringLiteral("Minimize Client"),
                              QStringLiteral("Hide Client")};
    // Lets the first button start at the window's left edge, x = 0.
    int previous_right = -1;
    for (int i = 0; i < 3; ++i) {
        auto* button = find<QPushButton>(names[i]);
        QVERIFY2(button, names[i]);
        QCOMPARE(button->text(), labels[i]);
        QVERIFY(button->isVisible());
        const QRect place(button->mapTo(root_, QPoint(0, 0)), button->size());
        // right() is the last pixel inside the rectangle: a button from 0 to 99 may be followed by
        // one at 100, but an overlap of one pixel fails.
        QVERIFY2(place.left() > previous_right, names[i]);
        previous_right = place.right();
    }

    auto* clock_label = find<QLabel>("label_server_time");
    auto* signature = find<QLabel>("label_signature");
    QVERIFY(clock_label && signature);
    // The text before the first update_footer().
    QCOMPARE(clock_label->text(), QStringLiteral("Server Time: 00:00:00"));
    QCOMPARE(str_server_time_->get(), QStringLiteral("Server Time: 00:00:00"));
    QCOMPARE(signature->text(), QStringLiteral("Made by Pelmor"));
    // Buttons, clock and signature from left to right along the bottom, below the activity log.
    QVERIFY(clock_label->mapTo(root_, QPoint(0, 0)).x() > previous_right);
    QVERIFY(signature->mapTo(root_, QPoint(0, 0)).x() > clock_label->mapTo(root_, QPoint(0, 0)).x());
    // The last pixel row of the log is its top plus its height minus 1: at 100 with a height of
    // 200 it is 299, and the button has to start below that.
    QVERIFY(find<QPushButton>("btn_save_config")->mapTo(root_, QPoint(0, 0)).y() >
            log_view()->mapTo(root_, QPoint(0, 0)).y() + log_view()->height() - 1);

    // The three columns take their natural width plus an equal share of the extra width.
    for (const int width : {900, 1400}) {
        root_->resize(width, 400);
        // The columns are measured once the footer has taken the new width; before that they would
        // still have the old sizes.
        QTRY_COMPARE(find<QWidget>("footer_frame")->width(), width);
        std::vector<int> extra;
        for (const char* column : {"left_frame", "center_frame", "right_frame"}) {
            auto* frame = find<QWidget>(column);
            QVERIFY2(frame, column);
            extra.push_back(frame->width() - frame->sizeHint().width());
        }
        // Without surplus width an equal share would be zero everywhere and the comparison would
        // prove nothing.
        QVERIFY2(extra[0] > 0, "the window is wider than the columns' natural widths");
        // Whole pixels cannot always be split in three: 200 gives 67, 67 and 66, hence the
        // tolerance of 1.
        for (const int share : extra)
            QVERIFY2(std::abs(share - extra[0]) <= 1, qPrintable(QString::number(share) + QStringLiteral(" vs ") + QString::number(extra[0])));
    }
}

void TestFooter::signature_press_data() {
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("opens");
    QTest::newRow("left") << Qt::LeftButton << true;
    QTest::newRow("right") << Qt::RightButton << false;
    QTest::newRow("middle") << Qt::MiddleButton << false;
}

void TestFooter::signature_press() {
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, opens);

    root_->show();
    QVERIFY(QTest::qWaitForWindowExposed(root_));
    QTest::mousePress(find<QLabel>("label_signature"), button);
    // Just a press was sent, with no release, so the website has to open on the press, and once.
    QCOMPARE(platform_.browser.opened, opens ? QStringList{Globals::website} : QStringList());
}

void TestFooter::server_clock_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<Instant>("now");
    QTest::addColumn<double>("delay");
    QTest::addColumn<QString>("text");

    QTest::newRow("three hours ahead of UTC") << QByteArray("UTC") << utc(2024, 5, 1, 10, 0, 0) << 0.0
                                              << QStringLiteral("Server Time: 13:00:00");
    // 22:30:15 plus three hours passes midnight; the text shows the time alone, without a date.
    QTest::newRow("over midnight") << QByteArray("UTC") << utc(2024, 5, 1, 22, 30, 15) << 0.0
                                   << QStringLiteral("Server Time: 01:30:15");
    QTest::newRow("local zone does not matter") << QByteArray("Asia/Tokyo") << utc(2024, 5, 1, 10, 0, 0) << 0.0
                                                << QStringLiteral("Server Time: 13:00:00");
    QTest::newRow("delay pulls it back") << QByteArray("UTC") << utc(2024, 5, 1, 10, 0, 0) << 5.0
                                         << QStringLiteral("Server Time: 12:59:55");
    // The order matters: 10:00:00.9 is cut to 10:00:00, and half a second less falls into
    // 12:59:59. Subtracting first would leave 10:00:00.4 and show 13:00:00.
    QTest::newRow("fraction cut before the delay") << QByteArray("UTC") << utc(2024, 5, 1, 10, 0, 0, 900ms) << 0.5
                                                   << QStringLiteral("Server Time: 12:59:59");
    // The delay is subtracted, so a negative one puts the clock forward by 61 seconds.
    QTest::newRow("negative delay") << QByteArray("UTC") << utc(2024, 5, 1, 10, 0, 0) << -61.0
                                    << QStringLiteral("Server Time: 13:01:01");
}

void TestFooter::server_clock() {
    QFETCH(QByteArray, zone);
    QFETCH(Instant, now);
    QFETCH(double, delay);
    QFETCH(QString, text);

    set_zone(zone);
    fake_now = now;
    Globals::server_time_delay = delay;
    // Called directly, after zone, time and delay are set, because it works out the text from
    // their values at this moment.
    update_footer(str_server_time_);
    QCOMPARE(str_server_time_->get(), text);
    QCOMPARE(find<QLabel>("label_server_time")->text(), text);
}

void TestFooter::ticker_runs_each_second_in_order_and_survives_a_failure() {
    // The test needs a clock that moves on by itself; with fake_now all runs would fall into the
    // same second.
    clock::set_source(nullptr);
    struct Run {
        QString what;
        std::chrono::sys_seconds second;
    };
    // Declared before the ticker, so it outlives the callbacks that write to it.
    std::vector<Run> runs;
    const auto now_second = [] { return std::chrono::floor<std::chrono::seconds>(clock::now()); };
    SecondTicker ticker;
    ticker.add("events refresh", [&] {
        runs.push_back({QStringLiteral("events"), now_second()});
        // The run is recorded before it throws, so the failed second keeps its place in the pairs
        // checked below.
        if (runs.size() == 1) // the first run fails
            throw std::runtime_error("refresh failed once");
    });
    ticker.add("server clock refresh", [&] { runs.push_back({QStringLiteral("clock"), now_second()}); });

    // Has to be announced before the message comes. The test also fails if it does not come, which
    // shows that the failure is reported under the name given to add().
    QTest::ignoreMessage(QtWarningMsg, "Exception in events refresh: refresh failed once");
    // Six records are three ticks of two callbacks; the long limit leaves room for a busy machine.
    QTRY_VERIFY_WITH_TIMEOUT(runs.size() >= 6, 15000);
    // Goes through the records in pairs, and a last one without its partner is left out.
    for (std::size_t i = 0; i + 1 < runs.size(); i += 2) {
        // Both refreshes each second, the Events refresh first, also in the second whose first refresh failed.
        QCOMPARE(runs[i].what, QStringLiteral("events"));
        QCOMPARE(runs[i + 1].what, QStringLiteral("clock"));
        if (i >= 2) // each tick in a later whole second than the one before: never a second run twice
            QVERIFY(runs[i].second > runs[i - 2].second);
    }
}

QTEST_MAIN(TestFooter)
#include "test_footer.moc"
