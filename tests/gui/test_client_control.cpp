// Game client control with a fake window list and a fake tray: the two handlers, the tray mode and its "Open",
// the lines on standard output, failed actions, no system tray; the footer buttons act on every press of the left
// mouse button only, the second of a double click included; the once-a-second refreshes and the alerts go on during
// a tray mode; closing during a tray mode brings the game client's window back.
#include "app/startup.h"
#include "core/alerts.h"
#include "core/clock.h"
#include "core/global_vars.h"
#include "gui/alert_trigger.h"
#include "gui/client_control.h"
#include "gui/footer.h"
#include "gui/settings_tab.h"
#include "gui/ticker.h"
#include "gui/window.h"
#include "support/build_version.h"
#include "support/fake_facilities.h"
#include "support/test_support.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryFile>
#include <QTest>
#include <QTextEdit>

#include <unistd.h>

#include <algorithm>
#include <cstdio>

using namespace tavrel;

namespace {

// The desktop's windows as a list the test sets up. A hidden (withdrawn) window leaves the list and comes back
// at its end when shown, as on X11.
class FakeWindows final : public WindowList {
public:
    std::vector<ClientWindow> listed;
    std::vector<ClientWindow> withdrawn;
    QStringList refused; // actions that do not take effect: "minimise", "restore", "hide", "show"
    QStringList calls;

    std::vector<ClientWindow> list() override { return listed; }
    bool minimise(const ClientWindow& window) override {
        return act("minimise", window, [](ClientWindow& w) { w.minimised = true; });
    }
    bool restore(const ClientWindow& window) override {
        return act("restore", window, [](ClientWindow& w) { w.minimised = false; });
    }
    bool hide(const ClientWindow& window) override {
        calls << QStringLiteral("hide ") + QString::number(window.handle);
        if (refused.contains(QStringLiteral("hide")))
            return false;
        const auto it = find(listed, window.handle);
        if (it == listed.end())
            return false;
        withdrawn.push_back(*it);
        listed.erase(it);
        return true;
    }
    bool show(const ClientWindow& window) override {
        calls << QStringLiteral("show ") + QString::number(window.handle);
        if (refused.contains(QStringLiteral("show")))
            return false;
        const auto it = find(withdrawn, window.handle);
        if (it == withdrawn.end())
            return false;
        listed.push_back(*it);
        withdrawn.erase(it);
        return true;
    }

    // "normal", "minimised", "withdrawn" or "gone".
    QString state(std::uint64_t handle) {
        if (find(withdrawn, handle) != withdrawn.end())
            return QStringLiteral("withdrawn");
        const auto it = find(listed, handle);
        if (it == listed.end())
            return QStringLiteral("gone");
        return it->minimised ? QStringLiteral("minimised") : QStringLiteral("normal");
    }

private:
    static std::vector<ClientWindow>::iterator find(std::vector<ClientWindow>& windows, std::uint64_t handle) {
        return std::find_if(windows.begin(), windows.end(), [&](const ClientWindow& w) { return w.handle == handle; });
    }
    template <typename Change> bool act(const char* name, const ClientWindow& window, Change change) {
        calls << QString::fromLatin1(name) + QLatin1Char(' ') + QString::number(window.handle);
        if (refused.contains(QString::fromLatin1(name)))
            return false;
        const auto it = find(listed, window.handle);
        if (it == listed.end())
            return false;
        change(*it);
        return true;
    }
};

// Records every icon made; the menu's actions stay callable after the icon is gone, as a menu being deleted
// later would keep them.
class FakeTray final : public TrayIcons {
public:
    struct Made {
        QString name;
        QImage image;
        QString title;
        std::vector<TrayMenuItem> menu;
    };
    bool area = true;       // a notification area exists
    bool icon_shows = true; // an icon can be shown in it
    std::vector<Made> made;
    int visible = 0; // icons on show now

    bool available() override { return area; }
    std::unique_ptr<TrayIcon> make(const QString& name, const QImage& image, const QString& title,
                                   std::vector<TrayMenuItem> menu) override {
        made.push_back({name, image, title, std::move(menu)});
        return std::make_unique<Icon>(this);
    }

