// Game client control with a fake window list and a fake tray: the two handlers, the tray mode and its "Open",
// the lines on standard output, failed actions, no system tray, and a notification area that goes away.
#include "client_control_fixture.h"
#include "gui/client_control.h"
#include "support/build_version.h"

#include <QApplication>
#include <QTest>

#include <cstdint>

using namespace tavrel;

namespace {

using tavrel::test::FakeTray;
using tavrel::test::window_state;

} // namespace

// The data-driven tests follow one pattern: a row fills the fake window list and fake tray, the
// presses go through the real handlers, and the traces left behind are compared with the row.
// `handlers` checks standard output and the end state, `reasons` the activity log. The last two
// tests take the same route without rows. The fixture is a private base, so its window, fakes and
// helpers are used here as if they were members.
class TestClientControl final : public QObject, private test::ClientControlWindow {
    Q_OBJECT

private slots:
    // Qt Test runs this before each data row, not once per function. The tests append to
    // `windows_.listed` and number handles from 1 without clearing anything, so every row counts
    // on starting from an empty list and no tray mode.
    void init() { open(); }
    // Runs after each row, also after a failed comparison has returned early. Some rows end with
    // the tray mode still on, so closing has to cope with a hidden window.
    void cleanup() { close(); }

    void handlers_data();
    void handlers();
    void reasons_data();
    void reasons();
    void tray_icon_made_as_specified();
    void notification_area_gone_brings_both_back();
};

