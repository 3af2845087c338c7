// The settings as one record, read from the settings map with every value checked and written back to a map in
// the form a save gives the file.
#pragma once

#include "geometry.h"
#include "observable.h"
#include "settings_map.h"

#include <QString>

#include <string>
#include <utility>
#include <vector>

namespace tavrel {

// Every value of the settings file: what start-up applies from it, and what "Save Settings" writes to it.
struct StoredSettings {
    // Event names in display order with their tick states. Read: each name asked for, in the order asked
    // (unticked when absent).
    std::vector<std::pair<std::string, bool>> ticks;
    bool sound_alerts = false;
    // Shown in the voice list as it is; empty when none is chosen.
    QString voice_name;
    bool announce_start = false;
    bool announce_pre = false;
    // The seconds entry's text: empty or ASCII digits only (a stored value the entry refuses reads as empty).
    QString announce_pre_time;
    // The alert volume, limited to the slider's range of 0 to 100.
    double alert_volume = 50;
    WindowGeometry window_size;

    friend bool operator==(const StoredSettings&, const StoredSettings&) = default;
};

// Reads the values to apply from a settings map. Keys of the default table that the map lacks take their
// default. Throws ConfigError when a value cannot be applied: a flag (the three announcement flags and each
// named event) that is null, a fractional number, a list, an object or a text other than true/false/yes/no/
// on/off/1/0; an "Announce Pre Time" that is null; an "Alert Volume" that is null, a list, an object or a
// text that is not a decimal number; a "Window Size" that is not a geometry text.
StoredSettings read_stored_settings(const SettingsMap& config, const std::vector<std::string>& event_names);

// The map a save writes: "Sound Alerts", "Voice Name", "Announce Start", "Announce Pre", "Announce Pre Time" (a
// text), "Alert Volume" (a floating-point number), "Window Size" (a geometry text), then each tick state in the
// record's order; a name given twice keeps its first place and its last state.
SettingsMap stored_settings_map(const StoredSettings& settings);

// The event names of the two columns of the event table, left column first, each top to bottom.
std::vector<std::string> event_names(const EventColumn& event_data_left, const EventColumn& event_data_right);
// Each event of the two columns, in the same order, with its tick state now (unticked without a tick state).
std::vector<std::pair<std::string, bool>> tick_states(const EventColumn& event_data_left,
                                                      const EventColumn& event_data_right);

} // namespace tavrel