    // Picks the item of the newest icon's menu, as the user would.
    void pick(const QString& label) {
        QVERIFY(!made.empty());
        for (const TrayMenuItem& item : made.back().menu)
            if (item.label == label)
                return item.action();
        QFAIL("no such menu item");
    }

private:
    class Icon final : public TrayIcon {
    public:
        explicit Icon(FakeTray* tray) : tray_(tray) {}
        ~Icon() override { stop(); }
        bool show() override {
            shown_ = tray_->icon_shows;
            tray_->visible += shown_ ? 1 : 0;
            return shown_;
        }
        void stop() override {
            if (shown_)
                --tray_->visible;
            shown_ = false;
        }

    private:
        FakeTray* tray_;
        bool shown_ = false;
    };
};

// Standard output of the code under test, sent to a file for the length of one test.
class CapturedOutput final {
public:
    CapturedOutput() {
        file_.open();
        std::fflush(stdout);
        saved_ = ::dup(STDOUT_FILENO);
        ::dup2(file_.handle(), STDOUT_FILENO);
    }
    ~CapturedOutput() { restore(); }
    // Every line written so far.
    QStringList lines() {
        std::fflush(stdout);
        QFile read(file_.fileName());
        if (!read.open(QIODevice::ReadOnly))
            return {QStringLiteral("<cannot read the captured output>")};
        return QString::fromUtf8(read.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    void restore() {
        if (saved_ < 0)
            return;
        std::fflush(stdout);
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
        saved_ = -1;
    }

private:
    QTemporaryFile file_;
    int saved_ = -1;
};

// The program's window: shown, hidden or minimised.
QString window_state(const QWidget* root) {
    if (!root->isVisible())
        return QStringLiteral("hidden");
    return root->isMinimized() ? QStringLiteral("minimised") : QStringLiteral("shown");
}

} // namespace

class TestClientControl final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void handlers_data();
    void handlers();
    void tray_icon_made_as_specified();
    void output_written_at_once();
    void notification_area_gone_brings_both_back();
    void buttons_data();
    void buttons();
    void closing_during_tray_mode_data();
    void closing_during_tray_mode();
    void refresh_goes_on_during_tray_mode();

private:
    // Leaves a tray mode a failed test may have left on, so the next test starts without one.
    void end_tray_mode() {
        if (in_tray_mode())
            tray_.pick(QStringLiteral("Open"));
    }

    // The facilities over the fake window list and tray.
    Facilities platform() {
        return {fakes_.http, fakes_.boxes, fakes_.browser, fakes_.speech, tray_, windows_, fakes_.notifier};
    }

