// A one-line label for a text that changes every second: countdowns, clocks, the next-events line.
#pragma once

#include "core/observable.h"

#include <QHash>
#include <QLabel>
#include <QStaticText>

#include <utility>
#include <vector>

namespace tavrel {

// A plain-text label of a size set from outside (it never asks for another, whatever its text) that draws its
// characters from a cache of laid-out glyphs and, on a new text, repaints only the characters that changed. It is a
// QLabel to everything that reads it (text(), accessibility). A tab moves to the next tab stop, as in a plain label.
class LiveLabel final : public QLabel {
public:
    explicit LiveLabel(QWidget* parent);

    // Shows the text, repainting what changed.
    void show_text(const QString& text);

    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSizeHint() const override { return minimumSize(); }
    // The size a plain label would ask for its present text.
    QSize natural_size() const { return QLabel::sizeHint(); }

    // One character laid out once, how far it moves the pen, and where its ink lies from the pen's place (it may
    // reach past the advance on either side).
    struct Glyph {
        QStaticText text;
        qreal advance = 0;
        qreal ink_left = 0;
        qreal ink_right = 0;
    };

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    const Glyph& glyph(QChar c);
    // Where each character of the text starts, and where the last one ends; false when the text needs shaping as
    // a whole (scripts that join or combine characters), which is then drawn and repainted whole.
    bool place(const QString& text, std::vector<qreal>& starts);
    // The ink of the text's character at `index`, as a span; empty for a tab.
    std::pair<qreal, qreal> ink(const QString& text, const std::vector<qreal>& starts, qsizetype index);
    QRect span(qreal from, qreal to) const;

    QHash<char16_t, Glyph>* glyphs_ = nullptr; // shared by the labels of one font
    std::vector<qreal> starts_;
    bool per_glyph_ = true;
};

// Shows the observable text in the label, now and on every write.
void bind_live_text(LiveLabel* label, ObservableText* text);

} // namespace tavrel
