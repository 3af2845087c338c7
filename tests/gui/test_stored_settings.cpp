// The settings file applied to the window's controls at start-up, and written back by "Save Settings", in a
// working folder of its own, with fake speech on the offscreen platform.
#include "core/activity_log.h"
#include "core/config_manager.h"
#include "core/event.h"
#include "core/global_vars.h"
#include "gui/events_tab.h"
#include "gui/footer.h"
#include "gui/settings_tab.h"
#include "gui/stored_settings.h"
#include "support/fake_facilities.h"
#include "support/shared_state.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <memory>

using namespace tavrel;

namespace {

// An unreadable file gives a marker text instead of empty bytes, so a failed comparison shows at
// once that the file was not there. Names are relative to the folder that init() makes current.
QByteArray read_file(const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// Returns void because QVERIFY and QCOMPARE leave the function with a bare return. Truncating
// matters when a file of that name exists: bytes of a longer old text would otherwise stay behind
// the new one.
void write_file(const QString& name, const QByteArray& bytes) {
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Keeps the order of the shared list, so comparisons with it check the display order as well as
// the names.
QStringList selection() {
    QStringList names;
    for (const std::string& name : EventsTZ::valid_events)
        names << QString::fromStdString(name);
    return names;
}

} // namespace

// Builds the parts of the window that hold settings anew for each test and runs set_settings() on
// them. A test writes config.txt first if it needs one, calls apply(), then compares the controls,
// the log, the output lines or the file.
class TestStoredSettings final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void first_start_creates_the_file_and_shows_the_defaults();
    void stored_values_reach_the_controls();
    void sound_alerts_off_shows_the_stored_voice_greyed();
    void a_value_that_cannot_be_applied_fails_and_leaves_the_file();
    void save_button_writes_what_the_window_shows();

private:
    // Gives null when no child has that type and name. The tests use the result without checking
    // it, so a renamed control ends in a crash here rather than in a failed comparison.
    template <typename T> T* find(const char* name) { return root_->findChild<T*>(QString::fromLatin1(name)); }
    // The newest message is the last element, which the tests read with constLast(); this holds as
    // long as the log's text does not end in a line break.
    QStringList log_lines() const {
        return root_->findChild<QTextEdit*>(QStringLiteral("activity_log"))->toPlainText().split(QLatin1Char('\n'));
    }
    void apply() {
        set_settings(platform_->output, events_.event_data_left, events_.event_data_right, settings_, root_);
    }
    QString quoted_path() const { return QLatin1Char('\'') + config_path_for_messages() + QLatin1Char('\''); }

    // Held by pointer so that each test gets a new, empty folder and cleanup() decides when the
    // old one is deleted.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<test::SharedStateGuard> shared_;
    std::unique_ptr<test::FakePlatform> platform_;
    // Owned by the fixture and deleted in cleanup(), together with the widgets that are its
    // children.
    RootWindow* root_ = nullptr;
    // This frame and the settings frame refer to objects of the current window, so they may be
    // used only between init() and cleanup().
    EventFrame events_;
    SettingsFrame settings_;
};

// Order counts: the guard exists before any shared state is changed, the folder is current before
// a settings file is touched, and the log and both frames exist before a test can call apply().
void TestStoredSettings::init() {
    shared_ = std::make_unique<test::SharedStateGuard>();
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // The settings file is addressed by its bare name, so this keeps the tests from reading or
    // overwriting one in the folder they were started from.
    QVERIFY(QDir::setCurrent(dir_->path()));
    platform_ = std::make_unique<test::FakePlatform>();
    // These two are the voices the tests count and choose: index 0 is the German one, index 1 the
    // French one. The accents in the second exercise the file's escapes.
    platform_->speech.publish_voices({QStringLiteral("Deutsch+Anna"), QStringLiteral("Français+Zoé")});
    root_ = new RootWindow;
    const TabFrames pages = create_tab_frames(root_);
    Globals::activity_log = create_activity_log(root_);
    events_ = build_event_frame(pages, 0, {});
    settings_ = create_settings_frame(platform_->record(), root_, pages, 1);
    create_footer(platform_->record(), root_, events_.event_data_left, events_.event_data_right, settings_);
}

// The guard goes first, while the window, the fakes and the folder still exist. The window goes
// before the fakes, since its controls were built from the platform's record.
void TestStoredSettings::cleanup() {
    shared_.reset();
    delete root_;
    root_ = nullptr;
    platform_.reset();
    dir_.reset();
}

void TestStoredSettings::first_start_creates_the_file_and_shows_the_defaults() {
    apply();
    // The byte count of the complete default file, so a changed key, default value or spacing
    // shows up here. A file that was not created would count as nine, the length of "(missing)".
    QCOMPARE(read_file(QStringLiteral("config.txt")).size(), 626);
    QVERIFY(log_lines().constLast().endsWith(QStringLiteral("Config created: ") + quoted_path()));
    QCOMPARE(platform_->output.lines, QStringList{QStringLiteral("[INFO] Config created: ") + quoted_path()});
    QVERIFY(!settings_.bool_soundalert->get());
    QVERIFY(!settings_.voice_selected->isEnabled());
    QCOMPARE(settings_.voice_selected->count(), 0);
    QCOMPARE(settings_.entry_announce_pre->text(), QStringLiteral("60"));
    // The default of 60 seconds is shown, but with the announcement switched off the entry cannot
    // be edited.
    QVERIFY(!settings_.entry_announce_pre->isEnabled());
    QCOMPARE(settings_.volume_slider->value(), 50.0);
    QCOMPARE(Globals::volume.load(), 50.0);
    // The default size, 500x500, widened to the two event columns, which ask for more.
    QVERIFY(root_->sizeHint().width() > 500);
    QCOMPARE(root_->size(), QSize(root_->sizeHint().width(), 500));
    QCOMPARE(selection(), QStringList{});
}

void TestStoredSettings::stored_values_reach_the_controls() {
    // Deliberately uneven input: numbers stand for switches, the voice name uses escapes, the
    // volume is beyond its range and the seconds are text with a leading zero. Events missing from
    // the file stay unticked.
    write_file(QStringLiteral("config.txt"),
               R"({"Sound Alerts": true, "Voice Name": "Fran\u00e7ais+Zo\u00e9", "Announce Start": true,
                   "Announce Pre": 1, "Announce Pre Time": "0120", "Alert Volume": 150,
                   "Window Size": "640x500+30+40", "Roc": true, "Daily Reset": 1, "Tavrels Clash": true,
                   "Medusa": false})");
    apply();
    QVERIFY(settings_.bool_soundalert->get());
    QVERIFY(settings_.voice_selected->isEnabled());
    QCOMPARE(settings_.voice_selected->count(), 2);
    QCOMPARE(settings_.voice_selected->text(), QStringLiteral("Français+Zoé"));
    QVERIFY(settings_.bool_announce_start->get() && settings_.bool_announce_pre->get());
    QVERIFY(find<QCheckBox>("checkbutton_announce_pre")->isChecked());
    QCOMPARE(settings_.entry_announce_pre->text(), QStringLiteral("0120"));
    // The stored 150 is limited to the slider's maximum, and the shared volume must get the
    // limited value as well, not the one in the file.
    QCOMPARE(settings_.volume_slider->value(), 100.0);
    QCOMPARE(Globals::volume.load(), 100.0);
    QCOMPARE(root_->size(), QSize(640, 500));
    QCOMPARE(root_->pos(), QPoint(30, 40));
    QVERIFY(log_lines().constLast().endsWith(QStringLiteral("Config loaded: ") + quoted_path()));
    // Loading is reported in the activity log only; creating and saving also write an output line.
    QCOMPARE(platform_->output.lines, QStringList());
    // The selection in display order, kept current from now on.
    QCOMPARE(selection(), (QStringList{QStringLiteral("Tavrels Clash"), QStringLiteral("Roc"),
                                       QStringLiteral("Daily Reset")}));
    // The click proves that applying the settings also connected the boxes: Ghost Hunt appears in
    // its display position, between Tavrels Clash and Roc, not at the end.
    find<QCheckBox>("checkbutton Ghost Hunt")->click();
    QCOMPARE(selection(), (QStringList{QStringLiteral("Tavrels Clash"), QStringLiteral("Ghost Hunt"),
                                       QStringLiteral("Roc"), QStringLiteral("Daily Reset")}));
}

