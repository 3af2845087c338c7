// User input sent straight to a widget: pointer entry and exit, as the window system would deliver them, and
// typing.
#pragma once

#include <QCoreApplication>
#include <QEnterEvent>
#include <QTest>
#include <QTextCursor>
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

// Types text, a line break and deletions at both ends of a text box; the caller compares its text before and after.
template <typename TextBox> void type_into(TextBox* box) {
    box->moveCursor(QTextCursor::End);
    QTest::keyClicks(box, QStringLiteral("typed"));
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClick(box, Qt::Key_Backspace);
    box->moveCursor(QTextCursor::Start);
    QTest::keyClick(box, Qt::Key_Delete);
}

} // namespace tavrel::test
