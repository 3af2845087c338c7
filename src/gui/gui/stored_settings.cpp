// Applying the settings file to the window at start-up, and "Save Settings".
#include "stored_settings.h"

#include "core/activity_log.h"
#include "core/config_manager.h"
#include "core/global_vars.h"
#include "gui/events_tab.h"
#include "gui/settings_widgets.h"

namespace tavrel {

namespace {

void report(const QString& text, double adjust_time, const QString& color) { add_activity(text, adjust_time, color); }

} // namespace

void set_settings(LineOutput& output, const EventColumn& event_data_left, const EventColumn& event_data_right,
                  const SettingsFrame& settings, RootWindow* root) {
    const StoredSettings stored =
        load_stored_settings({output, report}, event_names(event_data_left, event_data_right));

    settings.bool_soundalert->set(stored.sound_alerts);
    settings.voice_selected->set_text(stored.voice_name);
    settings.bool_announce_start->set(stored.announce_start);
    settings.bool_announce_pre->set(stored.announce_pre);
    // The entry is empty here; a text it refuses leaves it empty.
    settings.entry_announce_pre->write(stored.announce_pre_time);
    settings.volume_slider->set_value(stored.alert_volume);
    Globals::volume.store(settings.volume_slider->value());

    // Where the stored size is smaller than the window's contents ask for, the window opens at their size, as it did
    // when they set its minimum size; the user may make it smaller since they scroll, and a tiling desktop gives it
    // the size of its tile whatever this is.
    root->resize(QSize(stored.window_size.width, stored.window_size.height).expandedTo(root->sizeHint()));
    // The stored place is that of the frame's top-left corner, as "Save Settings" writes it (the window's x and y).
    if (stored.window_size.has_position)
        root->place_frame_at({stored.window_size.x, stored.window_size.y});

    // Each tick is set before its observer is attached, so the selection is built once, in display order.
    std::size_t i = 0;
    for (const EventColumn* column : {&event_data_left, &event_data_right})
        for (const EventRecord& record : *column)
            record.variable->set(stored.ticks.at(i++).second);
    connect_selection(event_data_left, event_data_right);
}

WindowGeometry window_geometry(const QWidget* root) {
    return {root->width(), root->height(), true, root->x(), root->y()};
}

void save_settings(LineOutput& output, const EventColumn& event_data_left, const EventColumn& event_data_right,
                   const SettingsFrame& settings, const RootWindow* root) {
    StoredSettings shown;
    shown.ticks = tick_states(event_data_left, event_data_right);
    shown.sound_alerts = settings.bool_soundalert->get();
    shown.voice_name = settings.voice_selected->text();
    shown.announce_start = settings.bool_announce_start->get();
    shown.announce_pre = settings.bool_announce_pre->get();
    shown.announce_pre_time = settings.entry_announce_pre->text();
    shown.alert_volume = settings.volume_slider->value();
    shown.window_size = window_geometry(root);
    ConfigManager::save({output, report}, shown);
}

} // namespace tavrel
