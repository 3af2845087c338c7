// Pointer entry and exit sent straight to a widget, as the window system would deliver them.
#pragma once

#include <QCoreApplication>
#include <QEnterEvent>
#include <QWidget>

namespace tavrel::test {

inline void enter(QWidget* widget) {
    const QPointF inside(2, 2);
    QEnterEvent event(inside, inside, widget->mapToGlobal(inside));
    QCoreApplication::sendEvent(widget, &event);
}

inline void leave(QWidget* widget) {
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace tavrel::test
