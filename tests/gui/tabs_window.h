// The tab tests' fixture: the main window with its tabs, activity log and the alert switches the refresh reads,
// under a fake clock at the worked example's reading, and the names of the Events tab's two columns.
#pragma once

#include "core/alerts.h"
#include "core/announcers.h"
#include "core/clock.h"
#include "core/event.h"
#include "core/global_vars.h"
#include "core/message_queue.h"
#include "core/schedule.h"
#include "gui/events_tab.h"
#include "gui/settings_widgets.h"
#include "gui/tooltip.h"
#include "gui/window.h"
#include "support/examples.h"
#include "support/shared_state.h"
#include "support/test_support.h"

#include <QCheckBox>
#include <QStringList>
#include <QTest>

#include <chrono>
#include <string>

namespace tavrel::test {

inline const QStringList left_names = as_strings(left_event_names);
inline const QStringList right_names = as_strings(right_event_names);

inline QStringList names_of(const EventColumn& column) {
    QStringList names;
    for (const EventRecord& record : column)
        names << QString::fromStdString(record.name);
    return names;
}

inline QStringList selected_names() {
    QStringList names;
    for (const std::string& name : EventsTZ::valid_events)
        names << QString::fromStdString(name);
    return names;
}

// The worked example (support/examples.h): server clock Wednesday 18:00:00, local zone UTC+1 without daylight
// saving.
inline const char* const example_schedule = worked_example_schedule;

// The window of one test: open() from init(), close() from cleanup(). A test class derives from it, so that its
// tests reach the window and these helpers by name.
struct TabsWindow {
    void open() {
        shared_ = std::make_unique<SharedStateGuard>();
        set_zone("Africa/Lagos");             // UTC+1 all year
        fake_now = utc(2024, 5, 1, 15, 0, 0); // Wednesday 18:00:00 on the server clock
        clock::set_source(&read_fake_now);
        Globals::server_time_delay = 0;
        EventsTZ::valid_events = {};
        EventsTZ::event_schedule_cache = parse_schedule(example_schedule);

        root_ = new RootWindow;
        tab_frames_ = create_tab_frames(root_);
        Globals::activity_log = create_activity_log(root_);
        settings_ =
            SettingsFrame{new ObservableBool(false, root_), new VoiceBox(root_),     new ObservableBool(true, root_),
                          new ObservableBool(true, root_),  new SecondsEntry(root_), new VolumeSlider(root_)};
        Globals::announcement_start_made = false;
        Globals::announcement_pre_made = false;
        Globals::previous_remaining_time = std::chrono::days{14};
    }

    void close() {
        // First: announcers read the tick states of the window about to be deleted.
        shared_.reset();
        delete root_;
        root_ = nullptr;
    }

    EventFrame build_events(const TooltipTexts& tooltips = {}) { return build_event_frame(tab_frames_, 0, tooltips); }
    EventRecord record(const EventFrame& frame, const QString& name) const {
        for (const EventColumn* column : {&frame.event_data_left, &frame.event_data_right})
            for (const EventRecord& row : *column)
                if (QString::fromStdString(row.name) == name)
                    return row;
        return {};
    }
    QCheckBox* check_box(const QString& name) const {
        return root_->findChild<QCheckBox*>(QStringLiteral("checkbutton ") + name);
    }
    void show_window() {
        root_->resize(700, 600);
        root_->show();
        QVERIFY(QTest::qWaitForWindowExposed(root_));
    }

    RootWindow* root_ = nullptr;
    TabFrames tab_frames_{};
    SettingsFrame settings_; // the alert switches the refresh reads; Sound Alerts off unless a test ticks it
    tavrel::test::LocalZone zone_restorer_; // puts the local zone back when the tests end
    std::unique_ptr<SharedStateGuard> shared_;
};

} // namespace tavrel::test
