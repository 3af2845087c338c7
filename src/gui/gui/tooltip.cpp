// The hover popup: an undecorated pale-yellow window with one plain-text label.
#include "tooltip.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>

namespace tavrel {

namespace {

// Where a popup of `size` opens when asked for `position`: never over the pointer, where it would hide what the
// pointer is on (a desktop whose idea of the window's place is some pixels off opens it there); below the pointer
// instead.
QPoint clear_of_pointer(QPoint position, QSize size) {
    const QPoint pointer = QCursor::pos();
    if (!QRect(position, size).contains(pointer))
        return position;
    return {position.x(), pointer.y() + 20};
}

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
    popup->move(clear_of_pointer(position, popup->size()));
    ToolTip::tooltip = popup;
    popup->show();
}

} // namespace

void ToolTip::show(QWidget* widget, const QString& text) {
    open_at(widget, text, widget->mapToGlobal(QPoint(0, 0)) + QPoint(25, 25));
}

void ToolTip::show_event_tooltip(QWidget* widget, const QString& text) {
    open_at(widget, text, QCursor::pos() + QPoint(15, 10));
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
