// The program's process-wide state, saved when a guard is made and put back when it goes: a test that fails half
// way (QtTest returns from the test function at the first failed check) leaves nothing of its own behind for the
// next test. Every fixture that touches such state holds one for the length of a test.
#pragma once

#include "core/activity_log.h"
#include "core/announcers.h"
#include "core/clock.h"
#include "core/event.h"
#include "core/global_vars.h"
#include "core/message_queue.h"

#include <QDir>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#if __has_include("gui/tooltip.h")
#include "gui/tooltip.h"
#define TAVREL_TEST_HAS_TOOLTIP 1
#endif

namespace tavrel::test {

class SharedStateGuard final {
public:
    SharedStateGuard()
        : source_(clock::source()), activity_log_(Globals::activity_log),
          start_made_(Globals::announcement_start_made), pre_made_(Globals::announcement_pre_made),
          previous_remaining_time_(Globals::previous_remaining_time), volume_(Globals::volume.load()),
          server_time_delay_(Globals::server_time_delay), valid_events_(EventsTZ::valid_events),
          schedule_(EventsTZ::event_schedule_cache), working_folder_(QDir::currentPath()) {
        drain();
    }

    ~SharedStateGuard() {
        // Announcers still posting finish first: they read tick states the test is about to destroy.
        if (!announcers.wait(std::chrono::seconds{60}))
            qFatal("an announcer did not end within a minute");
        drain();
#ifdef TAVREL_TEST_HAS_TOOLTIP
        ToolTip::hide();
#endif
        clock::set_source(source_);
        Globals::activity_log = activity_log_;
        Globals::announcement_start_made = start_made_;
        Globals::announcement_pre_made = pre_made_;
        Globals::previous_remaining_time = previous_remaining_time_;
        Globals::volume = volume_;
        Globals::server_time_delay = server_time_delay_;
        EventsTZ::valid_events = valid_events_;
        EventsTZ::event_schedule_cache = schedule_;
        QDir::setCurrent(working_folder_);
    }

    SharedStateGuard(const SharedStateGuard&) = delete;
    SharedStateGuard& operator=(const SharedStateGuard&) = delete;

private:
    // Texts waiting to be spoken belong to the test that posted them.
    static void drain() {
        while (message_queue.take_for(std::chrono::milliseconds{0})) {
        }
    }

    clock::Source source_;
    ActivityLog* activity_log_;
    bool start_made_;
    bool pre_made_;
    Duration previous_remaining_time_;
    double volume_;
    double server_time_delay_;
    std::vector<std::string> valid_events_;
    std::shared_ptr<const Schedule> schedule_;
    QString working_folder_;
};

} // namespace tavrel::test
