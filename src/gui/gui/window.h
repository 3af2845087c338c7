// The main window, its tab bar and the activity log under the tabs.
#pragma once

#include "core/activity_log.h"

#include <QWidget>

#include <array>
#include <functional>

class QVBoxLayout;

namespace tavrel {

// The main window. Its parts are stacked top to bottom in the order they are created.
class RootWindow final : public QWidget {
    Q_OBJECT
public:
    RootWindow();
    QVBoxLayout* stack() const { return stack_; }
    // Puts the top-left corner of the window manager's frame (not of the window inside it) at `corner` when the
    // window is next shown; call before it is shown.
    void place_frame_at(const QPoint& corner);
    // Called for the window's close request (title-bar button or the system's close command).
    std::function<void()> close_handler;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QVBoxLayout* stack_;
};

// The three pages of the tab bar: Events, Settings, Schedule.
using TabFrames = std::array<QWidget*, 3>;

TabFrames create_tab_frames(RootWindow* root);

// Builds the activity log's text box, writes its banner and returns the log that feeds it.
ActivityLog* create_activity_log(RootWindow* root);

} // namespace tavrel
