// The window-shell tests' fixture: the main window with its tabs, activity log and footer over fake platform
// facilities, under a fake clock in UTC.
#pragma once

#include "core/clock.h"
#include "core/event.h"
#include "core/global_vars.h"
#include "gui/footer.h"
#include "gui/settings_frame.h"
#include "gui/tooltip.h"
#include "gui/window.h"
#include "support/fake_facilities.h"
#include "support/shared_state.h"
#include "support/test_support.h"

#include <QString>
#include <QStringList>
#include <QTextEdit>

namespace tavrel::test {

// The window of one test: open() from init(), close() from cleanup(). A test class derives from it, so that its
// tests reach the window and these helpers by name.
struct ShellWindow {
    void open() {
        shared_ = std::make_unique<SharedStateGuard>();
        set_zone("UTC");
        fake_now = utc(2024, 5, 1, 10, 0, 0);
        clock::set_source(&read_fake_now);
        Globals::server_time_delay = 0;

        root_ = new RootWindow;
        create_tab_frames(root_);
        Globals::activity_log = create_activity_log(root_);
        platform_.browser.opened.clear();
        str_server_time_ = create_footer(platform_.record(), root_, EventColumn{}, EventColumn{}, SettingsFrame{});
    }

    void close() {
        shared_.reset();
        delete root_;
        root_ = nullptr;
    }

    template <typename T> T* find(const char* name) { return root_->findChild<T*>(QString::fromLatin1(name)); }
    // The activity log's text box.
    QTextEdit* log_view() const { return root_->findChild<QTextEdit*>(QStringLiteral("activity_log")); }
    // The blocks of the activity log as plain lines.
    QStringList log_lines() const { return log_view()->toPlainText().split(QLatin1Char('\n')); }

    FakePlatform platform_;
    RootWindow* root_ = nullptr;
    ObservableText* str_server_time_ = nullptr;
    tavrel::test::LocalZone zone_restorer_; // puts the local zone back when the tests end
    std::unique_ptr<SharedStateGuard> shared_;
};

} // namespace tavrel::test
