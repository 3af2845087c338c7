// The seconds entry, the voice list and the volume slider.
#include "settings_widgets.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QStringListModel>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QValidator>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tavrel {

namespace {

class DigitsValidator final : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override { return validate_input(input) ? Acceptable : Invalid; }
};

} // namespace

bool validate_input(const QString& input) {
    return std::all_of(input.begin(), input.end(),
                       [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

SecondsEntry::SecondsEntry(QWidget* parent) : QLineEdit(parent) { setValidator(new DigitsValidator(this)); }

bool SecondsEntry::write(const QString& text) {
    // setText bypasses the validator: judge the text here.
    if (!validate_input(text))
        return false;
    setText(text);
    return true;
}

VoiceBox::VoiceBox(QWidget* parent) : QComboBox(parent) {
    // Editable only so that any text can be shown; the user cannot type into it, only choose.
    setEditable(true);
    lineEdit()->setReadOnly(true);
    lineEdit()->installEventFilter(this);
    setInsertPolicy(QComboBox::NoInsert);
    setModel(new QStringListModel(this));
    // Tens of thousands of voices: a list of uniform rows stays quick to open and scroll.
    auto* view = new QListView(this);
    view->setUniformItemSizes(true);
    setView(view);
    setMaxVisibleItems(20);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(45);
}

void VoiceBox::set_text(const QString& text) {
    setCurrentIndex(-1);
    setEditText(text);
}

void VoiceBox::set_choices(const QStringList& names) {
    const QString kept = currentText();
    static_cast<QStringListModel*>(model())->setStringList(names);
    set_text(kept);
}

bool VoiceBox::eventFilter(QObject* watched, QEvent* event) {
    // The text takes the mouse from the box: a press on it is handed to the box as a press on its arrow, which
    // opens the list the toolkit's way (the release that follows then picks nothing).
    if (watched == lineEdit() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        const auto* pressed = static_cast<QMouseEvent*>(event);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        const QPointF arrow =
            style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this).center();
        QMouseEvent on_arrow(QEvent::MouseButtonPress, arrow, mapToGlobal(arrow), Qt::LeftButton, pressed->buttons(),
                             pressed->modifiers(), pressed->pointingDevice());
        QCoreApplication::sendEvent(this, &on_arrow);
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}

void VoiceBox::keyPressEvent(QKeyEvent* event) {
    // An editable box hands letters to its text, which is read-only here: they search the list instead. A space
    // opens the list, unless it comes amid a name being typed ("English (").
    const QString typed = event->text();
    const bool searching = last_typed_.isValid() && last_typed_.elapsed() <= QApplication::keyboardInputInterval();
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (event->key() == Qt::Key_Space && plain && !searching) {
        showPopup();
        return;
    }
    if (plain && !typed.isEmpty() && typed.front().isPrint()) {
        search(typed);
        return;
    }
    QComboBox::keyPressEvent(event);
}

void VoiceBox::search(const QString& typed) {
    // The open list's own search, on the same view, so that letters typed before and after opening it join up:
    // from the voice shown (from the first when the text is none of the choices), case-insensitive.
    QAbstractItemView* list = view();
    list->setCurrentIndex(model()->index(currentIndex(), modelColumn(), rootModelIndex()));
    const int before = list->currentIndex().row();
    list->keyboardSearch(typed);
    last_typed_.start();
    const int found = list->currentIndex().row();
    if (found < 0 || found == before)
        return;
    setCurrentIndex(found);
    emit activated(found);
    emit textActivated(itemText(found));
}

VolumeSlider::VolumeSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setRange(0, 100 * steps_per_unit);
    setSingleStep(static_cast<int>(step * steps_per_unit));
    setPageStep(static_cast<int>(page * steps_per_unit));
    setTickPosition(QSlider::NoTicks);
    // Keys and clicks on the track come as actions; each moves the value itself, from its own fraction, before the
    // slider takes the position (a whole number of hundredths) that shows it.
    connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) {
        double target = value_;
        switch (action) {
        case SliderSingleStepAdd: target += step; break;
        case SliderSingleStepSub: target -= step; break;
        case SliderPageStepAdd: target += page; break;
        case SliderPageStepSub: target -= page; break;
        case SliderToMinimum: target = 0; break;
        case SliderToMaximum: target = 100; break;
        default: return; // a drag: the position is the value
        }
        choose(target);
        setSliderPosition(static_cast<int>(std::lround(value_ * steps_per_unit)));
    });
    connect(this, &QSlider::valueChanged, this, [this](int position) {
        // A position the user dragged to; the position of a value already taken is passed over.
        if (std::lround(value_ * steps_per_unit) != position)
            choose(static_cast<double>(position) / steps_per_unit);
    });
}

void VolumeSlider::set_value(double value) {
    value_ = std::clamp(value, 0.0, 100.0);
    {
        const QSignalBlocker quiet(this);
        setValue(static_cast<int>(std::lround(value_ * steps_per_unit)));
    }
    emit volume_changed(value_);
}

bool VolumeSlider::choose(double value) {
    value = std::clamp(value, 0.0, 100.0);
    if (value == value_)
        return false;
    value_ = value;
    emit volume_changed(value_);
    return true;
}

void VolumeSlider::wheelEvent(QWheelEvent* event) {
    // One notch (120 eighths of a degree) is one step, whatever the desktop's lines per notch; finer wheels add up
    // to notches. Directions as the toolkit's sliders take them: up or right raises the value.
    const QPoint angle = event->angleDelta();
    int turned = angle.y() != 0 ? angle.y() : -angle.x();
    if (event->inverted())
        turned = -turned;
    if ((turned > 0 && wheel_turned_ < 0) || (turned < 0 && wheel_turned_ > 0))
        wheel_turned_ = 0; // turned back: the part notch before counts for nothing
    wheel_turned_ += turned;
    const int notches = wheel_turned_ / 120;
    wheel_turned_ -= notches * 120;
    const bool by_page = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    const bool moved = notches != 0 && choose(value_ + notches * (by_page ? page : step));
    if (moved)
        setValue(static_cast<int>(std::lround(value_ * steps_per_unit)));
    // When nothing moved (part of a notch, or at an end), what holds the slider may take the wheel.
    event->setAccepted(moved);
}

} // namespace tavrel
