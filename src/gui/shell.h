// The window shell: the main window, tab bar, activity log, footer and the browser launcher.
#pragma once

#include "core/activity_log.h"
#include "core/observable.h"

#include <QString>
#include <QWidget>

#include <array>
#include <functional>

class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace tavrel {

// The main window. Its parts are stacked top to bottom in the order they are created.
class RootWindow final : public QWidget {
    Q_OBJECT
public:
    RootWindow();
    QVBoxLayout* stack() const { return stack_; }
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

struct SettingsFrame;

// Builds the footer and returns the server clock's text. The event table and the Settings tab's handles are
// what "Save Settings" writes.
ObservableText* create_footer(RootWindow* root, const EventColumn& event_data_left, const EventColumn& event_data_right,
                              const SettingsFrame& settings);

// One refresh of the server clock. The ticker runs it every second, after the Events refresh.
void update_footer(ObservableText* str_server_time);

// Opens the address in a new tab of the default browser and returns at once.
void open_webpage(const QString& page);

// A blue, underlined label in the font at 8 points with a hand pointer that opens the address in the browser
// when the left mouse button goes down on it.
QLabel* create_link_label(QWidget* parent, const QString& text, const QString& font_family, const QString& address);

// Shows the observable text in the label, now and on every write.
void bind_text(QLabel* label, ObservableText* text);

// Keeps the box and the tick state in step: every change of the box writes the state, every write of the
// state sets the box.
void bind_check_box(QCheckBox* box, ObservableBool* variable);

// Shows the text (computed at the moment of entry) with ToolTip::show while the pointer is over the widget.
void add_hover_text(QWidget* widget, std::function<QString()> text);

} // namespace tavrel