// Each row lists windows ("title" or "title|min", handles 1, 2, … in order), what fails ("keep": a minimise leaves
// the window on the screen), whether there is a notification area, then presses: "minimize" (Minimize Client),
// "hide" (Hide Client), "open" (the tray menu's Open), "click" (a click on the tray icon itself) and "tray on" (a
// notification area comes up). `written`
// holds, per press, the lines it wrote (joined by "/"). At the end: the program's window, each window's state,
// whether a tray mode is on, and the calls to the window list.
void TestClientControl::handlers_data() {
    // The values streamed into a row must follow this order and these types, and the names must
    // match the QFETCH calls; Qt checks both only at run time. A plain literal such as "shown"
    // becomes a QString on its way into the row.
    QTest::addColumn<QStringList>("desktop");
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<bool>("tray");
    QTest::addColumn<QStringList>("presses");
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QString>("program_window");
    QTest::addColumn<QStringList>("states");
    QTest::addColumn<bool>("tray_mode");
    QTest::addColumn<QStringList>("calls");

    const QStringList none;
    const QStringList client{QStringLiteral("Game_Client1")};
    // Rows that put this title first give the program's own window handle 1, so the handles of the
    // other windows start at 2.
    const QStringList program{tavrel::test::main_title()}; // the program's own window
    // Reads the literals as UTF-8, which the row with the non-Latin title needs. `l({""})` is a
    // list with one empty string, meaning one press that wrote nothing, whereas `none` has no
    // entries at all.
    const auto l = [](std::initializer_list<const char*> items) {
        QStringList out;
        for (const char* item : items)
            out << QString::fromUtf8(item);
        return out;
    };

    // The button chooses by the window's current state, so the same press minimises a normal
    // window and restores a minimised one.
    QTest::newRow("minimize twice: minimised, then restored")
        << client << none << true << l({"minimize", "minimize"})
        << l({"Minimized Game_Client1 window", "Restored Game_Client1 window"}) << "shown" << l({"normal"}) << false
        << l({"minimise 1", "restore 1"});
    QTest::newRow("hide on a minimised client restores it, no tray mode")
        << l({"Game_Client1|min"}) << none << true << l({"hide"}) << l({"Restored Game_Client1 window"}) << "shown"
        << l({"normal"}) << false << l({"restore 1"});
    // The first press only restores; the second finds the window normal and therefore hides it.
    // Its written entry is empty because the "Hidden" line comes only with Open.
    QTest::newRow("hide on a minimised client, then hide again")
        << l({"Game_Client1|min"}) << none << true << l({"hide", "hide"}) << l({"Restored Game_Client1 window", ""})
        << "hidden" << l({"withdrawn"}) << true << l({"restore 1", "hide 1"});
    QTest::newRow("hide: nothing written until Open; Open brings both back")
        << client << none << true << l({"hide", "open"}) << l({"", "Hidden Game_Client1 window"}) << "shown"
        << l({"normal"}) << false << l({"hide 1", "show 1"});
    // Three presses but two calls: the second click finds the tray mode over, so it neither calls
    // "show" again nor writes a second line.
    QTest::newRow("a click on the icon does what Open does; a second click (a double click) finds it done")
        << client << none << true << l({"hide", "click", "click"}) << l({"", "Hidden Game_Client1 window", ""})
        << "shown" << l({"normal"}) << false << l({"hide 1", "show 1"});
    QTest::newRow("hide leaves both hidden until Open") << client << none << true << l({"hide"}) << l({""})
                                                        << "hidden" << l({"withdrawn"}) << true << l({"hide 1"});
    QTest::newRow("a second tray mode after the first")
        << client << none << true << l({"hide", "open", "hide", "open"})
        << l({"", "Hidden Game_Client1 window", "", "Hidden Game_Client1 window"}) << "shown" << l({"normal"})
        << false << l({"hide 1", "show 1", "hide 1", "show 1"});
    // "Other_Client" is handle 2 and has 12 characters, just as "Game_Client1" has, so both match
    // and the list order decides. The hide press then restores that same window, because the first
    // press minimised it; handle 3 is never called.
    QTest::newRow("several match: only the first listed is acted on")
        << program + l({"Other_Client", "Game_Client1"}) << none << true << l({"minimize", "hide"})
        << l({"Minimized Other_Client window", "Restored Other_Client window"}) << "shown"
        << l({"normal", "normal", "normal"}) << false << l({"minimise 2", "restore 2"});
    QTest::newRow("several match: hide withdraws the first only")
        << l({"Game_Client1", "Game_Client2"}) << none << true << l({"hide"}) << l({""}) << "hidden"
        << l({"withdrawn", "normal"}) << true << l({"hide 1"});
    // Three near misses: a space among 12 characters, 13 characters, and 11 characters. No call at
    // all may reach the window list.
    QTest::newRow("no match") << program + l({"Game Client1", "Game_Client12", "Game_Client"}) << none
                              << true << l({"minimize", "hide"}) << l({"Window not found", "Window not found"})
                              << "shown" << l({"normal", "normal", "normal", "normal"}) << false << none;
    QTest::newRow("no windows at all (no desktop)") << none << none << true << l({"minimize", "hide"})
                                                     << l({"Window not found", "Window not found"}) << "shown"
                                                     << none << false << none;
    // The title has 12 characters but 14 bytes in UTF-8, so this row passes only if the length is
    // counted in characters and ü counts as a letter.
    QTest::newRow("non-Latin title in the lines") << l({"Überprüfung1"}) << none << true << l({"minimize"})
                                                  << l({"Minimized Überprüfung1 window"}) << "shown"
                                                  << l({"minimised"}) << false << l({"minimise 1"});
    QTest::newRow("minimise fails") << client << l({"minimise"}) << true << l({"minimize"})
                                    << l({"Could not minimize Game_Client1 window"}) << "shown" << l({"normal"})
                                    << false << l({"minimise 1"});
    // The window stays minimised after the failed restore, so the second button takes the restore
    // path again. Failed attempts are recorded too, hence two calls.
    QTest::newRow("restore fails, from either button")
        << l({"Game_Client1|min"}) << l({"restore"}) << true << l({"minimize", "hide"})
        << l({"Could not restore Game_Client1 window", "Could not restore Game_Client1 window"}) << "shown"
        << l({"minimised"}) << false << l({"restore 1", "restore 1"});
    QTest::newRow("hide fails: the program's window comes back, no tray mode")
        << client << l({"hide"}) << true << l({"hide"}) << l({"Could not hide Game_Client1 window"}) << "shown"
        << l({"normal"}) << false << l({"hide 1"});
    // The client stays withdrawn because its "show" failed, yet the program's window must return;
    // otherwise the user would be left with neither window nor icon.
    QTest::newRow("show fails on Open: said so, tray mode over")
        << client << l({"show"}) << true << l({"hide", "open"}) << l({"", "Could not show Game_Client1 window"})
        << "shown" << l({"withdrawn"}) << false << l({"hide 1", "show 1"});
    // Nothing may be withdrawn here, since there would be no icon to bring it back with. A
    // minimised Qt window still counts as visible, so the visibility check after each press holds
    // for "minimised" as well.
    QTest::newRow("no system tray: both minimised instead, nothing withdrawn")
        << client << none << false << l({"hide"}) << l({"No system tray: minimized Game_Client1 window"})
        << "minimised" << l({"minimised"}) << false << l({"minimise 1"});
    // With "keep" the minimise is called but the state stays normal. The second press therefore
    // tries to minimise again instead of restoring, and hide goes straight to "hide 1".
    QTest::newRow("the desktop keeps the window on screen: said so, and Hide Client then hides it")
        << client << l({"keep"}) << true << l({"minimize", "minimize", "hide"})
        << l({"The desktop kept Game_Client1 window on screen", "The desktop kept Game_Client1 window on screen", ""})
        << "hidden" << l({"withdrawn"}) << true << l({"minimise 1", "minimise 1", "hide 1"});
    // The minimize press in the middle is needed: the first hide left the client minimised, and a
    // hide on a minimised client would only restore it. "tray on" writes nothing and only switches
    // the area on.
    QTest::newRow("a notification area that comes up later is used at the next press")
        << client << none << false << l({"hide", "minimize", "tray on", "hide"})
        << l({"No system tray: minimized Game_Client1 window", "Restored Game_Client1 window", "", ""}) << "hidden"
        << l({"withdrawn"}) << true << l({"minimise 1", "restore 1", "hide 1"});
    // The program's window is minimised even though the client stays on the screen, so the two end
    // in different states.
    QTest::newRow("no system tray, and the desktop keeps the window on screen")
        << client << l({"keep"}) << false << l({"hide"})
        << l({"No system tray: the desktop kept Game_Client1 window on screen"}) << "minimised" << l({"normal"})
        << false << l({"minimise 1"});
    QTest::newRow("no system tray and the minimise fails")
        << client << l({"minimise"}) << false << l({"hide"}) << l({"Could not minimize Game_Client1 window"})
        << "minimised" << l({"normal"}) << false << l({"minimise 1"});
}