void TestStoredSettings::sound_alerts_off_shows_the_stored_voice_greyed() {
    write_file(QStringLiteral("config.txt"),
               R"({"Sound Alerts": false, "Voice Name": "Deutsch+Anna", "Announce Pre Time": 60.0})");
    apply();
    QVERIFY(!settings_.voice_selected->isEnabled());
    // The list of voices is empty while alerts are off, so the text checked next must come from
    // the stored value and not from a list entry.
    QCOMPARE(settings_.voice_selected->count(), 0);
    QCOMPARE(settings_.voice_selected->text(), QStringLiteral("Deutsch+Anna"));
    // A fractional seconds value leaves the entry empty.
    QCOMPARE(settings_.entry_announce_pre->text(), QString());
    QCOMPARE(find<QLabel>("label_voice")->styleSheet(), QStringLiteral("color: grey;"));
}

void TestStoredSettings::a_value_that_cannot_be_applied_fails_and_leaves_the_file() {
    const QByteArray stored = R"({"Sound Alerts": null})";
    write_file(QStringLiteral("config.txt"), stored);
    // Only the base class is asked for, so the test does not depend on which exception reports the
    // null.
    QVERIFY_THROWS_EXCEPTION(std::exception, apply());
    // The stored bytes must survive, so that a failed start does not replace the user's file with
    // defaults.
    QCOMPARE(read_file(QStringLiteral("config.txt")), stored);
    QCOMPARE(platform_->output.lines, QStringList());
}

