// The Settings tab's volume slider: the values it keeps, and its moves by keys, wheel notches and clicks on the
// track as the user gives them, each handed on once.
#include "core/global_vars.h"
#include "gui/settings_tab.h"
#include "settings_tab_window.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <map>

using namespace tavrel;

// Both tests with data tables run between an open() and a close() for each row, since Qt Test
// calls init() and cleanup() around every row, not once per function. Globals::volume lives
// outside the window, so a test that needs a known value there stores it itself.
class TestVolumeSlider final : public QObject, private test::SettingsTabWindow {
    Q_OBJECT

private slots:
    void init() { open(); }
    void cleanup() { close(); }

    // Qt Test finds a test's rows by the suffix _data on the same name, so each such pair must be
    // renamed together.
    void volume_data();
    void volume();
    void volume_follows_the_user();
    void volume_moves_by_user_input_data();
    void volume_moves_by_user_input();
};

void TestVolumeSlider::volume_data() {
    QTest::addColumn<double>("set");
    QTest::addColumn<double>("kept");
    QTest::newRow("zero") << 0.0 << 0.0;
    QTest::newRow("hundred") << 100.0 << 100.0;
    // Rounded to hundredths this would come back as 33.33, which QCOMPARE tells apart from the
    // full fraction.
    QTest::newRow("fraction kept unrounded") << 33.333333333333336 << 33.333333333333336;
    QTest::newRow("below the range") << -5.0 << 0.0;
    QTest::newRow("above the range") << 150.0 << 100.0;
}

void TestVolumeSlider::volume() {
    QFETCH(double, set);
    QFETCH(double, kept);
    // -1 lies outside 0 to 100 and is expected by no row, so the last comparison passes only if
    // set_value itself wrote the global.
    Globals::volume.store(-1);
    frame_.volume_slider->set_value(set);
    QCOMPARE(frame_.volume_slider->value(), kept);
    QCOMPARE(Globals::volume.load(), kept);
}

void TestVolumeSlider::volume_follows_the_user() {
    // A start between the two ends makes both jumps real moves: 20.5 to 100, then 100 to 0.
    frame_.volume_slider->set_value(20.5);
    frame_.volume_slider->triggerAction(QAbstractSlider::SliderToMaximum);
    QCOMPARE(Globals::volume.load(), 100.0);
    frame_.volume_slider->triggerAction(QAbstractSlider::SliderToMinimum);
    QCOMPARE(Globals::volume.load(), 0.0);
    QCOMPARE(frame_.volume_slider->value(), 0.0);
}

// Keys, wheel notches and clicks on the track, as the user gives them: 1 for an arrow key or a notch, 10 for Page
// Up or Down, a click on the track or a notch with Ctrl, each from the value's own fraction and within 0 to 100.
void TestVolumeSlider::volume_moves_by_user_input_data() {
    QTest::addColumn<double>("start");
    QTest::addColumn<QString>("input");
    QTest::addColumn<double>("moved_to");
    // A step counted from the handle's position in hundredths (3333) would give 34.33 for Right,
    // not 34.333..., and the row would fail.
    const double third = 33.333333333333336;
    QTest::newRow("Right") << 50.0 << "Right" << 51.0;
    QTest::newRow("Up") << 50.0 << "Up" << 51.0;
    QTest::newRow("Left") << 50.0 << "Left" << 49.0;
    QTest::newRow("Down") << 50.0 << "Down" << 49.0;
    QTest::newRow("Page Up") << 50.0 << "PageUp" << 60.0;
    QTest::newRow("Page Down") << 50.0 << "PageDown" << 40.0;
    QTest::newRow("Home") << 50.0 << "Home" << 0.0;
    QTest::newRow("End") << 50.0 << "End" << 100.0;
    QTest::newRow("wheel up a notch") << 50.0 << "wheel 120" << 51.0;
    QTest::newRow("wheel down a notch") << 50.0 << "wheel -120" << 49.0;
    // One notch is an angle delta of 120, so 360 in a single event is three steps of 1.
    QTest::newRow("wheel up three notches at once") << 50.0 << "wheel 360" << 53.0;
    // Two events of 60: the first alone must change nothing, as just one change signal is allowed,
    // and the second completes the notch.
    QTest::newRow("two half notches make one") << 50.0 << "wheel 60 60" << 51.0;
    // The halves cancel to 0; moving by half a step and back would also end at 50 but would emit
    // two changes.
    QTest::newRow("half notches that turn back make none") << 50.0 << "wheel 60 -60" << 50.0;
    QTest::newRow("wheel with Ctrl: a page") << 50.0 << "ctrl wheel 120" << 60.0;
    QTest::newRow("click on the track right of the handle") << 50.0 << "click right" << 60.0;
    QTest::newRow("click on the track left of the handle") << 50.0 << "click left" << 40.0;
    QTest::newRow("Right from a fraction keeps it") << third << "Right" << third + 1;
    QTest::newRow("Page Down from a fraction keeps it") << third << "PageDown" << third - 10;
    QTest::newRow("wheel from a fraction keeps it") << third << "wheel -120" << third - 1;
    QTest::newRow("Right near the top stops at 100") << 99.5 << "Right" << 100.0;
    QTest::newRow("Page Up near the top stops at 100") << 95.0 << "PageUp" << 100.0;
    QTest::newRow("Page Down near the bottom stops at 0") << 4.25 << "PageDown" << 0.0;
    QTest::newRow("Right at 100 changes nothing") << 100.0 << "Right" << 100.0;
    QTest::newRow("wheel down at 0 changes nothing") << 0.0 << "wheel -120" << 0.0;
}