void TestClientControl::handlers() {
    QFETCH(QStringList, desktop);
    QFETCH(QStringList, refused);
    QFETCH(bool, tray);
    QFETCH(QStringList, presses);
    QFETCH(QStringList, written);
    QFETCH(QString, program_window);
    QFETCH(QStringList, states);
    QFETCH(bool, tray_mode);
    QFETCH(QStringList, calls);

    // Handles are given out by position, the first window getting 1, so a call such as "minimise
    // 2" in a row points to its second window.
    std::uint64_t handle = 0;
    for (const QString& window : desktop) {
        const QStringList parts = window.split(QLatin1Char('|'));
        // Only the presence of a second part counts: "Game_Client1|min" splits into two and is
        // listed as minimised, "Game_Client1" gives one part and is not.
        windows_.listed.push_back({parts[0].toStdString(), parts.size() > 1, ++handle});
    }
    windows_.refused = refused;
    tray_.area = tray;

    // `output()` returns all lines so far, so this count cuts out those of the current press. For
    // hide then open, hide leaves 0 lines and compares as ""; open makes it 1, and the slice from
    // 0 is the "Hidden" line.
    int seen = 0;
    for (qsizetype i = 0; i < presses.size(); ++i) {
        // The words must match exactly, since anything not named in this chain falls to the last
        // branch and picks "Open". Each press also needs its own entry in `written`, which is read
        // by the same index.
        if (presses[i] == QStringLiteral("minimize"))
            minimize_tavrel_online(platform());
        else if (presses[i] == QStringLiteral("hide"))
            iconify_tavrel_online(platform(), root_);
        else if (presses[i] == QStringLiteral("tray on"))
            tray_.area = true;
        else if (presses[i] == QStringLiteral("click"))
            tray_.click();
        else
            tray_.pick(QStringLiteral("Open"));
        const QStringList lines = output();
        QCOMPARE(lines.mid(seen).join(QLatin1Char('/')), written[i]);
        seen = static_cast<int>(lines.size());
        // The program's window and the tray icon go away and come back together.
        QCOMPARE(root_->isVisible(), !in_tray_mode());
        // Compares a count, not a flag, so a second icon left over from an earlier tray mode would
        // fail too.
        QCOMPARE(tray_.visible, in_tray_mode() ? 1 : 0);
    }

    QCOMPARE(window_state(root_), program_window);
    QStringList end_states;
    // After the loop above `handle` equals the number of windows listed, so this walks all of
    // them, including those that should not have been touched.
    for (std::uint64_t h = 1; h <= handle; ++h)
        end_states << windows_.state(h);
    QCOMPARE(end_states, states);
    QCOMPARE(in_tray_mode(), tray_mode);
    // The whole list in order, failed calls included, so a needless extra call fails the row even
    // when the end state is right.
    QCOMPARE(windows_.calls, calls);
}