    test::FakePlatform fakes_;
    FakeWindows windows_;
    FakeTray tray_;
    RootWindow* root_ = nullptr;
    std::unique_ptr<CapturedOutput> output_;
};

void TestClientControl::initTestCase() { QVERIFY2(load_tray_image(), "images/clock_old.ico beside the test"); }

void TestClientControl::init() {
    windows_ = FakeWindows{};
    tray_ = FakeTray{};
    root_ = new RootWindow;
    root_->setWindowTitle(tavrel::test::main_title());
    root_->resize(400, 300);
    root_->show();
    QVERIFY(QTest::qWaitForWindowExposed(root_));
    output_ = std::make_unique<CapturedOutput>();
}

void TestClientControl::cleanup() {
    end_tray_mode();
    output_.reset();
    delete root_;
    root_ = nullptr;
}

// Each row lists windows ("title" or "title|min", handles 1, 2, … in order), what fails, whether there is a
// notification area, then presses: "minimize" (Minimize Client), "hide" (Hide Client), "open" (the tray menu's
// Open). `written` holds, per press, the lines it wrote (joined by "/"). At the end: the program's window, each
// window's state, whether a tray mode is on, and the calls to the window list.
void TestClientControl::handlers_data() {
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
    const QStringList program{tavrel::test::main_title()}; // the program's own window
    const auto l = [](std::initializer_list<const char*> items) {
        QStringList out;
        for (const char* item : items)
            out << QString::fromUtf8(item);
        return out;
    };

    QTest::newRow("minimize twice: minimised, then restored")
        << client << none << true << l({"minimize", "minimize"})
        << l({"Minimized Game_Client1 window", "Restored Game_Client1 window"}) << "shown" << l({"normal"}) << false
        << l({"minimise 1", "restore 1"});
    QTest::newRow("hide on a minimised client restores it, no tray mode")
        << l({"Game_Client1|min"}) << none << true << l({"hide"}) << l({"Restored Game_Client1 window"}) << "shown"
        << l({"normal"}) << false << l({"restore 1"});
    QTest::newRow("hide on a minimised client, then hide again")
        << l({"Game_Client1|min"}) << none << true << l({"hide", "hide"}) << l({"Restored Game_Client1 window", ""})
        << "hidden" << l({"withdrawn"}) << true << l({"restore 1", "hide 1"});
    QTest::newRow("hide: nothing written until Open; Open brings both back")
        << client << none << true << l({"hide", "open"}) << l({"", "Hidden Game_Client1 window"}) << "shown"
        << l({"normal"}) << false << l({"hide 1", "show 1"});
    QTest::newRow("hide leaves both hidden until Open") << client << none << true << l({"hide"}) << l({""})
                                                        << "hidden" << l({"withdrawn"}) << true << l({"hide 1"});
    QTest::newRow("a second tray mode after the first")
        << client << none << true << l({"hide", "open", "hide", "open"})
        << l({"", "Hidden Game_Client1 window", "", "Hidden Game_Client1 window"}) << "shown" << l({"normal"})
        << false << l({"hide 1", "show 1", "hide 1", "show 1"});
    QTest::newRow("several match: only the first listed is acted on")
        << program + l({"Other_Client", "Game_Client1"}) << none << true << l({"minimize", "hide"})
        << l({"Minimized Other_Client window", "Restored Other_Client window"}) << "shown"
        << l({"normal", "normal", "normal"}) << false << l({"minimise 2", "restore 2"});
    QTest::newRow("several match: hide withdraws the first only")
        << l({"Game_Client1", "Game_Client2"}) << none << true << l({"hide"}) << l({""}) << "hidden"
        << l({"withdrawn", "normal"}) << true << l({"hide 1"});
    QTest::newRow("no match") << program + l({"Game Client1", "Game_Client12", "Game_Client"}) << none
                              << true << l({"minimize", "hide"}) << l({"Window not found", "Window not found"})
                              << "shown" << l({"normal", "normal", "normal", "normal"}) << false << none;
    QTest::newRow("no windows at all (no desktop)") << none << none << true << l({"minimize", "hide"})
                                                     << l({"Window not found", "Window not found"}) << "shown"
                                                     << none << false << none;
    QTest::newRow("non-Latin title in the lines") << l({"Überprüfung1"}) << none << true << l({"minimize"})
                                                  << l({"Minimized Überprüfung1 window"}) << "shown"
                                                  << l({"minimised"}) << false << l({"minimise 1"});
    QTest::newRow("minimise fails") << client << l({"minimise"}) << true << l({"minimize"})
                                    << l({"Could not minimize Game_Client1 window"}) << "shown" << l({"normal"})
                                    << false << l({"minimise 1"});
    QTest::newRow("restore fails, from either button")
        << l({"Game_Client1|min"}) << l({"restore"}) << true << l({"minimize", "hide"})
        << l({"Could not restore Game_Client1 window", "Could not restore Game_Client1 window"}) << "shown"
        << l({"minimised"}) << false << l({"restore 1", "restore 1"});
    QTest::newRow("hide fails: the program's window comes back, no tray mode")
        << client << l({"hide"}) << true << l({"hide"}) << l({"Could not hide Game_Client1 window"}) << "shown"
        << l({"normal"}) << false << l({"hide 1"});
    QTest::newRow("show fails on Open: said so, tray mode over")
        << client << l({"show"}) << true << l({"hide", "open"}) << l({"", "Could not show Game_Client1 window"})
        << "shown" << l({"withdrawn"}) << false << l({"hide 1", "show 1"});
    QTest::newRow("no system tray: both minimised instead, nothing withdrawn")
        << client << none << false << l({"hide"}) << l({"No system tray: minimized Game_Client1 window"})
        << "minimised" << l({"minimised"}) << false << l({"minimise 1"});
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

    std::uint64_t handle = 0;
    for (const QString& window : desktop) {
        const QStringList parts = window.split(QLatin1Char('|'));
        windows_.listed.push_back({parts[0].toStdString(), parts.size() > 1, ++handle});
    }
    windows_.refused = refused;
    tray_.area = tray;

    int seen = 0;
    for (qsizetype i = 0; i < presses.size(); ++i) {
        if (presses[i] == QStringLiteral("minimize"))
            minimize_tavrel_online(windows_);
        else if (presses[i] == QStringLiteral("hide"))
            iconify_tavrel_online(platform(), root_);
        else
            tray_.pick(QStringLiteral("Open"));
        const QStringList lines = output_->lines();
        QCOMPARE(lines.mid(seen).join(QLatin1Char('/')), written[i]);
        seen = static_cast<int>(lines.size());
        // The program's window and the tray icon go away and come back together.
        QCOMPARE(root_->isVisible(), !in_tray_mode());
        QCOMPARE(tray_.visible, in_tray_mode() ? 1 : 0);
    }

    QCOMPARE(window_state(root_), program_window);
    QStringList end_states;
    for (std::uint64_t h = 1; h <= handle; ++h)
        end_states << windows_.state(h);
    QCOMPARE(end_states, states);
    QCOMPARE(in_tray_mode(), tray_mode);
    QCOMPARE(windows_.calls, calls);
}

void TestClientControl::tray_icon_made_as_specified() {
    windows_.listed.push_back({"Game_Client1", false, 7});
    iconify_tavrel_online(platform(), root_);
    QVERIFY(in_tray_mode());
    QCOMPARE(tray_.made.size(), std::size_t{1});
    const FakeTray::Made& icon = tray_.made.front();
    QCOMPARE(icon.name, QStringLiteral("name"));
    QCOMPARE(icon.title, QStringLiteral("Tavrel Events"));
    QVERIFY(!icon.image.isNull());
    QCOMPARE(icon.image, tray_image());
    QCOMPARE(icon.menu.size(), std::size_t{1});
    QCOMPARE(icon.menu.front().label, QStringLiteral("Open"));
    // A stale "Open" (its tray mode already over) does nothing.
    tray_.pick(QStringLiteral("Open"));
    QCOMPARE(output_->lines(), QStringList{QStringLiteral("Hidden Game_Client1 window")});
    tray_.pick(QStringLiteral("Open"));
    QCOMPARE(output_->lines(), QStringList{QStringLiteral("Hidden Game_Client1 window")});
    QCOMPARE(windows_.calls, (QStringList{QStringLiteral("hide 7"), QStringLiteral("show 7")}));
}

void TestClientControl::output_written_at_once() {
    // Nothing is left in the stream's buffer: a reader of the file sees the line before any flush of ours.
    windows_.listed.push_back({"Game_Client1", false, 1});
    minimize_tavrel_online(windows_);
    output_->restore();
    // lines() flushes stdout, now the terminal again; the file holds what the handler wrote itself.
    QCOMPARE(output_->lines(), QStringList{QStringLiteral("Minimized Game_Client1 window")});
}

void TestClientControl::notification_area_gone_brings_both_back() {
    windows_.listed.push_back({"Game_Client1", false, 1});
    iconify_tavrel_online(platform(), root_);
    QVERIFY(in_tray_mode());
    // The host of the icons ends: "Open" is out of reach.
    tray_.area = false;
    QTRY_VERIFY_WITH_TIMEOUT(!in_tray_mode(), 10000);
    QCOMPARE(output_->lines(), QStringList{QStringLiteral("System tray gone: brought back Game_Client1 window")});
    QCOMPARE(window_state(root_), QStringLiteral("shown"));
    QCOMPARE(windows_.state(1), QStringLiteral("normal"));
    QCOMPARE(tray_.visible, 0);
}

void TestClientControl::buttons_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("minimised"); // the game client's window at the start