void TestVolumeSlider::volume_moves_by_user_input() {
    QFETCH(double, start);
    QFETCH(QString, input);
    QFETCH(double, moved_to);
    // Showing comes first: a hidden widget cannot take the focus, and the click positions below
    // depend on the slider's laid-out size.
    show_settings();
    VolumeSlider* slider = frame_.volume_slider;
    slider->set_value(start);
    slider->setFocus();
    QVERIFY(slider->hasFocus());
    // The spy and the -1 come after set_value(start), so that setting the start is not counted as
    // the user's change.
    QSignalSpy changes(slider, &VolumeSlider::volume_changed);
    Globals::volume.store(-1);

    const QStringList words = input.split(QLatin1Char(' '));
    if (words.contains(QStringLiteral("wheel"))) {
        const Qt::KeyboardModifiers modifiers = words.first() == QStringLiteral("ctrl") ? Qt::ControlModifier
                                                                                       : Qt::NoModifier;
        const QPointF inside = slider->rect().center();
        // Each number after "wheel" becomes an event of its own: "wheel 60 60" sends two, "ctrl
        // wheel 120" one.
        for (qsizetype i = words.indexOf(QStringLiteral("wheel")) + 1; i < words.size(); ++i) {
            QWheelEvent notch(inside, slider->mapToGlobal(inside), QPoint(), QPoint(0, words[i].toInt()), Qt::NoButton,
                              modifiers, Qt::NoScrollPhase, false);
            // sendEvent delivers before it returns, so the event may live on the stack and the
            // value can be checked straight after the loop.
            QApplication::sendEvent(slider, &notch);
        }
    } else if (words.first() == QStringLiteral("click")) {
        // A few pixels from either end of the track, well away from the handle in the middle.
        const int x = words.last() == QStringLiteral("right") ? slider->width() - 4 : 4;
        QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(x, slider->height() / 2));
    } else {
        // The whole input is the key's name here, hence "PageUp" without a space; at() throws for
        // a name not in the map.
        const std::map<QString, Qt::Key> keys{
            {QStringLiteral("Right"), Qt::Key_Right},    {QStringLiteral("Left"), Qt::Key_Left},
            {QStringLiteral("Up"), Qt::Key_Up},          {QStringLiteral("Down"), Qt::Key_Down},
            {QStringLiteral("PageUp"), Qt::Key_PageUp},  {QStringLiteral("PageDown"), Qt::Key_PageDown},
            {QStringLiteral("Home"), Qt::Key_Home},      {QStringLiteral("End"), Qt::Key_End}};
        QTest::keyClick(slider, keys.at(input));
    }

    // The slider's own value() is the double; the base's, called by its qualified name below, is
    // the handle's whole-number position in hundredths, so 34.333... stands at 3433.
    QCOMPARE(slider->value(), moved_to);
    // The handle shows the new value.
    QCOMPARE(slider->QSlider::value(), static_cast<int>(std::lround(moved_to * 100)));
    // One change, handed to set_volume; none when the value stayed.
    if (moved_to == start) {
        // The stored -1 must survive too, which shows that nothing was written to the global, not
        // even the same value again.
        QCOMPARE(changes.size(), 0);
        QCOMPARE(Globals::volume.load(), -1.0);
    } else {
        // This holds for a move of several steps as well: three notches at once go from 50 to 53
        // in one signal.
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.front().front().toDouble(), moved_to);
        QCOMPARE(Globals::volume.load(), moved_to);
    }
}

QTEST_MAIN(TestVolumeSlider)
#include "test_settings_volume.moc"
