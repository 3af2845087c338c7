// The Settings tab: its controls, the two reactions to "Sound Alerts", the voices arriving after the tab is built,
// and the donation link, with fake speech and browser on the offscreen platform.
#include "core/global_vars.h"
#include "gui/settings_tab.h"
#include "gui/tooltip.h"
#include "settings_tab_window.h"
#include "support/fake_facilities.h"
#include "support/input.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QTabWidget>
#include <QTest>

using namespace tavrel;

namespace {

using tavrel::test::choices;
using tavrel::test::voice_names;

} // namespace

class TestSettingsTab final : public QObject, private test::SettingsTabWindow {
    Q_OBJECT

private slots:
    void init() { open(); }
    void cleanup() { close(); }

    void controls_at_creation();
    void sound_alerts_reactions_data();
    void sound_alerts_reactions();
    void reactions_keep_ticks_and_text_and_never_bring_back_a_voice();
    void donation_picture_and_link();
    void voices_listed_later_data();
    void voices_listed_later();
};

void TestSettingsTab::controls_at_creation() {
    root_->resize(700, 500);
    root_->findChild<QTabWidget*>()->setCurrentIndex(1);
    root_->show();
    QVERIFY(QTest::qWaitForWindowExposed(root_));

    // Top to bottom in creation order, each with its text.
    const std::vector<std::pair<const char*, QString>> upper{
        {"checkbutton_soundalert", QStringLiteral("Sound Alerts")},
        {"label_voice", QStringLiteral("Select Voice:")},
        {"voice_selected", QString()},
        {"checkbutton_announce_start", QStringLiteral("Announce Event at Start")},
        {"checkbutton_announce_pre", QStringLiteral("Announce Event before Start")},
        {"label_announce_pre", QStringLiteral("Seconds before start:")},
        {"volume_label", QStringLiteral("Alert Volume:")},
        {"volume_slider", QString()}};
    int previous_y = -1;
    for (const auto& [name, text] : upper) {
        auto* widget = find<QWidget>(name);
        QVERIFY2(widget && widget->isVisible(), name);
        QVERIFY2(tab_frames_[1]->isAncestorOf(widget), name);
        const int y = widget->mapTo(root_, QPoint(0, 0)).y();
        QVERIFY2(y > previous_y, name);
        previous_y = y;
        if (auto* box = qobject_cast<QCheckBox*>(widget))
            QCOMPARE(box->text(), text);
        if (auto* label = qobject_cast<QLabel*>(widget))
            QCOMPARE(label->text(), text);
    }
    // Margins: the switch against the left edge, the controls under it 19 pixels in, the seconds row 37.
    const int left = find<QWidget>("settings_frame")->mapTo(root_, QPoint(0, 0)).x() + 5;
    QCOMPARE(find<QWidget>("checkbutton_soundalert")->mapTo(root_, QPoint(0, 0)).x(), left);
    for (const char* name : {"label_voice", "voice_selected", "checkbutton_announce_start", "volume_label"})
        QCOMPARE(find<QWidget>(name)->mapTo(root_, QPoint(0, 0)).x(), left + 19);
    QCOMPARE(find<QWidget>("label_announce_pre")->mapTo(root_, QPoint(0, 0)).x(), left + 37);
    auto* entry = find<QLineEdit>("entry_announce_pre");
    QVERIFY(entry->mapTo(root_, QPoint(0, 0)).x() > find<QWidget>("label_announce_pre")->mapTo(root_, QPoint(0, 0)).x());
    QCOMPARE(entry->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    QCOMPARE(entry->text(), QString());

    // States at creation: the switch and the voice list enabled, the announcements disabled and unticked.
    QVERIFY(find<QWidget>("checkbutton_soundalert")->isEnabled());
    QVERIFY(!frame_.bool_soundalert->get() && !frame_.bool_announce_start->get() && !frame_.bool_announce_pre->get());
    QVERIFY(frame_.voice_selected->isEnabled());
    QVERIFY(!find<QWidget>("checkbutton_announce_start")->isEnabled());
    QVERIFY(!find<QWidget>("checkbutton_announce_pre")->isEnabled());
    QCOMPARE(choices(frame_.voice_selected), voice_names);
    QCOMPARE(frame_.voice_selected->text(), QString());
    QCOMPARE(frame_.volume_slider->value(), 50.0);
    QCOMPARE(Globals::volume.load(), 50.0);

    // Hover texts of the three check boxes.
    const std::vector<std::pair<const char*, QString>> hovers{
        {"checkbutton_soundalert", QStringLiteral("Enables or disables sound alerts entirely.")},
        {"checkbutton_announce_start", QStringLiteral("Announces the start of an event with a sound alert.\n"
                                                      "Will only alert for events that are checked in the events tab.")},
        {"checkbutton_announce_pre", QStringLiteral("Announces an event X seconds before start with a sound alert.\n"
                                                    "Will only alert for events that are checked in the events tab.\n"
                                                    "This will default to 600 seconds if left empty.")}};
    for (const auto& [name, text] : hovers) {
        auto* widget = find<QWidget>(name);
        test::enter(widget);
        QVERIFY2(ToolTip::tooltip, name);
        QCOMPARE(ToolTip::tooltip->findChild<QLabel*>()->text(), text);
        QCOMPARE(ToolTip::tooltip->pos(), widget->mapToGlobal(QPoint(0, 0)) + QPoint(25, 25));
        test::leave(widget);
        QVERIFY(!ToolTip::tooltip);
    }
}

void TestSettingsTab::sound_alerts_reactions_data() {
    QTest::addColumn<bool>("first");
    QTest::addColumn<bool>("second");
    QTest::newRow("off, then off again") << false << false;
    QTest::newRow("on, then on again") << true << true;
    QTest::newRow("on, then off") << true << false;
    QTest::newRow("off, then on") << false << true;
}

void TestSettingsTab::sound_alerts_reactions() {
    QFETCH(bool, first);
    QFETCH(bool, second);
    frame_.voice_selected->set_text(QStringLiteral("Deutsch+Anna"));
    frame_.bool_soundalert->set(first);
    frame_.voice_selected->set_choices({});
    frame_.bool_soundalert->set(second);

    // Every write runs both reactions, also a write of the value already held.
    const bool on = second;
    for (QWidget* control : std::initializer_list<QWidget*>{frame_.voice_selected, find<QWidget>("checkbutton_announce_start"),
                                                            find<QWidget>("checkbutton_announce_pre"), frame_.entry_announce_pre})
        QCOMPARE(control->isEnabled(), on);
    for (const char* label : {"label_voice", "label_announce_pre"})
        QCOMPARE(find<QLabel>(label)->styleSheet(), on ? QStringLiteral("color: black;") : QStringLiteral("color: grey;"));
    QVERIFY(find<QWidget>("checkbutton_soundalert")->isEnabled());
    QVERIFY(frame_.volume_slider->isEnabled());
    // Writing true fills the choices again, also when it was true already.
    QCOMPARE(choices(frame_.voice_selected), on ? voice_names : QStringList{});
    // Ticking keeps the chosen voice; unticking clears it.
    QCOMPARE(frame_.voice_selected->text(), on && first ? QStringLiteral("Deutsch+Anna") : QString());
}

void TestSettingsTab::reactions_keep_ticks_and_text_and_never_bring_back_a_voice() {
    frame_.bool_soundalert->set(true);
    frame_.voice_selected->setCurrentIndex(2);
    QCOMPARE(frame_.voice_selected->text(), QStringLiteral("Français+Zoé"));
    frame_.bool_announce_start->set(true);
    QVERIFY(frame_.entry_announce_pre->write(QStringLiteral("120")));

    frame_.bool_soundalert->set(false);
    QCOMPARE(frame_.voice_selected->text(), QString());
    // A text the program writes shows even with no choices and the list disabled.
    frame_.voice_selected->set_text(QStringLiteral("Stored Voice"));
    QCOMPARE(frame_.voice_selected->text(), QStringLiteral("Stored Voice"));
    QVERIFY(frame_.bool_announce_start->get());
    QCOMPARE(frame_.entry_announce_pre->text(), QStringLiteral("120"));

    frame_.bool_soundalert->set(true);
    QCOMPARE(frame_.voice_selected->text(), QStringLiteral("Stored Voice"));
    frame_.bool_soundalert->set(false);
    frame_.bool_soundalert->set(true);
    QCOMPARE(frame_.voice_selected->text(), QString());
    QCOMPARE(choices(frame_.voice_selected), voice_names);
    QVERIFY(frame_.bool_announce_start->get());
    QCOMPARE(frame_.entry_announce_pre->text(), QStringLiteral("120"));
}

void TestSettingsTab::donation_picture_and_link() {
    // Halving drops the remainders.
    QImage odd(201, 151, QImage::Format_RGB32);
    odd.fill(Qt::darkYellow);
    QCOMPARE(half_size(odd).size(), QSize(100, 75));
    auto* picture = find<QLabel>("donation_png");
    QVERIFY(picture);
    const QImage shipped(QCoreApplication::applicationDirPath() + QStringLiteral("/images/donation.png"));
    QVERIFY(!shipped.isNull());
    QCOMPARE(picture->pixmap().size(), QSize(shipped.width() / 2, shipped.height() / 2));
    auto* link = find<QLabel>("donation_label");
    QCOMPARE(link->text(), QStringLiteral("Buy me a coffee!"));
    QVERIFY(link->font().underline());
    QCOMPARE(link->font().pointSize(), 8);
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    QTest::mousePress(picture, Qt::LeftButton);
    QVERIFY(platform_->browser.opened.isEmpty());
    QTest::mousePress(link, Qt::RightButton);
    QVERIFY(platform_->browser.opened.isEmpty());
    QTest::mousePress(link, Qt::LeftButton);
    QCOMPARE(platform_->browser.opened, QStringList{Globals::kofi_page});
    // A double click opens the page once: the second press of a double click does not count for a link.
    show_settings();
    platform_->browser.opened.clear();
    QTest::mouseDClick(root_->windowHandle(), Qt::LeftButton, {}, link->mapTo(root_, link->rect().center()));
    QCOMPARE(platform_->browser.opened, QStringList{Globals::kofi_page});
}

// The engine lists its voices in the background: a tab built before that has no choices, shows the stored voice
// name from the start, and is filled when the voices arrive if "Sound Alerts" is on by then.
void TestSettingsTab::voices_listed_later_data() {
    QTest::addColumn<QList<bool>>("writes"); // of "Sound Alerts": the stored one, then the user's
    QTest::addColumn<bool>("filled");
    QTest::addColumn<QString>("voice");
    const QString stored = QStringLiteral("Deutsch+Anna");
    QTest::newRow("stored on") << QList<bool>{true} << true << stored;
    QTest::newRow("stored off") << QList<bool>{false} << false << stored;
    QTest::newRow("stored off, ticked before they arrive") << QList<bool>{false, true} << true << stored;
    QTest::newRow("stored on, unticked before they arrive") << QList<bool>{true, false} << false << QString();
}

void TestSettingsTab::voices_listed_later() {
    QFETCH(QList<bool>, writes);
    QFETCH(bool, filled);
    QFETCH(QString, voice);
    delete root_;
    platform_ = std::make_unique<test::FakePlatform>();
    build();
    QVERIFY(choices(frame_.voice_selected).isEmpty());
    // As start-up applies the stored settings: "Sound Alerts", then the voice's name.
    frame_.bool_soundalert->set(writes.first());
    frame_.voice_selected->set_text(QStringLiteral("Deutsch+Anna"));
    for (qsizetype i = 1; i < writes.size(); ++i)
        frame_.bool_soundalert->set(writes[i]);
    QVERIFY(choices(frame_.voice_selected).isEmpty());
    platform_->speech.publish_voices(voice_names);
    QCOMPARE(choices(frame_.voice_selected), filled ? voice_names : QStringList{});
    QCOMPARE(frame_.voice_selected->text(), voice);
    QCOMPARE(frame_.voice_selected->isEnabled(), writes.last());
}

QTEST_MAIN(TestSettingsTab)
#include "test_settings_tab.moc"