// Every press that does not do what its button says adds one red line with the reason; the others add none. Each
// row: the windows ("title" or "title|min"), what the list could see ("x11", "wayland", "no display" on either),
// what fails (as above), whether there is a notification area, the presses, and the activity log's entries.
void TestClientControl::reasons_data() {
    QTest::addColumn<QStringList>("desktop");
    QTest::addColumn<QString>("scope");
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<bool>("tray");
    QTest::addColumn<QStringList>("presses");
    QTest::addColumn<QStringList>("log");

    const QStringList none;
    const QStringList client{QStringLiteral("Game_Client1")};
    // An expected entry starts with its colour, "red", followed by the text.
    const QString not_found = QStringLiteral("red The game's window was not found: ");
    // Has no full stop because it is used inside a sentence: one row continues it with ", and no
    // such window", another closes it with a full stop.
    const QString x11_only = QStringLiteral("on a Wayland desktop only windows of X11 programs can be found (a game "
                                            "under Wine is one)");
    const auto l = [](std::initializer_list<const char*> items) {
        QStringList out;
        for (const char* item : items)
            out << QString::fromUtf8(item);
        return out;
    };

    // Covers the four successful outcomes in turn: minimised, restored, hidden, shown again.
    QTest::newRow("done: nothing in the log")
        << client << "x11" << none << true << l({"minimize", "minimize", "hide", "open"}) << none;
    // Two presses give two identical entries, so a repeated reason is not merged with the one
    // before.
    QTest::newRow("no matching title on X11")
        << l({"Game Client1", "Game_Client"}) << "x11" << none << true << l({"minimize", "hide"})
        << QStringList{not_found + QStringLiteral("no window has a title of 12 letters, digits or underscores."),
                       not_found + QStringLiteral("no window has a title of 12 letters, digits or underscores.")};
    QTest::newRow("no matching title among the X11 windows of a Wayland desktop")
        << l({"foot"}) << "wayland" << none << true << l({"hide"})
        << QStringList{not_found + x11_only +
                       QStringLiteral(", and no such window has a title of 12 letters, digits or underscores.")};
    QTest::newRow("no X display") << none << "no display" << none << true << l({"minimize"})
                                  << QStringList{not_found + QStringLiteral("no X display could be reached.")};
    QTest::newRow("no X display on a Wayland desktop")
        << none << "no display wayland" << none << true << l({"hide"})
        << QStringList{not_found + QStringLiteral("no X display could be reached, and ") + x11_only +
                       QLatin1Char('.')};
    QTest::newRow("kept on screen") << client << "x11" << l({"keep"}) << true << l({"minimize"})
                                    << l({"red Game_Client1 window was not minimised: the desktop kept it on screen."});
    QTest::newRow("minimise fails") << client << "x11" << l({"minimise"}) << true << l({"minimize"})
                                    << l({"red Game_Client1 window could not be minimised: it is gone, or the desktop "
                                          "refused."});
    QTest::newRow("restore fails") << l({"Game_Client1|min"}) << "x11" << l({"restore"}) << true << l({"hide"})
                                   << l({"red Game_Client1 window could not be brought back: it is gone, or the "
                                         "desktop refused."});
    QTest::newRow("hide fails") << client << "x11" << l({"hide"}) << true << l({"hide"})
                                << l({"red Game_Client1 window could not be hidden: it is gone, or the desktop "
                                      "refused."});
    // The hide press succeeds and adds nothing; the single entry comes from Open.
    QTest::newRow("show fails on Open") << client << "x11" << l({"show"}) << true << l({"hide", "open"})
                                        << l({"red Game_Client1 window could not be shown again: it is gone, or the "
                                              "desktop refused."});
    // The fallback works here, yet it is logged, because the windows were minimised and not hidden
    // as the button says.
    QTest::newRow("no notification area") << client << "x11" << none << false << l({"hide"})
                                           << l({"red No notification area (system tray) to hide the windows in, so "
                                                 "both windows were minimised instead."});
    QTest::newRow("no notification area, kept on screen")
        << client << "wayland" << l({"keep"}) << false << l({"hide"})
        << l({"red No notification area (system tray) to hide the windows in, and the desktop kept Game_Client1 "
              "window on screen when it was to be minimised instead."});
    QTest::newRow("no notification area, the minimise fails")
        << client << "x11" << l({"minimise"}) << false << l({"hide"})
        << l({"red No notification area (system tray) to hide the windows in, and Game_Client1 window could not "
              "be minimised instead: it is gone, or the desktop refused."});
}

