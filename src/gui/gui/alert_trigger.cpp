// The alert trigger on the interface thread.
#include "alert_trigger.h"

#include "core/activity_log.h"
#include "core/alerts.h"
#include "core/announcers.h"
#include "core/global_vars.h"
#include "gui/settings_widgets.h"

namespace tavrel {

void run_alert_trigger(const std::optional<NextEvents>& next, const EventColumn& event_data_left,
                       const EventColumn& event_data_right, const SettingsFrame& settings) {
    const AlertSwitches switches{settings.bool_soundalert->get(), settings.bool_announce_start->get(),
                                 settings.bool_announce_pre->get(), settings.entry_announce_pre->text().toStdString()};
    const AlertFlags flags{Globals::announcement_start_made, Globals::announcement_pre_made,
                           Globals::previous_remaining_time};
    const AlertDecision decision = decide_alerts(flags, next ? std::optional(next->first_names) : std::nullopt,
                                                 next ? next->first_remaining : Duration{}, switches);
    Globals::announcement_start_made = decision.flags.start_made;
    Globals::announcement_pre_made = decision.flags.pre_made;
    Globals::previous_remaining_time = decision.flags.previous_remaining_time;

    for (const Alert& alert : decision.alerts) {
        // The start alert's announcer starts before its line, the pre alert's after it. The announcer's texts
        // carry the line, which stands for the alert wherever speech cannot say it.
        if (alert.start_mode)
            announcers.start(next->first_names, event_data_left, event_data_right, alert.pre_announce_time, true,
                            alert.line);
        add_activity(QString::fromStdString(alert.line), alert.adjust_time);
        if (!alert.start_mode)
            announcers.start(next->first_names, event_data_left, event_data_right, alert.pre_announce_time, false,
                            alert.line);
    }
}

} // namespace tavrel
