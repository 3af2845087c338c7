// The Settings tab's own controls: the seconds entry, the voice list and the volume slider.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QSlider>

namespace tavrel {

// True when the seconds entry may hold the text: empty, or the decimal digits 0 to 9 only.
bool validate_input(const QString& input);

// The seconds entry: every proposed text, also one the program writes, is judged by validate_input.
class SecondsEntry final : public QLineEdit {
    Q_OBJECT
public:
    explicit SecondsEntry(QWidget* parent = nullptr);
    // Writes the text if validate_input accepts it; otherwise the entry keeps its text. Returns whether it did.
    bool write(const QString& text);
};

// The voice list: its text can be chosen from the list only, yet the program can show any text in it, also
// while it has no choices or is disabled.
class VoiceBox final : public QComboBox {
    Q_OBJECT
public:
    explicit VoiceBox(QWidget* parent = nullptr);
    QString text() const { return currentText(); }
    void set_text(const QString& text);
    // Replaces the choices and keeps the text.
    void set_choices(const QStringList& names);
};

// A continuous slider from 0 to 100: a value the program sets is kept unrounded and limited to the range.
class VolumeSlider final : public QSlider {
    Q_OBJECT
public:
    explicit VolumeSlider(QWidget* parent = nullptr);
    double value() const { return value_; }
    void set_value(double value);

signals:
    // Every change of the value, by the user or the program.
    void volume_changed(double value);

private:
    static constexpr int steps_per_unit = 100;
    double value_ = 0;
};

} // namespace tavrel
