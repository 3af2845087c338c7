// The footer's "Minimize Client" and "Hide Client" buttons with a fake window list and a fake tray: they act on
// every press of the left mouse button only, the second of a double click included, and on no key or other button.
#include "client_control_fixture.h"
#include "support/shared_state.h"
#include "core/event.h"
#include "core/global_vars.h"
#include "gui/footer.h"
#include "gui/settings_frame.h"
#include "gui/window.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

using namespace tavrel;

// Drives the footer's two client buttons from a table: buttons_data() names a button, an input and
// the calls the fake window list should have received, and buttons() builds the window parts,
// lists one client, sends the input and compares. QObject has to stay the first base, because moc
// accepts it in no other place.
class TestClientControlButtons final : public QObject, private test::ClientControlWindow {
    Q_OBJECT

private slots:
    void init() { open(); }
    void cleanup() { close(); }

    void buttons_data();
    void buttons();
};

void TestClientControlButtons::buttons_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("minimised"); // the game client's window at the start

    // These local names follow the labels, not the object names: the button labelled Minimize
    // Client is called btn_hide_client, and the one labelled Hide Client is btn_icon_client.
    const QString min = QStringLiteral("btn_hide_client");
    const QString hide = QStringLiteral("btn_icon_client");
    QTest::newRow("Minimize Client: left press acts") << min << "left press" << QStringList{QStringLiteral("minimise 1")} << false;
    QTest::newRow("Minimize Client: left click acts once") << min << "left click" << QStringList{QStringLiteral("minimise 1")} << false;
    QTest::newRow("Minimize Client: release alone does nothing") << min << "left release" << QStringList() << false;
    QTest::newRow("Minimize Client: right press does nothing") << min << "right press" << QStringList() << false;
    QTest::newRow("Minimize Client: space does nothing") << min << "space" << QStringList() << false;
    QTest::newRow("Minimize Client: Return does nothing") << min << "return" << QStringList() << false;
    // QAbstractButton::click() emits the button's signals without a mouse event, so a handler
    // connected to pressed or clicked would act here; the row ties the action to real mouse
    // presses.
    QTest::newRow("Minimize Client: click() as from accessibility does nothing") << min << "click" << QStringList() << false;
    QTest::newRow("Hide Client: left press acts") << hide << "left press" << QStringList{QStringLiteral("hide 1")} << false;
    QTest::newRow("Hide Client: middle press does nothing") << hide << "middle press" << QStringList() << false;
    QTest::newRow("Hide Client: space does nothing") << hide << "space" << QStringList() << false;
    QTest::newRow("Hide Client: click() as from accessibility does nothing") << hide << "click" << QStringList() << false;
    // Two presses within the double-click interval, delivered through the window as the window system delivers
    // them (a press, then a double click): each acts.
    QTest::newRow("Minimize Client: double click minimises, then restores")
        << min << "double click" << QStringList{QStringLiteral("minimise 1"), QStringLiteral("restore 1")} << false;
    // The client starts minimised, so the first press restores it and the second, finding it
    // restored, hides it.
    QTest::newRow("Hide Client: double click on a minimised client restores, then hides")
        << hide << "double click" << QStringList{QStringLiteral("restore 1"), QStringLiteral("hide 1")} << true;
    QTest::newRow("Minimize Client: right double click does nothing")
        << min << "right double click" << QStringList() << false;
}

void TestClientControlButtons::buttons() {
    QFETCH(QString, button);
    QFETCH(QString, input);
    QFETCH(QStringList, calls);
    QFETCH(bool, minimised);
    // A named local lives to the end of the function, early returns of QVERIFY included; an
    // unnamed one would be gone at once.
    const test::SharedStateGuard shared;

    create_tab_frames(root_);
    Globals::activity_log = create_activity_log(root_);
    create_footer(platform(), root_, EventColumn{}, EventColumn{}, SettingsFrame{});
    auto* target = root_->findChild<QPushButton*>(button);
    QVERIFY(target);
    QTRY_VERIFY(target->isVisible());
    QCOMPARE(target->focusPolicy(), Qt::NoFocus);
    // The client is listed after create_footer(), so a press has to look it up at that moment. Its
    // last value, 1, is the number at the end of the expected calls.
    windows_.listed.push_back({"Game_Client1", minimised, 1});

    if (input.endsWith(QStringLiteral("double click"))) {
        const Qt::MouseButton which = input.startsWith(QStringLiteral("right")) ? Qt::RightButton : Qt::LeftButton;
        // Sent to the native window rather than to the button, so the position has to be in
        // root_'s coordinates.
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
        // Input texts without a branch of their own end up here, and those other than "space" send
        // Return, so a new kind of input needs its own branch.
        QTest::keyClick(target, key);
    }
    // The whole list is compared, so a surplus call or a wrong order fails as well as a lacking
    // one.
    QCOMPARE(windows_.calls, calls);
}

QTEST_MAIN(TestClientControlButtons)
#include "test_client_control_buttons.moc"
