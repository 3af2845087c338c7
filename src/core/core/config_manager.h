// The settings file "config.txt" in the working directory: reading, completing, creating and writing it, and
// loading the checked values that start-up applies from it. Includes the headers of the settings map, its
// writer, its values and the window geometry, so that users of the settings file need only this one.
#pragma once

#include "geometry.h"
#include "json_writer.h"
#include "line_output.h"
#include "observable.h"
#include "settings_map.h"
#include "settings_values.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace tavrel {

// Reports one activity-log line: the text, seconds added to its time stamp, and a colour name.
using ActivityFunction = std::function<void(const QString& text, double adjust_time, const QString& color)>;

// Where the settings file's messages go: the lines for a reader outside the program ("[INFO] Config saved: ...")
// and the activity-log lines.
struct ConfigReports {
    LineOutput& output;
    ActivityFunction add_event;
};

// Parses the bytes of a settings file. Throws ConfigError when they are larger than config_size_limit,
// empty, begin with a byte-order mark, are not valid UTF-8, are not JSON, nest deeper than
// config_depth_limit, or hold anything but an object at the top level.
SettingsMap parse_config_text(const QByteArray& bytes);

// The settings file's full path as messages name it: the working directory as the system reports it now (or,
// once the system cannot name it because it was deleted, as it last did), joined to the file name by the
// platform's separator.
QString config_path_for_messages();

class ConfigManager final {
public:
    ConfigManager() = delete;

    static inline const QString config_file = QStringLiteral("config.txt");

    // The default table (settings_map.h).
    static inline const SettingsMap& default_config = default_settings();

    // Runs on the completed map before it is written back; throwing stops the load with the file unchanged.
    using SettingsCheck = std::function<void(const SettingsMap& config)>;

    // Reads the settings file, creating it from the default table when it is missing, completes it, runs
    // `check`, writes it back and returns it. A created file is announced at once, on the line output as
    // "[INFO] Config created: '{path}'" and as an activity line (in black) without the "[INFO] "; a file that
    // was there is reported as "Config loaded: '{path}'" once it has been written back. Throws ConfigError
    // when the file cannot be read, created or written back, is not a settings file, or `check` throws; the
    // file then stays as it was.
    static SettingsMap load(const ConfigReports& reports, const SettingsCheck& check = {});

    // Writes the settings as the whole file (stored_settings_map), then writes "[INFO] Config saved: '{path}'" on
    // the line output and reports "Config saved: '{path}'" in black. When the file cannot be written it stays as
    // it was, and "Could not save the settings to {path}: {reason}" is reported in red instead.
    static void save(const ConfigReports& reports, const StoredSettings& settings);

    // The same with the seven values one by one, the tick states read from the two columns (left, then right)
    // and the geometry as text; a text that is not a geometry is not saved, and is reported as above.
    static void save(const ConfigReports& reports, const EventColumn& event_data_left,
                     const EventColumn& event_data_right, bool bool_soundalert, const QString& voice_selected,
                     bool bool_announce_start, bool bool_announce_pre, const QString& entry_announce_pre,
                     double volume_slider, const QString& window_size);

    // Writes the default table as the whole file. Throws ConfigError when it cannot be written.
    static void _create();

    // Appends each key of the default table that the map lacks, with its default, in the table's order.
    static SettingsMap& check_and_update_config(SettingsMap& config);
};

// Loads the settings file with every value checked for start-up (read_stored_settings) before the
// write-back, and returns the values to apply. Throws ConfigError as load does.
StoredSettings load_stored_settings(const ConfigReports& reports, const std::vector<std::string>& event_names);

} // namespace tavrel
