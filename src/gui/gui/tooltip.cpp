// The hover popup: an undecorated pale-yellow window with one plain-text label.
#include "tooltip.h"

#include "gui/handlers.h"
#include "platform/popup_window.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QWindow>

#include <algorithm>

namespace tavrel {

namespace {

// The pointer's place on the screen. Where the desktop keeps window places from the program, the toolkit's own
// position can be stale (it follows the pointer only while it moves inside a window); the place where it entered the
// widget is right.
QPoint pointer_position() { return window_places_known() ? QCursor::pos() : last_entry_position(); }

void open_at(QWidget* owner, const QString& text, QPoint position) {
    // A popup still open is closed first, so at most one is ever open.
    ToolTip::hide();
    // A hover text takes no input: a click meant for what lies below reaches it.
    auto* popup = new QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput);
    popup->setObjectName(QStringLiteral("tooltip"));
    popup->setAttribute(Qt::WA_ShowWithoutActivating);
    popup->setStyleSheet(QStringLiteral("QWidget#tooltip { background: #ffffe0; border: 1px solid black; }"
                                        "QLabel { background: #ffffe0; color: black; }"));
    auto* layout = new QHBoxLayout(popup);
    layout->setContentsMargins(1, 1, 1, 1);
    auto* label = new QLabel(popup);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setContentsMargins(5, 2, 5, 2);
    layout->addWidget(label);
    popup->adjustSize();
    QWidget* window = owner->window();
    const std::optional<QRect> inside =
        window_places_known() ? std::nullopt
                              : std::optional<QRect>(QRect(window->mapToGlobal(QPoint(0, 0)), window->size()));
    popup->move(popup_place(position, popup->size(), QRect(owner->mapToGlobal(QPoint(0, 0)), owner->size()),
                            pointer_position(), inside));
    ToolTip::tooltip = popup;
    popup->show();
    if (QWindow* handle = popup->windowHandle())
        pass_pointer_through(*handle);
}

} // namespace

QPoint popup_place(QPoint asked, QSize size, QRect widget, QPoint pointer, std::optional<QRect> window) {
    const auto clear = [&](QPoint place) { return !QRect(place, size).contains(pointer); };
    if (window) {
        // Kept inside the window across (at its left edge where it is wider) and below its top and above its bottom.
        const auto across = [&](int y) {
            return QPoint(std::max(window->left(), std::min(asked.x(), window->right() + 1 - size.width())), y);
        };
        const auto fits = [&](QPoint place) {
            return place.y() >= window->top() && place.y() + size.height() <= window->bottom() + 1 && clear(place);
        };
        const int above = std::min(widget.top(), pointer.y()) - size.height() - 2;
        for (const QPoint place : {across(asked.y()), across(above), across(pointer.y() + 20)})
            if (fits(place))
                return place;
    }
    return clear(asked) ? asked : QPoint(asked.x(), pointer.y() + 20);
}

void ToolTip::show(QWidget* widget, const QString& text) {
    open_at(widget, text, widget->mapToGlobal(QPoint(0, 0)) + QPoint(25, 25));
}

void ToolTip::show_event_tooltip(QWidget* widget, const QString& text) {
    open_at(widget, text, pointer_position() + QPoint(15, 10));
}

void ToolTip::hide() {
    if (!tooltip)
        return;
    QWidget* popup = tooltip;
    tooltip = nullptr;
    popup->hide();
    popup->deleteLater();
}

} // namespace tavrel
