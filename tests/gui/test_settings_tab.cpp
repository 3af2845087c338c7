// The Settings tab: its controls, the two reactions to "Sound Alerts", the voices arriving after the tab is built,
// the seconds entry's validation, the volume slider and the donation link, with fake speech and browser on the
// offscreen platform; the voice list and the slider also as the user works them, with keys, wheel and clicks.
#include "core/global_vars.h"
#include "gui/settings_tab.h"
#include "gui/tooltip.h"
#include "support/fake_facilities.h"
#include "support/input.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <map>
#include <stdexcept>

using namespace tavrel;

namespace {

const QStringList voice_names{QStringLiteral("English (America)+Alex"), QStringLiteral("Deutsch+Anna"),
                              QStringLiteral("Français+Zoé")};

QStringList choices(const QComboBox* box) {
    QStringList names;
    for (int i = 0; i < box->count(); ++i)
        names << box->itemText(i);
    return names;
}

} // namespace

class TestSettingsTab final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void controls_at_creation();
    void sound_alerts_reactions_data();
    void sound_alerts_reactions();
    void reactions_keep_ticks_and_text_and_never_bring_back_a_voice();
    void validate_input_data();
    void validate_input();
    void typing_and_pasting_are_judged_whole();
    void volume_data();
    void volume();
    void volume_follows_the_user();
    void volume_moves_by_user_input_data();
    void volume_moves_by_user_input();
    void voice_list_opens_from_a_click_anywhere();
    void typing_goes_to_a_voice_data();
    void typing_goes_to_a_voice();
    void donation_picture_and_link();
    void voices_listed_later_data();
    void voices_listed_later();

private:
    template <typename T> T* find(const char* name) { return root_->findChild<T*>(QString::fromLatin1(name)); }
    // The window shown at the Settings tab, with "Sound Alerts" on.
    void show_settings() {
        frame_.bool_soundalert->set(true);
        root_->resize(700, 500);
        root_->findChild<QTabWidget*>()->setCurrentIndex(1);
        root_->show();
        QVERIFY(QTest::qWaitForWindowActive(root_));
    }
    void build() {
        root_ = new RootWindow;
        tab_frames_ = create_tab_frames(root_);
        frame_ = create_settings_frame(platform_->record(), root_, tab_frames_, 1);
    }

    std::unique_ptr<test::FakePlatform> platform_;
    RootWindow* root_ = nullptr;
    TabFrames tab_frames_{};
    SettingsFrame frame_;
};

void TestSettingsTab::init() {
    platform_ = std::make_unique<test::FakePlatform>();
    platform_->speech.publish_voices(voice_names);
    build();
}

void TestSettingsTab::cleanup() {
    ToolTip::hide();
    delete root_;
    root_ = nullptr;
    platform_.reset();
}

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

void TestSettingsTab::validate_input_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("zero") << QStringLiteral("0") << true;
    QTest::newRow("leading zeros") << QStringLiteral("007") << true;
    QTest::newRow("six digits") << QStringLiteral("123456") << true;
    QTest::newRow("minus") << QStringLiteral("-5") << false;
    QTest::newRow("point") << QStringLiteral("1.5") << false;
    QTest::newRow("blank") << QStringLiteral("1 2") << false;
    QTest::newRow("letter after digits") << QStringLiteral("5s") << false;
    QTest::newRow("digits of another script") << QStringLiteral("٣") << false;
    QTest::newRow("fullwidth digit") << QStringLiteral("１") << false;
}

void TestSettingsTab::validate_input() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(tavrel::validate_input(text), valid);
    // The program's own writes are judged the same way.
    QVERIFY(frame_.entry_announce_pre->write(QStringLiteral("42")));
    QCOMPARE(frame_.entry_announce_pre->write(text), valid);
    QCOMPARE(frame_.entry_announce_pre->text(), valid ? text : QStringLiteral("42"));
}

void TestSettingsTab::typing_and_pasting_are_judged_whole() {
    frame_.bool_soundalert->set(true);
    SecondsEntry* entry = frame_.entry_announce_pre;
    QTest::keyClicks(entry, QStringLiteral("5s0"));
    QCOMPARE(entry->text(), QStringLiteral("50"));
    QApplication::clipboard()->setText(QStringLiteral("12a"));
    entry->paste();
    QCOMPARE(entry->text(), QStringLiteral("50"));
    QApplication::clipboard()->setText(QStringLiteral("12"));
    entry->paste();
    QCOMPARE(entry->text(), QStringLiteral("5012"));
    // Deleting every digit leaves the entry empty.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(entry, Qt::Key_Backspace);
    QCOMPARE(entry->text(), QString());
}

