// The Settings tab's own controls: the seconds entry, the voice list and the volume slider.
#pragma once

#include <QComboBox>
#include <QElapsedTimer>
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
// while it has no choices or is disabled. It behaves as a plain drop-down list: a click anywhere on it opens the
// list, and letters typed with the list open or closed go to the first voice, counted from the one shown, whose
// name begins with them.
class VoiceBox final : public QComboBox {
    Q_OBJECT
public:
    explicit VoiceBox(QWidget* parent = nullptr);
    QString text() const { return currentText(); }
    void set_text(const QString& text);
    // Replaces the choices and keeps the text.
    void set_choices(const QStringList& names);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void search(const QString& typed);
    QElapsedTimer last_typed_; // the last letter typed into the closed list
};

// A continuous slider from 0 to 100: a value the program sets is kept unrounded and limited to the range. The user
// moves it by `step` with an arrow key or a wheel notch and by `page` with Page Up or Down, a click on the track or
// a wheel notch with Ctrl or Shift held; a move keeps the fraction of the value it starts from (33.3 -> 34.3).
class VolumeSlider final : public QSlider {
    Q_OBJECT
public:
    static constexpr double step = 1;
    static constexpr double page = 10;

    explicit VolumeSlider(QWidget* parent = nullptr);
    double value() const { return value_; }
    void set_value(double value);

signals:
    // Every change of the value, by the user or the program.
    void volume_changed(double value);

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    // The user's move to `value` (limited to the range); true when the value changed.
    bool choose(double value);

    // The slider's whole positions per unit of volume: a drag moves in hundredths.
    static constexpr int steps_per_unit = 100;
    double value_ = 0;
    int wheel_turned_ = 0; // eighths of a degree turned since the last whole notch
};

} // namespace tavrel
