// A tray mode while the program runs on, with a fake window list and a fake tray: the once-a-second refreshes and
// the alerts go on during it, and closing during it brings the game client's window back.
#include "app/startup.h"
#include "client_control_fixture.h"
#include "support/shared_state.h"
#include "core/alerts.h"
#include "core/announcers.h"
#include "core/clock.h"
#include "core/event.h"
#include "core/global_vars.h"
#include "gui/alert_trigger.h"
#include "gui/client_control.h"
#include "gui/footer.h"
#include "gui/settings_tab.h"
#include "gui/ticker.h"
#include "gui/window.h"
#include "support/test_support.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTextEdit>

#include <chrono>
#include <optional>

using namespace tavrel;

namespace {

using tavrel::test::window_state;

} // namespace

class TestTrayModeRefreshAndClose final : public QObject, private test::ClientControlWindow {
    Q_OBJECT

private slots:
    void init() { open(); }
    void cleanup() { close(); }

    void closing_during_tray_mode_data();
    void closing_during_tray_mode();
    void refresh_goes_on_during_tray_mode();
};

// The program ends during a tray mode (a termination signal runs the close path): the game client's window is
// shown again first and a line says so, or says that it could not be shown; the icon goes. Ending also after the
// close path (the event loop returning) does nothing more.
void TestTrayModeRefreshAndClose::closing_during_tray_mode_data() {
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

void TestTrayModeRefreshAndClose::closing_during_tray_mode() {
    QFETCH(bool, tray_mode);
    QFETCH(QStringList, refused);
    QFETCH(QStringList, written);
    QFETCH(QString, state);
    QFETCH(QStringList, calls);
    const test::SharedStateGuard shared;
    create_tab_frames(root_);
    Globals::activity_log = create_activity_log(root_);
    windows_.listed.push_back({"Game_Client1", false, 1});
    windows_.refused = refused;
    if (tray_mode) {
        iconify_tavrel_online(platform(), root_);
        QVERIFY(in_tray_mode());
    }

    on_close(root_);
    end_tray_mode_on_exit(root_);

    QCOMPARE(output(), written);
    QCOMPARE(windows_.state(1), state);
    QCOMPARE(windows_.calls, calls);
    QVERIFY(!in_tray_mode());
    QCOMPARE(tray_.visible, 0);
    // The program's window goes as closing makes it go.
    QCOMPARE(window_state(root_), QStringLiteral("hidden"));
}

void TestTrayModeRefreshAndClose::refresh_goes_on_during_tray_mode() {
    using tavrel::test::fake_now;
    // The footer clock and the alert trigger on the ticker, as start-up wires them; the fake clock moves while the
    // tray mode is on, and the first event is about to start.
    const test::SharedStateGuard shared;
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
}

QTEST_MAIN(TestTrayModeRefreshAndClose)
#include "test_tray_mode_refresh_and_close.moc"
