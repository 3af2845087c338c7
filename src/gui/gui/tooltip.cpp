// The hover popup: an undecorated pale-yellow window with one plain-text label.
#include "tooltip.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>

namespace tavrel {

namespace {

void open_at(QWidget* owner, const QString& text, QPoint position) {
    // A popup still open is closed first, so at most one is ever open.
    ToolTip::hide();
    auto* popup = new QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint);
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
    popup->move(position);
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