    const QString min = QStringLiteral("btn_hide_client");
    const QString hide = QStringLiteral("btn_icon_client");
    QTest::newRow("Minimize Client: left press acts") << min << "left press" << QStringList{QStringLiteral("minimise 1")} << false;
    QTest::newRow("Minimize Client: left click acts once") << min << "left click" << QStringList{QStringLiteral("minimise 1")} << false;
    QTest::newRow("Minimize Client: release alone does nothing") << min << "left release" << QStringList() << false;
    QTest::newRow("Minimize Client: right press does nothing") << min << "right press" << QStringList() << false;
    QTest::newRow("Minimize Client: space does nothing") << min << "space" << QStringList() << false;
    QTest::newRow("Minimize Client: Return does nothing") << min << "return" << QStringList() << false;
    QTest::newRow("Minimize Client: click() as from accessibility does nothing") << min << "click" << QStringList() << false;
    QTest::newRow("Hide Client: left press acts") << hide << "left press" << QStringList{QStringLiteral("hide 1")} << false;
    QTest::newRow("Hide Client: middle press does nothing") << hide << "middle press" << QStringList() << false;
    QTest::newRow("Hide Client: space does nothing") << hide << "space" << QStringList() << false;
    QTest::newRow("Hide Client: click() as from accessibility does nothing") << hide << "click" << QStringList() << false;
    // Two presses within the double-click interval, delivered through the window as the window system delivers
    // them (a press, then a double click): each acts.
    QTest::newRow("Minimize Client: double click minimises, then restores")
        << min << "double click" << QStringList{QStringLiteral("minimise 1"), QStringLiteral("restore 1")} << false;
    QTest::newRow("Hide Client: double click on a minimised client restores, then hides")
        << hide << "double click" << QStringList{QStringLiteral("restore 1"), QStringLiteral("hide 1")} << true;
    QTest::newRow("Minimize Client: right double click does nothing")
        << min << "right double click" << QStringList() << false;
}

