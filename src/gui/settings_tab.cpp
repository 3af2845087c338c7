// The Settings tab.
#include "settings_tab.h"

#include "core/global_vars.h"
#include "core/utility.h"
#include "gui/handlers.h"
#include "gui/toolbox.h"
#include "platform/facilities.h"
#include "platform/speech.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QVBoxLayout>

#include <stdexcept>

namespace tavrel {

namespace {

// Places the widget in the layout with free space of `side` pixels left and right and the given space above
// and below, against the left edge.
void add_with_margin(QVBoxLayout* column, QWidget* widget, int side, int above = 0, int below = 0) {
    // The holder takes the widget's old parent and the widget then moves into the holder, so
    // deleting the page still deletes both. Left alignment and the trailing stretch keep the
    // widget at its natural width; a control meant to fill the row needs its own layout, as the
    // volume slider has.
    auto* holder = new QWidget(widget->parentWidget());
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(side, above, side, below);
    widget->setParent(holder);
    layout->addWidget(widget, 0, Qt::AlignLeft);
    layout->addStretch(1);
    column->addWidget(holder);
}

// Replaces the label's whole style sheet, so any other style set on the label that way is lost
// with each change of colour.
void set_text_colour(QLabel* label, const char* colour) {
    label->setStyleSheet(QStringLiteral("color: ") + QLatin1String(colour) + QLatin1Char(';'));
}

} // namespace

// Width and height are halved separately: 101 by 75 pixels become 50 by 37, so an odd side can
// shift the proportions slightly.
QImage half_size(const QImage& image) {
    // Whole-number halving, any remainder dropped.
    return image.scaled(image.width() / 2, image.height() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Throws when the picture cannot be read, with the path and the reader's reason in the message. No
// guard stands between this and create_settings_frame, so a failure here also ends the building of
// the tab.
QPixmap half_size_donation_picture() {
    const QString path = get_resource_path(QStringLiteral("images/donation.png"));
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull())
        throw std::runtime_error("the donation picture " + path.toStdString() + " cannot be read (" +
                                 reader.errorString().toStdString() + ")");
    return QPixmap::fromImage(half_size(image));
}

// Stores the value as given, with no range check. The 0 to 100 range comes from VolumeSlider,
// which clamps what the program sets and limits where the user can drag.
void set_volume(double val) { Globals::volume.store(val); }

// Builds the page from top to bottom, then connects the reactions that tie the controls to "Sound
// Alerts". The page must not have a layout yet. The speech engine is kept by pointer in those
// reactions, so it must outlive the page's widgets.
SettingsFrame create_settings_frame(const Facilities& platform, RootWindow* /*root*/, const TabFrames& tab_frames,
                                    int pos) {
    Speech& speech = platform.speech;
    // The checked access throws for a position outside the three pages; a negative one becomes a
    // huge index in the cast and is refused the same way.
    QWidget* page = tab_frames.at(static_cast<std::size_t>(pos));
    auto* page_layout = new QVBoxLayout(page);
    page_layout->setContentsMargins(0, 0, 0, 0);

    auto* settings_frame = new QWidget(page);
    settings_frame->setObjectName(QStringLiteral("settings_frame"));
    auto* frame_layout = new QVBoxLayout(settings_frame);
    frame_layout->setContentsMargins(5, 5, 5, 5);
    frame_layout->setSpacing(0);
    page_layout->addWidget(settings_frame);

    auto* settings_frame_1 = new QWidget(settings_frame);
    settings_frame_1->setObjectName(QStringLiteral("settings_frame_1"));
    auto* upper = new QVBoxLayout(settings_frame_1);
    upper->setContentsMargins(0, 0, 0, 0);
    upper->setSpacing(0);
    frame_layout->addWidget(settings_frame_1);

    // The handles are plain pointers into the widget tree: the values belong to settings_frame and
    // the controls to their parents, so none may be used after the page is gone.
    SettingsFrame handles;
    handles.bool_soundalert = new ObservableBool(false, settings_frame);
    handles.bool_announce_start = new ObservableBool(false, settings_frame);
    handles.bool_announce_pre = new ObservableBool(false, settings_frame);

    // 1: the master switch.
    auto* checkbutton_soundalert = new QCheckBox(QStringLiteral("Sound Alerts"), settings_frame_1);
    checkbutton_soundalert->setObjectName(QStringLiteral("checkbutton_soundalert"));
    bind_check_box(checkbutton_soundalert, handles.bool_soundalert);
    // The left margin shows what depends on what: 0 for the master switch, 19 for what it governs,
    // and 37 for the seconds row that belongs to the second announcement.
    add_with_margin(upper, checkbutton_soundalert, 0);
    add_hover_text(checkbutton_soundalert,
                   [] { return QStringLiteral("Enables or disables sound alerts entirely."); });

    // 2, 3: the voice list, its choices the installed voices in the engine's order.
    auto* label_voice = new QLabel(QStringLiteral("Select Voice:"), settings_frame_1);
    label_voice->setObjectName(QStringLiteral("label_voice"));
    add_with_margin(upper, label_voice, 19);
    handles.voice_selected = new VoiceBox(settings_frame_1);
    handles.voice_selected->setObjectName(QStringLiteral("voice_selected"));
    handles.voice_selected->setAccessibleName(QStringLiteral("Select Voice"));
    // Filling the list selects nothing: set_choices leaves the index at -1 and puts back the text
    // shown before, which is empty here.
    handles.voice_selected->set_choices(speech.voice_names());
    add_with_margin(upper, handles.voice_selected, 19, 5, 5);

    // 4, 5: the two announcements, disabled until "Sound Alerts" is ticked.
    auto* checkbutton_announce_start = new QCheckBox(QStringLiteral("Announce Event at Start"), settings_frame_1);
    checkbutton_announce_start->setObjectName(QStringLiteral("checkbutton_announce_start"));
    bind_check_box(checkbutton_announce_start, handles.bool_announce_start);
    // Set by hand because creating the value as false writes nothing, and toggle_state runs only
    // on a write.
    checkbutton_announce_start->setEnabled(false);
    add_with_margin(upper, checkbutton_announce_start, 19);
    add_hover_text(checkbutton_announce_start, [] {
        return QStringLiteral("Announces the start of an event with a sound alert.\n"
                              "Will only alert for events that are checked in the events tab.");
    });
    auto* checkbutton_announce_pre = new QCheckBox(QStringLiteral("Announce Event before Start"), settings_frame_1);
    checkbutton_announce_pre->setObjectName(QStringLiteral("checkbutton_announce_pre"));
    bind_check_box(checkbutton_announce_pre, handles.bool_announce_pre);
    checkbutton_announce_pre->setEnabled(false);
    add_with_margin(upper, checkbutton_announce_pre, 19);
    add_hover_text(checkbutton_announce_pre, [] {
        return QStringLiteral("Announces an event X seconds before start with a sound alert.\n"
                              "Will only alert for events that are checked in the events tab.\n"
                              "This will default to 600 seconds if left empty.");
    });

    // 6, 7: the seconds entry and its label in one row.
    auto* settings_frame_2 = new QWidget(settings_frame_1);
    settings_frame_2->setObjectName(QStringLiteral("settings_frame_2"));
    auto* row = new QHBoxLayout(settings_frame_2);
    row->setContentsMargins(37, 0, 37, 0);
    auto* label_announce_pre = new QLabel(QStringLiteral("Seconds before start:"), settings_frame_2);
    label_announce_pre->setObjectName(QStringLiteral("label_announce_pre"));
    handles.entry_announce_pre = new SecondsEntry(settings_frame_2);
    handles.entry_announce_pre->setObjectName(QStringLiteral("entry_announce_pre"));
    handles.entry_announce_pre->setAccessibleName(QStringLiteral("Seconds before start"));
    handles.entry_announce_pre->setAlignment(Qt::AlignCenter);
    const int digit = handles.entry_announce_pre->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    // Room for about four digits plus 12 pixels: with digits 7 pixels wide, 4 * 7 + 12 = 40. This
    // limits only what is visible; the validator accepts digits of any length, and also an empty
    // entry.
    handles.entry_announce_pre->setFixedWidth(digit * 4 + 12);
    row->addWidget(label_announce_pre, 0, Qt::AlignLeft | Qt::AlignTop);
    row->addWidget(handles.entry_announce_pre, 0, Qt::AlignLeft | Qt::AlignTop);
    row->addStretch(1);
    upper->addWidget(settings_frame_2);

    // 8 to 11: volume on the left half, the donation link on the right half; both halves share extra width.
    auto* settings_frame_3 = new QWidget(settings_frame);
    settings_frame_3->setObjectName(QStringLiteral("settings_frame_3"));
    auto* lower = new QHBoxLayout(settings_frame_3);
    lower->setContentsMargins(0, 0, 0, 0);
    // The stretch of 1 gives this lower part the spare height, so the controls above stay packed
    // at the top.
    frame_layout->addWidget(settings_frame_3, 1);

    auto* settings_frame_3a = new QWidget(settings_frame_3);
    settings_frame_3a->setObjectName(QStringLiteral("settings_frame_3a"));
    auto* left = new QVBoxLayout(settings_frame_3a);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    auto* volume_label = new QLabel(QStringLiteral("Alert Volume:"), settings_frame_3a);
    volume_label->setObjectName(QStringLiteral("volume_label"));
    add_with_margin(left, volume_label, 19, 5, 5);
    // The slider gets a holder of its own instead of add_with_margin, so that it stretches over
    // the whole half between its margins.
    auto* slider_holder = new QWidget(settings_frame_3a);
    auto* slider_layout = new QHBoxLayout(slider_holder);
    slider_layout->setContentsMargins(19, 0, 19, 0);
    handles.volume_slider = new VolumeSlider(slider_holder);
    handles.volume_slider->setObjectName(QStringLiteral("volume_slider"));
    handles.volume_slider->setAccessibleName(QStringLiteral("Alert Volume"));
    slider_layout->addWidget(handles.volume_slider);
    left->addWidget(slider_holder);
    left->addStretch(1);
    // Connected before the first set_value below, which emits volume_changed itself. In the
    // reverse order the slider would show 50 while the global volume kept its earlier value until
    // the slider was next moved.
    QObject::connect(handles.volume_slider, &VolumeSlider::volume_changed, handles.volume_slider,
                     [](double value) { run_handler("volume change", [value] { set_volume(value); }); });
    handles.volume_slider->set_value(50);

    auto* settings_frame_3b = new QWidget(settings_frame_3);
    settings_frame_3b->setObjectName(QStringLiteral("settings_frame_3b"));
    auto* right = new QHBoxLayout(settings_frame_3b);
    right->setContentsMargins(0, 0, 0, 0);
    right->addStretch(1);
    auto* donation_label = create_link_label(settings_frame_3b, QStringLiteral("Buy me a coffee!"),
                                             QStringLiteral("Comic Sans MS"), Globals::kofi_page, platform.browser);
    donation_label->setObjectName(QStringLiteral("donation_label"));
    auto* donation_png = new QLabel(settings_frame_3b);
    donation_png->setObjectName(QStringLiteral("donation_png"));
    donation_png->setPixmap(half_size_donation_picture());
    right->addWidget(donation_label, 0, Qt::AlignRight | Qt::AlignBottom);
    right->addWidget(donation_png, 0, Qt::AlignRight | Qt::AlignBottom);

    lower->addWidget(settings_frame_3a, 1);
    lower->addWidget(settings_frame_3b, 1);

    // The two reactions to every write of "Sound Alerts", also of the value it holds.
    VoiceBox* voice_selected = handles.voice_selected;
    SecondsEntry* entry = handles.entry_announce_pre;
    // The choices are the voices listed so far: none while the engine is still listing them, in which case they
    // are filled when they arrive, if "Sound Alerts" is on then.
    const auto update_voice_selected = [voice_selected, speech = &speech](bool on) {
        // Asks the engine afresh on each switch to on, so voices that arrived while the alerts
        // were off are picked up here.
        if (on) {
            voice_selected->set_choices(speech->voice_names());
        } else {
            // Emptying the choices alone is not enough, since set_choices keeps the text shown;
            // the chosen voice would stay visible. After switching off and on again, a voice has
            // to be chosen anew.
            voice_selected->set_text(QString());
            voice_selected->set_choices({});
        }
    };
    ObservableBool* bool_soundalert = handles.bool_soundalert;
    // With the box as context the connection ends when the box is deleted, and a signal emitted
    // from another thread is handled on the box's own thread.
    QObject::connect(&speech, &Speech::voices_listed, voice_selected,
                     [voice_selected, bool_soundalert](const QStringList& names) {
                         // The switch is read when the names arrive, not when the connection is
                         // made. Names that come while it is off are passed over, so the emptied
                         // list stays empty.
                         run_handler("voice list update", [&] {
                             if (bool_soundalert->get())
                                 voice_selected->set_choices(names);
                         });
                     });
    // Disabling leaves the ticks and the seconds as they are, so they return unchanged when the
    // alerts are switched on again. A ticked announcement therefore does not by itself mean that
    // the alerts are on.
    const auto toggle_state = [=](bool on) {
        // The element type is spelled out because the four pointers have different types, from
        // which no common one can be deduced.
        for (QWidget* control : std::initializer_list<QWidget*>{voice_selected, checkbutton_announce_start,
                                                                checkbutton_announce_pre, entry})
            control->setEnabled(on);
        for (QLabel* label : {label_announce_pre, label_voice})
            set_text_colour(label, on ? "black" : "grey");
    };
    // Each reaction has its own guard, so a failure while refilling the voice list does not stop
    // the controls from being enabled or disabled. Nothing here writes the value, so the first
    // write, even of false, is what brings the list, the controls and the label colours into line.
    QObject::connect(handles.bool_soundalert, &ObservableBool::written, settings_frame, [=](bool on) {
        run_handler("voice list update", [&] { update_voice_selected(on); });
        run_handler("alert controls update", [&] { toggle_state(on); });
    });
    return handles;
}

} // namespace tavrel
