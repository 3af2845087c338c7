// ToolTip: the one hover popup shared by every widget with a hover text.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <optional>

namespace tavrel {

class ToolTip final {
public:
    ToolTip() = delete;

    // The popup currently open, or nothing.
    static inline QPointer<QWidget> tooltip;

    // Opens the popup 25 pixels right of and below the widget's top-left corner on the screen. A popup never opens
    // over the pointer (see popup_place) and takes no input.
    static void show(QWidget* widget, const QString& text);
    // Opens the popup 15 pixels right of and 10 pixels below the pointer; the widget only owns it.
    static void show_event_tooltip(QWidget* widget, const QString& text);
    // Closes the open popup, if any.
    static void hide();
};

// Where a popup of `size` opens when asked for `asked`, for a widget at `widget` with the pointer at `pointer`, all
// in screen coordinates as the toolkit gives them. One that would lie over the pointer opens just below it instead.
// `window` is given where the desktop keeps window places from the program (Wayland): that desktop moves a popup
// that would leave the screen, also onto the pointer, so the popup is kept inside the program's window, `window`,
// at the place asked, else above the widget, else below the pointer; where none fits, as without `window`.
QPoint popup_place(QPoint asked, QSize size, QRect widget, QPoint pointer, std::optional<QRect> window);

} // namespace tavrel
