// The Settings tab.
#include "settings_tab.h"

#include "core/global_vars.h"
#include "core/utility.h"
#include "gui/content_scroll.h"
#include "gui/handlers.h"
#include "gui/picture_label.h"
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
    auto* holder = new QWidget(widget->parentWidget());
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(side, above, side, below);
    widget->setParent(holder);
    layout->addWidget(widget, 0, Qt::AlignLeft);
    layout->addStretch(1);
    column->addWidget(holder);
}

void set_text_colour(QLabel* label, const char* colour) {
    label->setStyleSheet(QStringLiteral("color: ") + QLatin1String(colour) + QLatin1Char(';'));
}

} // namespace

QSize half_size(QSize size) {
    // Whole-number halving, any remainder dropped.
    return {size.width() / 2, size.height() / 2};
}

QImage half_size(const QImage& image) {
    return image.scaled(half_size(image.size()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

DonationPicture read_donation_picture() {
    const QString path = get_resource_path(QStringLiteral("images/donation.png"));
    QImageReader reader(path);
    DonationPicture picture{reader.read(), {}};
    if (picture.normal.isNull())
        throw std::runtime_error("the donation picture " + path.toStdString() + " cannot be read (" +
                                 reader.errorString().toStdString() + ")");
    picture.doubled = QImageReader(get_resource_path(QStringLiteral("images/donation@2x.png"))).read();
    return picture;
}

void set_volume(double val) { Globals::volume.store(val); }

namespace {

// The controls that follow "Sound Alerts", and its two reactions, which hold on to them while the window lives.
struct AlertControls {
    Speech* speech = nullptr;
    VoiceBox* voice_selected = nullptr;
    QCheckBox* checkbutton_announce_start = nullptr;
    QCheckBox* checkbutton_announce_pre = nullptr;
    SecondsEntry* entry_announce_pre = nullptr;
    QLabel* label_announce_pre = nullptr;
    QLabel* label_voice = nullptr;

    // On, the choices are the voices listed so far: none while the engine is still listing them, in which case
    // they are filled when they arrive, if "Sound Alerts" is on then. Off, the text and the choices are cleared.
    void update_voice_selected(bool on) const {
        if (on) {
            voice_selected->set_choices(speech->voice_names());
        } else {
            voice_selected->set_text(QString());
            voice_selected->set_choices({});
        }
    }

    void toggle_state(bool on) const {
        for (QWidget* control : std::initializer_list<QWidget*>{voice_selected, checkbutton_announce_start,
                                                                checkbutton_announce_pre, entry_announce_pre})
            control->setEnabled(on);
        for (QLabel* label : {label_announce_pre, label_voice})
            set_text_colour(label, on ? "black" : "grey");
    }
};

// Builds the tab block by block, top to bottom, in the order its controls are made; the reactions to
// "Sound Alerts" come last, once every control they change is there.
class SettingsTabBuilder final {
public:
    SettingsTabBuilder(const Facilities& platform, QWidget* page);
    SettingsFrame build();

private:
    void alert_switch();
    void voice_list();
    void announcements();
    void seconds_entry();
    QWidget* volume(QWidget* lower_block);
    QWidget* donation(QWidget* lower_block);
    void attach_reactions();

    const Facilities& platform_;
    QWidget* frame_ = nullptr;
    QVBoxLayout* frame_layout_ = nullptr;
    // The upper block, which holds the switches, the voice list and the seconds entry.
    QWidget* upper_block_ = nullptr;
    QVBoxLayout* upper_ = nullptr;
    SettingsFrame handles_;
    AlertControls alert_controls_;
};

SettingsTabBuilder::SettingsTabBuilder(const Facilities& platform, QWidget* page) : platform_(platform) {
    alert_controls_.speech = &platform.speech;
    auto* page_layout = new QVBoxLayout(page);
    page_layout->setContentsMargins(0, 0, 0, 0);

    frame_ = new QWidget(page);
    frame_->setObjectName(QStringLiteral("settings_frame"));
    frame_layout_ = new QVBoxLayout(frame_);
    frame_layout_->setContentsMargins(5, 5, 5, 5);
    frame_layout_->setSpacing(0);

    upper_block_ = new QWidget(frame_);
    upper_block_->setObjectName(QStringLiteral("settings_frame_1"));
    upper_ = new QVBoxLayout(upper_block_);
    upper_->setContentsMargins(0, 0, 0, 0);
    upper_->setSpacing(0);
    frame_layout_->addWidget(upper_block_);

    handles_.bool_soundalert = new ObservableBool(false, frame_);
    handles_.bool_announce_start = new ObservableBool(false, frame_);
    handles_.bool_announce_pre = new ObservableBool(false, frame_);
}

SettingsFrame SettingsTabBuilder::build() {
    alert_switch();
    voice_list();
    announcements();
    seconds_entry();

    // 8 to 11: volume on the left half, the donation link on the right half; both halves share extra width.
    auto* lower_block = new QWidget(frame_);
    lower_block->setObjectName(QStringLiteral("settings_frame_3"));
    auto* lower = new QHBoxLayout(lower_block);
    lower->setContentsMargins(0, 0, 0, 0);
    frame_layout_->addWidget(lower_block, 1);
    QWidget* left = volume(lower_block);
    QWidget* right = donation(lower_block);
    lower->addWidget(left, 1);
    lower->addWidget(right, 1);

    attach_reactions();
    // The tab fills the page; where the window is smaller than the controls need (a tiling desktop's tile), it
    // scrolls.
    QWidget* page = frame_->parentWidget();
    page->layout()->addWidget(new ContentScroll(frame_, page));
    return handles_;
}

// 1: the master switch.
void SettingsTabBuilder::alert_switch() {
    auto* checkbutton_soundalert = new QCheckBox(QStringLiteral("Sound Alerts"), upper_block_);
    checkbutton_soundalert->setObjectName(QStringLiteral("checkbutton_soundalert"));
    bind_check_box(checkbutton_soundalert, handles_.bool_soundalert);
    add_with_margin(upper_, checkbutton_soundalert, 0);
    add_hover_text(checkbutton_soundalert,
                   [] { return QStringLiteral("Enables or disables sound alerts entirely."); });
}

// 2, 3: the voice list, its choices the installed voices in the engine's order.
void SettingsTabBuilder::voice_list() {
    auto* label_voice = alert_controls_.label_voice = new QLabel(QStringLiteral("Select Voice:"), upper_block_);
    label_voice->setObjectName(QStringLiteral("label_voice"));
    add_with_margin(upper_, label_voice, 19);
    VoiceBox* voice_selected = handles_.voice_selected = alert_controls_.voice_selected = new VoiceBox(upper_block_);
    voice_selected->setObjectName(QStringLiteral("voice_selected"));
    voice_selected->setAccessibleName(QStringLiteral("Select Voice"));
    voice_selected->set_choices(platform_.speech.voice_names());
    add_with_margin(upper_, voice_selected, 19, 5, 5);
}

// 4, 5: the two announcements, disabled until "Sound Alerts" is ticked.
void SettingsTabBuilder::announcements() {
    auto* start = alert_controls_.checkbutton_announce_start =
        new QCheckBox(QStringLiteral("Announce Event at Start"), upper_block_);
    start->setObjectName(QStringLiteral("checkbutton_announce_start"));
    bind_check_box(start, handles_.bool_announce_start);
    start->setEnabled(false);
    add_with_margin(upper_, start, 19);
    add_hover_text(start, [] {
        return QStringLiteral("Announces the start of an event with a sound alert.\n"
                              "Will only alert for events that are checked in the events tab.");
    });
    auto* pre = alert_controls_.checkbutton_announce_pre =
        new QCheckBox(QStringLiteral("Announce Event before Start"), upper_block_);
    pre->setObjectName(QStringLiteral("checkbutton_announce_pre"));
    bind_check_box(pre, handles_.bool_announce_pre);
    pre->setEnabled(false);
    add_with_margin(upper_, pre, 19);
    add_hover_text(pre, [] {
        return QStringLiteral("Announces an event X seconds before start with a sound alert.\n"
                              "Will only alert for events that are checked in the events tab.\n"
                              "This will default to 600 seconds if left empty.");
    });
}

// 6, 7: the seconds entry and its label in one row.
void SettingsTabBuilder::seconds_entry() {
    auto* settings_frame_2 = new QWidget(upper_block_);
    settings_frame_2->setObjectName(QStringLiteral("settings_frame_2"));
    auto* row = new QHBoxLayout(settings_frame_2);
    row->setContentsMargins(37, 0, 37, 0);
    auto* label = alert_controls_.label_announce_pre =
        new QLabel(QStringLiteral("Seconds before start:"), settings_frame_2);
    label->setObjectName(QStringLiteral("label_announce_pre"));
    SecondsEntry* entry = handles_.entry_announce_pre = alert_controls_.entry_announce_pre =
        new SecondsEntry(settings_frame_2);
    entry->setObjectName(QStringLiteral("entry_announce_pre"));
    entry->setAccessibleName(QStringLiteral("Seconds before start"));
    entry->setAlignment(Qt::AlignCenter);
    const int digit = entry->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    entry->setFixedWidth(digit * 4 + 12);
    row->addWidget(label, 0, Qt::AlignLeft | Qt::AlignTop);
    row->addWidget(entry, 0, Qt::AlignLeft | Qt::AlignTop);
    row->addStretch(1);
    upper_->addWidget(settings_frame_2);
}

// 8, 9: the volume's label and slider, in the left half of the lower block; the slider starts at 50.
QWidget* SettingsTabBuilder::volume(QWidget* lower_block) {
    auto* settings_frame_3a = new QWidget(lower_block);
    settings_frame_3a->setObjectName(QStringLiteral("settings_frame_3a"));
    auto* left = new QVBoxLayout(settings_frame_3a);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    auto* volume_label = new QLabel(QStringLiteral("Alert Volume:"), settings_frame_3a);
    volume_label->setObjectName(QStringLiteral("volume_label"));
    add_with_margin(left, volume_label, 19, 5, 5);
    auto* slider_holder = new QWidget(settings_frame_3a);
    auto* slider_layout = new QHBoxLayout(slider_holder);
    slider_layout->setContentsMargins(19, 0, 19, 0);
    VolumeSlider* slider = handles_.volume_slider = new VolumeSlider(slider_holder);
    slider->setObjectName(QStringLiteral("volume_slider"));
    slider->setAccessibleName(QStringLiteral("Alert Volume"));
    slider_layout->addWidget(slider);
    left->addWidget(slider_holder);
    left->addStretch(1);
    QObject::connect(slider, &VolumeSlider::volume_changed, slider,
                     [](double value) { run_handler("volume change", [value] { set_volume(value); }); });
    slider->set_value(50);
    return settings_frame_3a;
}

// 10, 11: the donation link and picture, against the bottom-right corner of the lower block's right half.
QWidget* SettingsTabBuilder::donation(QWidget* lower_block) {
    auto* settings_frame_3b = new QWidget(lower_block);
    settings_frame_3b->setObjectName(QStringLiteral("settings_frame_3b"));
    auto* right = new QHBoxLayout(settings_frame_3b);
    right->setContentsMargins(0, 0, 0, 0);
    right->addStretch(1);
    auto* donation_label = create_link_label(settings_frame_3b, QStringLiteral("Buy me a coffee!"),
                                             QStringLiteral("Comic Sans MS"), Globals::kofi_page, platform_.browser);
    donation_label->setObjectName(QStringLiteral("donation_label"));
    DonationPicture picture = read_donation_picture();
    const QSize size = half_size(picture.normal.size());
    auto* donation_png = new PictureLabel(std::move(picture.normal), std::move(picture.doubled), size,
                                          settings_frame_3b);
    donation_png->setObjectName(QStringLiteral("donation_png"));
    right->addWidget(donation_label, 0, Qt::AlignRight | Qt::AlignBottom);
    right->addWidget(donation_png, 0, Qt::AlignRight | Qt::AlignBottom);
    return settings_frame_3b;
}

// The two reactions to every write of "Sound Alerts", also of the value it holds, and the choices filled when the
// engine's voices arrive while it is on.
void SettingsTabBuilder::attach_reactions() {
    VoiceBox* voice_selected = handles_.voice_selected;
    ObservableBool* bool_soundalert = handles_.bool_soundalert;
    QObject::connect(&platform_.speech, &Speech::voices_listed, voice_selected,
                     [voice_selected, bool_soundalert](const QStringList& names) {
                         run_handler("voice list update", [&] {
                             if (bool_soundalert->get())
                                 voice_selected->set_choices(names);
                         });
                     });
    QObject::connect(bool_soundalert, &ObservableBool::written, frame_, [controls = alert_controls_](bool on) {
        run_handler("voice list update", [&] { controls.update_voice_selected(on); });
        run_handler("alert controls update", [&] { controls.toggle_state(on); });
    });
}

} // namespace

SettingsFrame create_settings_frame(const Facilities& platform, RootWindow* /*root*/, const TabFrames& tab_frames,
                                    int pos) {
    return SettingsTabBuilder(platform, tab_frames.at(static_cast<std::size_t>(pos))).build();
}

} // namespace tavrel