void TestSettingsTab::volume_data() {
    QTest::addColumn<double>("set");
    QTest::addColumn<double>("kept");
    QTest::newRow("zero") << 0.0 << 0.0;
    QTest::newRow("hundred") << 100.0 << 100.0;
    QTest::newRow("fraction kept unrounded") << 33.333333333333336 << 33.333333333333336;
    QTest::newRow("below the range") << -5.0 << 0.0;
    QTest::newRow("above the range") << 150.0 << 100.0;
}

void TestSettingsTab::volume() {
    QFETCH(double, set);
    QFETCH(double, kept);
    Globals::volume.store(-1);
    frame_.volume_slider->set_value(set);
    QCOMPARE(frame_.volume_slider->value(), kept);
    QCOMPARE(Globals::volume.load(), kept);
}

void TestSettingsTab::volume_follows_the_user() {
    frame_.volume_slider->set_value(20.5);
    frame_.volume_slider->triggerAction(QAbstractSlider::SliderToMaximum);
    QCOMPARE(Globals::volume.load(), 100.0);
    frame_.volume_slider->triggerAction(QAbstractSlider::SliderToMinimum);
    QCOMPARE(Globals::volume.load(), 0.0);
    QCOMPARE(frame_.volume_slider->value(), 0.0);
}

// Keys, wheel notches and clicks on the track, as the user gives them: 1 for an arrow key or a notch, 10 for Page
// Up or Down, a click on the track or a notch with Ctrl, each from the value's own fraction and within 0 to 100.
void TestSettingsTab::volume_moves_by_user_input_data() {
    QTest::addColumn<double>("start");
    QTest::addColumn<QString>("input");
    QTest::addColumn<double>("moved_to");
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
    QTest::newRow("wheel up three notches at once") << 50.0 << "wheel 360" << 53.0;
    QTest::newRow("two half notches make one") << 50.0 << "wheel 60 60" << 51.0;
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

void TestSettingsTab::volume_moves_by_user_input() {
    QFETCH(double, start);
    QFETCH(QString, input);
    QFETCH(double, moved_to);
    show_settings();
    VolumeSlider* slider = frame_.volume_slider;
    slider->set_value(start);
    slider->setFocus();
    QVERIFY(slider->hasFocus());
    QSignalSpy changes(slider, &VolumeSlider::volume_changed);
    Globals::volume.store(-1);

    const QStringList words = input.split(QLatin1Char(' '));
    if (words.contains(QStringLiteral("wheel"))) {
        const Qt::KeyboardModifiers modifiers = words.first() == QStringLiteral("ctrl") ? Qt::ControlModifier
                                                                                       : Qt::NoModifier;
        const QPointF inside = slider->rect().center();
        for (qsizetype i = words.indexOf(QStringLiteral("wheel")) + 1; i < words.size(); ++i) {
            QWheelEvent notch(inside, slider->mapToGlobal(inside), QPoint(), QPoint(0, words[i].toInt()), Qt::NoButton,
                              modifiers, Qt::NoScrollPhase, false);
            QApplication::sendEvent(slider, &notch);
        }
    } else if (words.first() == QStringLiteral("click")) {
        // A few pixels from either end of the track, well away from the handle in the middle.
        const int x = words.last() == QStringLiteral("right") ? slider->width() - 4 : 4;
        QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(x, slider->height() / 2));
    } else {
        const std::map<QString, Qt::Key> keys{
            {QStringLiteral("Right"), Qt::Key_Right},    {QStringLiteral("Left"), Qt::Key_Left},
            {QStringLiteral("Up"), Qt::Key_Up},          {QStringLiteral("Down"), Qt::Key_Down},
            {QStringLiteral("PageUp"), Qt::Key_PageUp},  {QStringLiteral("PageDown"), Qt::Key_PageDown},
            {QStringLiteral("Home"), Qt::Key_Home},      {QStringLiteral("End"), Qt::Key_End}};
        QTest::keyClick(slider, keys.at(input));
    }

    QCOMPARE(slider->value(), moved_to);
    // The handle shows the new value.
    QCOMPARE(slider->QSlider::value(), static_cast<int>(std::lround(moved_to * 100)));
    // One change, handed to set_volume; none when the value stayed.
    if (moved_to == start) {
        QCOMPARE(changes.size(), 0);
        QCOMPARE(Globals::volume.load(), -1.0);
    } else {
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.front().front().toDouble(), moved_to);
        QCOMPARE(Globals::volume.load(), moved_to);
    }
}

