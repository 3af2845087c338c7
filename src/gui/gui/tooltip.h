// ToolTip: the one hover popup shared by every widget with a hover text.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace tavrel {

class ToolTip final {
public:
    ToolTip() = delete;

    // The popup currently open, or nothing.
    static inline QPointer<QWidget> tooltip;

    // Opens the popup 25 pixels right of and below the widget's top-left corner on the screen. A popup that would
    // lie over the pointer opens just below it instead; popups take no input.
    static void show(QWidget* widget, const QString& text);
    // Opens the popup 15 pixels right of and 10 pixels below the pointer; the widget only owns it.
    static void show_event_tooltip(QWidget* widget, const QString& text);
    // Closes the open popup, if any.
    static void hide();
};

} // namespace tavrel
