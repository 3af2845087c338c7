// The tabs' and the footer's small widget helpers: bound texts and check boxes, hover texts, link labels.
#pragma once

#include "core/observable.h"

#include <QString>

#include <functional>

class QCheckBox;
class QLabel;
class QWidget;

namespace tavrel {

class Browser;

// Opens the address in a new tab of the default browser and returns at once.
void open_webpage(Browser& browser, const QString& page);

// A blue, underlined label in the font at 8 points with a hand pointer that opens the address in the browser
// when the left mouse button goes down on it.
QLabel* create_link_label(QWidget* parent, const QString& text, const QString& font_family, const QString& address,
                          Browser& browser);

// Shows the observable text in the label, now and on every write.
void bind_text(QLabel* label, ObservableText* text);

// Keeps the box and the tick state in step: every change of the box writes the state, every write of the
// state sets the box.
void bind_check_box(QCheckBox* box, ObservableBool* variable);

// Shows the text (computed at the moment of entry) with ToolTip::show while the pointer is over the widget.
void add_hover_text(QWidget* widget, std::function<QString()> text);

} // namespace tavrel
