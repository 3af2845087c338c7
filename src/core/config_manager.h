// The settings file "config.txt" in the working directory: reading, completing, creating and writing it, and
// the checked values that start-up applies from it.
#pragma once

#include "observable.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrel {

// The in-memory form of the settings file: a JSON object whose members keep their order.
using SettingsMap = nlohmann::ordered_json;

// Reports one activity-log line: the text, seconds added to its time stamp, and a colour name.
using ActivityFunction = std::function<void(const QString& text, double adjust_time, const QString& color)>;

// The settings file cannot be read, is not a settings file, holds a value that cannot be applied, or cannot
// be written.
class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Largest settings file read or written, in bytes (a real one is under 1 KB).
inline constexpr qsizetype config_size_limit = 64 * 1024;
// Deepest nesting of lists and objects read; the top-level object counts as 1.
inline constexpr int config_depth_limit = 32;

// The main window's size and, when given, its position on the screen.
struct WindowGeometry {
    int width = 0;
    int height = 0;
    bool has_position = false;
    int x = 0;
    int y = 0;

    friend bool operator==(const WindowGeometry&, const WindowGeometry&) = default;
};

// Reads "{width}x{height}" or "{width}x{height}+{x}+{y}", where x and y may be negative ("+-10"). Sizes are
// 1 to 16777215 pixels, positions -16777215 to 16777215. Nothing else is a geometry.
std::optional<WindowGeometry> parse_geometry(std::string_view text);
// The text parse_geometry reads back: "500x500", "800x600+120+80", "800x600+-10+-20".
QString format_geometry(const WindowGeometry& geometry);

// What start-up applies from the settings map, each value checked.
struct StoredSettings {
    // Each event name asked for, in the order asked, with its stored tick state (unticked when absent).
    std::vector<std::pair<std::string, bool>> ticks;
    bool sound_alerts = false;
    // Shown in the voice list as it is; empty when none is chosen.
    QString voice_name;
    bool announce_start = false;
    bool announce_pre = false;
    // The seconds entry's text: empty or ASCII digits only (a stored value the entry refuses leaves it empty).
    QString announce_pre_time;
    // The alert volume, limited to the slider's range of 0 to 100.
    double alert_volume = 50;
    WindowGeometry window_size;
};

// Reads the values to apply from a settings map. Keys of the default table that the map lacks take their
// default. Throws ConfigError when a value cannot be applied: a flag (the three announcement flags and each
// named event) that is null, a fractional number, a list, an object or a text other than true/false/yes/no/
// on/off/1/0; an "Announce Pre Time" that is null; an "Alert Volume" that is null, a list, an object or a
// text that is not a decimal number; a "Window Size" that is not a geometry text.
StoredSettings read_stored_settings(const SettingsMap& config, const std::vector<std::string>& event_names);

// The event names of the two columns of the event table, left column first, each top to bottom.
std::vector<std::string> event_names(const EventColumn& event_data_left, const EventColumn& event_data_right);

// Parses the bytes of a settings file. Throws ConfigError when they are larger than config_size_limit,
// empty, begin with a byte-order mark, are not valid UTF-8, are not JSON, nest deeper than
// config_depth_limit, or hold anything but an object at the top level.
SettingsMap parse_config_text(const QByteArray& bytes);

// The file's text for a settings map: one line, ", " and ": " separators, ASCII only with \u escapes,
// floating-point numbers in their shortest form with a decimal point. Throws ConfigError for a number that
// is not finite and when the text would be larger than config_size_limit.
QByteArray config_text(const SettingsMap& config);

// The settings file's full path as messages name it: the working directory as the system reports it now,
// joined to the file name by the platform's separator.
QString config_path_for_messages();

class ConfigManager final {
public:
    ConfigManager() = delete;

    static inline const QString config_file = QStringLiteral("config.txt");

    // The default table: 28 keys in this order.
    static inline const SettingsMap default_config = {
        {"Tavrels Clash", false},     {"Unique Clash", false},    {"Styria Clash", false},
        {"Carnage Arena", false},     {"Ghost Hunt", false},      {"BA Random", false},
        {"BA Party", false},          {"BA Guild", false},        {"BA Flag", false},
        {"BA Job", false},            {"Special Trade", false},   {"Fence Trade", false},
        {"Capture the Flag", false},  {"SA Solo", false},         {"SA Party", false},
        {"Anubis & Isis", false},     {"Selket & Neith", false},  {"Haroeris & Seth", false},
        {"Fortress War", false},      {"Daily Reset", false},     {"Clash of the Gods", false},
        {"Sound Alerts", false},      {"Voice Name", ""},         {"Announce Start", false},
        {"Announce Pre", false},      {"Announce Pre Time", 60},  {"Alert Volume", 50},
        {"Window Size", "500x500"},
    };

    // Runs on the completed map before it is written back; throwing stops the load with the file unchanged.
    using SettingsCheck = std::function<void(const SettingsMap& config)>;

    // Reads the settings file, creating it from the default table when it is missing, completes it, runs
    // `check`, writes it back and returns it. A created file is announced at once, on standard output as
    // "[INFO] Config created: '{path}'" and through add_event (in black) without the "[INFO] "; a file that
    // was there is reported as "Config loaded: '{path}'" once it has been written back. Throws ConfigError
    // when the file cannot be read, created or written back, is not a settings file, or `check` throws; the
    // file then stays as it was.
    static SettingsMap load(const ActivityFunction& add_event, const SettingsCheck& check = {});

    // Writes the seven values and then each event's tick state (left column, then right) as the whole file,
    // then prints "[INFO] Config saved: '{path}'" and reports "Config saved: '{path}'" in black. When the file
    // cannot be written it stays as it was, and "Could not save the settings to {path}: {reason}" is reported
    // in red instead.
    static void save(const ActivityFunction& add_event, const EventColumn& event_data_left,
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
StoredSettings load_stored_settings(const ActivityFunction& add_event, const std::vector<std::string>& event_names);

} // namespace tavrel