void TestClientControl::buttons() {
    QFETCH(QString, button);
    QFETCH(QString, input);
    QFETCH(QStringList, calls);
    QFETCH(bool, minimised);

    create_tab_frames(root_);
    Globals::activity_log = create_activity_log(root_);
    create_footer(platform(), root_, EventColumn{}, EventColumn{}, SettingsFrame{});
    auto* target = root_->findChild<QPushButton*>(button);
    QVERIFY(target);
    QTRY_VERIFY(target->isVisible());
    QCOMPARE(target->focusPolicy(), Qt::NoFocus);
    windows_.listed.push_back({"Game_Client1", minimised, 1});

    if (input.endsWith(QStringLiteral("double click"))) {
        const Qt::MouseButton which = input.startsWith(QStringLiteral("right")) ? Qt::RightButton : Qt::LeftButton;
        QTest::mouseDClick(root_->windowHandle(), which, {}, target->mapTo(root_, target->rect().center()));
    } else if (input == QStringLiteral("left press")) {
        QTest::mousePress(target, Qt::LeftButton);
    } else if (input == QStringLiteral("left click")) {
        QTest::mouseClick(target, Qt::LeftButton);
    } else if (input == QStringLiteral("left release")) {
        QTest::mouseRelease(target, Qt::LeftButton);
    } else if (input == QStringLiteral("right press")) {
        QTest::mousePress(target, Qt::RightButton);
    } else if (input == QStringLiteral("middle press")) {
        QTest::mousePress(target, Qt::MiddleButton);
    } else if (input == QStringLiteral("click")) {
        target->click();
    } else {
        // Keys sent to the button itself, as if it had the focus.
        const Qt::Key key = input == QStringLiteral("space") ? Qt::Key_Space : Qt::Key_Return;
        QTest::keyClick(target, key);
    }
    QCOMPARE(windows_.calls, calls);
    Globals::activity_log = nullptr;
}

// The program ends during a tray mode (a termination signal runs the close path): the game client's window is
// shown again first and a line says so, or says that it could not be shown; the icon goes. Ending also after the
// close path (the event loop returning) does nothing more.
void TestClientControl::closing_during_tray_mode_data() {
    QTest::addColumn<bool>("tray_mode");
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("calls");
    const QStringList hidden_and_shown{QStringLiteral("hide 1"), QStringLiteral("show 1")};
    QTest::newRow("shown again") << true << QStringList()
                                 << QStringList{QStringLiteral("Closing: brought back Game_Client1 window")} << "normal"
                                 << hidden_and_shown;
    QTest::newRow("cannot be shown: said so") << true << QStringList{QStringLiteral("show")}
                                              << QStringList{QStringLiteral("Could not show Game_Client1 window")}
                                              << "withdrawn" << hidden_and_shown;
    QTest::newRow("no tray mode: nothing to bring back") << false << QStringList() << QStringList() << "normal"
                                                         << QStringList();
}

