// The activity log: stamping entries and handing them to the views.
#include "activity_log.h"

#include "global_vars.h"

#include <stdexcept>

namespace tavrel {

// Builds one log entry from a local-time stamp and the caller's text, then emits it as a signal;
// the free function reaches the log through Globals.
QString ActivityLog::stamp(Instant at) {
    return QLatin1Char('[') + QString::fromStdString(in_local_zone(at).hms()) + QStringLiteral("] ");
}

void ActivityLog::add(const QString& text, double adjust_time, const QString& color) {
    // The adjustment shifts only the printed stamp; the line is emitted at once.
    emit line_added(stamp(clock::now() + seconds_to_duration(adjust_time)) + text, color);
}

void add_activity(const QString& text, double adjust_time, const QString& color) {
    if (!Globals::activity_log)
        throw std::logic_error("the activity log has not been built");
    Globals::activity_log->add(text, adjust_time, color);
}

} // namespace tavrel
