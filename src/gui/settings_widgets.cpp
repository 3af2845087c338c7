// The seconds entry, the voice list and the volume slider.
#include "settings_widgets.h"

#include <QListView>
#include <QStringListModel>
#include <QValidator>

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
    // Editable only so that any text can be shown; the user cannot type, only choose.
    setEditable(true);
    lineEdit()->setReadOnly(true);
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

VolumeSlider::VolumeSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setRange(0, 100 * steps_per_unit);
    setTickPosition(QSlider::NoTicks);
    connect(this, &QSlider::valueChanged, this, [this](int position) {
        // A position the user chose; a value the program set keeps its own fraction.
        const double chosen = static_cast<double>(position) / steps_per_unit;
        if (std::lround(value_ * steps_per_unit) == position)
            return;
        value_ = chosen;
        emit volume_changed(value_);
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

} // namespace tavrel