// Starts from a file with only two keys to show that saving writes the full set from the window:
// the unknown "Extra" disappears, the missing keys are added and the volume of 150 comes back as
// 100.0.
void TestStoredSettings::save_button_writes_what_the_window_shows() {
    write_file(QStringLiteral("config.txt"), R"({"Alert Volume": 150, "Extra": 1})");
    apply();
    // Must come before the voice is chosen: with alerts off the box has no entries, and index 1
    // would select nothing.
    settings_.bool_soundalert->set(true);
    settings_.voice_selected->setCurrentIndex(1);
    find<QCheckBox>("checkbutton Medusa")->click();
    settings_.entry_announce_pre->write(QStringLiteral("90"));
    root_->resize(700, 520);
    // A negative position is written behind the plus sign, which gives the "+-10" in the expected
    // window size.
    root_->move(-10, 15);

    QTest::mouseClick(find<QPushButton>("btn_save_config"), Qt::LeftButton);
    const QByteArray expected =
        R"({"Sound Alerts": true, "Voice Name": "Fran\u00e7ais+Zo\u00e9", "Announce Start": false, )"
        R"("Announce Pre": false, "Announce Pre Time": "90", "Alert Volume": 100.0, "Window Size": "700x520+-10+15", )"
        R"("Tavrels Clash": false, "Unique Clash": false, "Carnage Arena": false, "Ghost Hunt": false, )"
        R"("BA Random": false, "BA Party": false, "BA Flag": false, "BA Job": false, "BA Guild": false, )"
        R"("SA Solo": false, "SA Party": false, "Clash of the Gods": false, "Special Trade": false, )"
        R"("Fence Trade": false, "Capture the Flag": false, "Styria Clash": false, "Anubis & Isis": false, )"
        R"("Selket & Neith": false, "Haroeris & Seth": false, "Roc": false, "Medusa": true, )"
        R"("Fortress War": false, "Daily Reset": false})";
    QCOMPARE(read_file(QStringLiteral("config.txt")), expected);
    QVERIFY(log_lines().constLast().endsWith(QStringLiteral("Config saved: ") + quoted_path()));
    QCOMPARE(platform_->output.lines, QStringList{QStringLiteral("[INFO] Config saved: ") + quoted_path()});
}

QTEST_MAIN(TestStoredSettings)
#include "test_stored_settings.moc"
