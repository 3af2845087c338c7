// The tabs' and the footer's small widget helpers.
#include "toolbox.h"

#include "gui/handlers.h"
#include "gui/tooltip.h"
#include "platform/browser.h"

#include <QCheckBox>
#include <QLabel>

namespace tavrel {

void add_hover_text(QWidget* widget, std::function<QString()> text) {
    bind_hover(
        widget, [widget, text = std::move(text)] { ToolTip::show(widget, text()); }, [] { ToolTip::hide(); });
}

// The box takes the state before either connection exists, so this first setting writes nothing
// back to `variable`.
void bind_check_box(QCheckBox* box, ObservableBool* variable) {
    box->setChecked(variable->get());
    // Every change of the box (click, keyboard, accessibility action) writes the tick state.
    QObject::connect(box, &QCheckBox::toggled, variable, &ObservableBool::set);
    QObject::connect(variable, &ObservableBool::written, box, [box](bool value) {
        // Without the blocker, a program write that changes the box would emit `toggled` and call
        // `set` again from inside `written`. It silences every signal of the box, so other
        // listeners to `toggled` miss such changes too.
        const QSignalBlocker quiet(box);
        box->setChecked(value);
    });
}

QLabel* create_link_label(QWidget* parent, const QString& text, const QString& font_family, const QString& address,
                          Browser& browser) {
    auto* label = new QLabel(text, parent);
    QFont font(font_family);
    font.setPointSize(8);
    font.setUnderline(true);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: blue;"));
    label->setCursor(Qt::PointingHandCursor);
    // The handler keeps its own copy of the address but only a pointer to the browser, which must
    // outlive the label's last click.
    bind_left_press(label, [address, browser = &browser] { open_webpage(*browser, address); });
    return label;
}

void bind_text(QLabel* label, ObservableText* text) {
    // Under QLabel's default format, text such as "<b>x</b>" would be taken as markup; here its
    // characters appear as written.
    label->setTextFormat(Qt::PlainText);
    label->setText(text->get());
    QObject::connect(text, &ObservableText::written, label, &QLabel::setText);
}

void open_webpage(Browser& browser, const QString& page) { browser.open(page); }

} // namespace tavrel