void TestClientControl::reasons() {
    QFETCH(QStringList, desktop);
    QFETCH(QString, scope);
    QFETCH(QStringList, refused);
    QFETCH(bool, tray);
    QFETCH(QStringList, presses);
    QFETCH(QStringList, log);

    std::uint64_t handle = 0;
    for (const QString& window : desktop) {
        const QStringList parts = window.split(QLatin1Char('|'));
        windows_.listed.push_back({parts[0].toStdString(), parts.size() > 1, ++handle});
    }
    // The first value says whether an X display was reached, the second whether the desktop is
    // Wayland. "no display wayland" sets false and true, "x11" true and false.
    windows_.seen = {!scope.startsWith(QStringLiteral("no display")), scope.endsWith(QStringLiteral("wayland"))};
    windows_.refused = refused;
    tray_.area = tray;
    for (const QString& press : presses) {
        if (press == QStringLiteral("minimize"))
            minimize_tavrel_online(platform());
        else if (press == QStringLiteral("hide"))
            iconify_tavrel_online(platform(), root_);
        else
            tray_.pick(QStringLiteral("Open"));
    }
    // Compared once after all presses, so this checks the number and order of entries, but not
    // which press added which.
    QCOMPARE(activity(), log);
}

void TestClientControl::tray_icon_made_as_specified() {
    // Handle 7 in a list of one window shows that the calls use the handle from the list and not
    // the position.
    windows_.listed.push_back({"Game_Client1", false, 7});
    iconify_tavrel_online(platform(), root_);
    QVERIFY(in_tray_mode());
    QCOMPARE(tray_.made.size(), std::size_t{1});
    const FakeTray::Made& icon = tray_.made.front();
    QCOMPARE(icon.name, QStringLiteral("name"));
    QCOMPARE(icon.title, QStringLiteral("Tavrel Events"));
    // Without this, two empty images would compare equal on the next line and an unreadable
    // picture would pass.
    QVERIFY(!icon.image.isEmpty());
    QCOMPARE(icon.image, read_tray_image());
    QCOMPARE(icon.menu.size(), std::size_t{1});
    QCOMPARE(icon.menu.front().label, QStringLiteral("Open"));
    // A stale "Open" (its tray mode already over) does nothing.
    tray_.pick(QStringLiteral("Open"));
    // The first pick is the real one and ends the tray mode. The second must leave the output at
    // this one line.
    QCOMPARE(output(), QStringList{QStringLiteral("Hidden Game_Client1 window")});
    tray_.pick(QStringLiteral("Open"));
    QCOMPARE(output(), QStringList{QStringLiteral("Hidden Game_Client1 window")});
    // One "show" for two picks. The outer parentheses keep the macro from splitting its arguments
    // at the comma inside the braces.
    QCOMPARE(windows_.calls, (QStringList{QStringLiteral("hide 7"), QStringLiteral("show 7")}));
}

void TestClientControl::notification_area_gone_brings_both_back() {
    windows_.listed.push_back({"Game_Client1", false, 1});
    iconify_tavrel_online(platform(), root_);
    QVERIFY(in_tray_mode());
    // The host of the icons ends: "Open" is out of reach.
    tray_.area = false;
    // No handler is called after the area goes, so the program has to notice by itself. This macro
    // runs the event loop while it waits, up to 10 s, which gives it the chance.
    QTRY_VERIFY_WITH_TIMEOUT(!in_tray_mode(), 10000);
    // The checks from here on do not wait, so both windows must be back and the icon gone by the
    // time the tray mode reads as over.
    QCOMPARE(output(), QStringList{QStringLiteral("System tray gone: brought back Game_Client1 window")});
    QCOMPARE(window_state(root_), QStringLiteral("shown"));
    QCOMPARE(windows_.state(1), QStringLiteral("normal"));
    QCOMPARE(tray_.visible, 0);
}

// Supplies a main function with a QApplication, which the real program window needs.
QTEST_MAIN(TestClientControl)
#include "test_client_control.moc"