void TestClientControl::closing_during_tray_mode() {
    QFETCH(bool, tray_mode);
    QFETCH(QStringList, refused);
    QFETCH(QStringList, written);
    QFETCH(QString, state);
    QFETCH(QStringList, calls);
    create_tab_frames(root_);
    Globals::activity_log = create_activity_log(root_);
    windows_.listed.push_back({"Game_Client1", false, 1});
    windows_.refused = refused;
    if (tray_mode) {
        iconify_tavrel_online(platform(), root_);
        QVERIFY(in_tray_mode());
    }

    on_close(root_);
    end_tray_mode_on_exit();

    QCOMPARE(output_->lines(), written);
    QCOMPARE(windows_.state(1), state);
    QCOMPARE(windows_.calls, calls);
    QVERIFY(!in_tray_mode());
    QCOMPARE(tray_.visible, 0);
    // The program's window goes as closing makes it go.
    QCOMPARE(window_state(root_), QStringLiteral("hidden"));
    Globals::activity_log = nullptr;
}

void TestClientControl::refresh_goes_on_during_tray_mode() {
    using tavrel::test::fake_now;
    // The footer clock and the alert trigger on the ticker, as start-up wires them; the fake clock moves while the
    // tray mode is on, and the first event is about to start.
    tavrel::test::LocalZone zone(QByteArrayLiteral("UTC"));
    fake_now = tavrel::test::utc(2024, 5, 1, 10, 0, 0);
    clock::set_source(&tavrel::test::read_fake_now);
    Globals::announcement_start_made = false;
    Globals::announcement_pre_made = false;
    Globals::previous_remaining_time = std::chrono::days{14};
    create_tab_frames(root_);
    Globals::activity_log = create_activity_log(root_);
    SettingsFrame settings;
    settings.bool_soundalert = new ObservableBool(true, root_);
    settings.bool_announce_start = new ObservableBool(true, root_);
    settings.bool_announce_pre = new ObservableBool(false, root_);
    settings.entry_announce_pre = new SecondsEntry(root_);
    settings.entry_announce_pre->write(QStringLiteral("60"));
    ObservableText* str_server_time = create_footer(platform(), root_, EventColumn{}, EventColumn{}, settings);
    auto* ticker = new SecondTicker(root_);
    int ticks_in_tray_mode = 0;
    ticker->add("events refresh", [&] {
        ticks_in_tray_mode += in_tray_mode() ? 1 : 0;
        run_alert_trigger(NextEvents{"Roc", std::chrono::seconds{1}, std::nullopt, std::nullopt}, EventColumn{},
                          EventColumn{}, settings);
    });
    ticker->add("server clock refresh", [&] { update_footer(str_server_time); });
    auto* log_view = root_->findChild<QTextEdit*>(QStringLiteral("activity_log"));

    windows_.listed.push_back({"Game_Client1", false, 1});
    iconify_tavrel_online(platform(), root_);
    QVERIFY(in_tray_mode());
    fake_now += std::chrono::minutes{5};
    QTRY_COMPARE_WITH_TIMEOUT(root_->findChild<QLabel*>(QStringLiteral("label_server_time"))->text(),
                              QStringLiteral("Server Time: 13:05:00"), 5000);
    QVERIFY(ticks_in_tray_mode >= 1);
    QVERIFY(log_view->toPlainText().endsWith(QStringLiteral("] Roc has started...")));
    QVERIFY(in_tray_mode());

    wait_for_announcers(std::chrono::seconds{5});
    clock::set_source(nullptr);
    Globals::activity_log = nullptr;
    Globals::announcement_start_made = false;
    Globals::previous_remaining_time = std::chrono::days{14};
}

// The code under test writes to standard output, which the tests capture: the test log goes to standard error.
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    TestClientControl test;
    QStringList arguments = QCoreApplication::arguments();
    if (!arguments.contains(QStringLiteral("-o")))
        arguments << QStringLiteral("-o") << QStringLiteral("/dev/stderr,txt");
    return QTest::qExec(&test, arguments);
}
#include "test_client_control.moc"