void TestSettingsTab::voice_list_opens_from_a_click_anywhere() {
    show_settings();
    VoiceBox* box = frame_.voice_selected;
    box->set_text(QStringLiteral("Deutsch+Anna"));
    // On its text (the left end, away from the arrow), then on the arrow at its right end.
    for (const QPoint at : {QPoint(8, box->height() / 2), QPoint(box->width() - 6, box->height() / 2)}) {
        // The widget under the pointer there takes the click: the text's line or the box itself.
        QWidget* under = box->childAt(at) ? box->childAt(at) : box;
        QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(box, at));
        QTRY_VERIFY(box->view()->isVisible());
        QCOMPARE(box->text(), QStringLiteral("Deutsch+Anna"));
        box->hidePopup();
        QTRY_VERIFY(!box->view()->isVisible());
    }
    // A space with the list closed opens it, as in a plain drop-down list.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
    QTRY_VERIFY(box->view()->isVisible());
    box->hidePopup();
}

// Letters typed while the list has the keyboard focus, closed or open, go to the first voice (counted from the one
// shown) whose name begins with them, whatever their case; the text stays one of the choices or as it was. "|" in
// the typed text is a pause longer than the toolkit's typing interval, after which a new search begins.
void TestSettingsTab::typing_goes_to_a_voice_data() {
    QTest::addColumn<QStringList>("voices");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("chosen");
    const QStringList voices{QStringLiteral("Maltese"), QStringLiteral("English (America)+Alex"),
                             QStringLiteral("English (Great Britain)+Anna"), QStringLiteral("Deutsch+Anna"),
                             QStringLiteral("Français+Zoé")};
    // As many voices as speech-dispatcher lists, the sought one last.
    QStringList many;
    for (int i = 0; i < 13361; ++i)
        many << QStringLiteral("Language %1+Voice").arg(i, 5, 10, QLatin1Char('0'));
    many << QStringLiteral("Zulu+Anna");
    for (const bool open : {false, true}) {
        const char* state = open ? "open: " : "closed: ";
        const auto row = [&](const char* name) -> QTestData& {
            return QTest::newRow(QByteArray(QByteArray(state) + name).constData());
        };
        row("a letter, nothing shown") << voices << QString() << open << "e" << "English (America)+Alex";
        row("letters of one name") << voices << QString() << open << "deu" << "Deutsch+Anna";
        row("any case") << voices << QString() << open << "FRAN" << "Français+Zoé";
        row("a space amid a name") << voices << QString() << open << "english (g" << "English (Great Britain)+Anna";
        row("a letter again after a pause: the next") << voices << QString() << open << "e|e"
                                                         << "English (Great Britain)+Anna";
        row("from the voice shown") << voices << "English (America)+Alex" << open << "m" << "Maltese";
        row("from a stored name not listed") << voices << "Stored Voice" << open << "e" << "English (America)+Alex";
        row("no voice begins so: unchanged") << voices << "Deutsch+Anna" << open << "x" << "Deutsch+Anna";
        row("13,362 voices, the last") << many << QString() << open << "zu" << "Zulu+Anna";
    }
}

void TestSettingsTab::typing_goes_to_a_voice() {
    QFETCH(QStringList, voices);
    QFETCH(QString, shown);
    QFETCH(bool, open);
    QFETCH(QString, typed);
    QFETCH(QString, chosen);
    show_settings();
    VoiceBox* box = frame_.voice_selected;
    box->set_choices(voices);
    const int shown_row = voices.indexOf(shown);
    if (shown_row >= 0)
        box->setCurrentIndex(shown_row);
    else
        box->set_text(shown);
    box->setFocus();
    QVERIFY(box->hasFocus());
    if (open) {
        box->showPopup();
        QTRY_VERIFY(box->view()->isVisible());
    }
    QWidget* focus = open ? static_cast<QWidget*>(box->view()) : box;
    const QStringList parts = typed.split(QLatin1Char('|'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            QTest::qWait(QApplication::keyboardInputInterval() + 100);
        QTest::keyClicks(focus, parts[i]);
    }
    QCOMPARE(box->view()->isVisible(), open);
    if (open) {
        QTest::keyClick(box->view(), Qt::Key_Return);
        QTRY_VERIFY(!box->view()->isVisible());
    }
    QCOMPARE(box->text(), chosen);
    QCOMPARE(box->lineEdit()->text(), chosen);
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
