// Globals: the program's identity constants and the state several parts of it share.
#pragma once

#include "build_config.h"
#include "clock.h"

#include <QString>

#include <atomic>
#include <chrono>

namespace tavrel {

class ActivityLog;

class Globals final {
public:
    Globals() = delete;

    static inline const QString application_name = QStringLiteral("Tavrel Events");
    // Set by the project's version in the build.
    static inline const QString application_version = QString::fromLatin1(build_config::application_version);
    // Window icon, relative to the resource directory.
    static inline const QString application_icon = QStringLiteral("images/clock.ico");
    // The activity log; set once the log is built.
    static inline ActivityLog* activity_log = nullptr;
    // Announcement flags, read and written only by the alert trigger.
    static inline bool announcement_start_made = false;
    static inline bool announcement_pre_made = false;
    static inline Duration previous_remaining_time = std::chrono::days{14};
    // Alert volume on the slider's scale of 0 to 100; read once by the speech worker.
    static inline std::atomic<double> volume{0.5};
    static inline const QString website = QStringLiteral("https://tavrel-events.example.net/");
    static inline const QString kofi_page = QStringLiteral("https://ko-fi.com/pelmor");
    // How far the two clocks are pulled back, in seconds; set once at start-up.
    static inline double server_time_delay = 0;
};

} // namespace tavrel
