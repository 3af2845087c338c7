// The settings file "config.txt": reading, completing, creating and writing it, and loading the values that
// start-up applies from it.
#include "config_manager.h"

#include "utf8.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <mutex>
#include <optional>

namespace tavrel {

namespace {

const QString black = QStringLiteral("black");
const QString red = QStringLiteral("red");

// The message on the line output, after "[INFO] ", and in the activity log.
void announce(const ConfigReports& reports, const QString& message) {
    reports.output.write_line(QStringLiteral("[INFO] ") + message);
    reports.add_event(message, 0, black);
}

void report_save_failure(const ConfigReports& reports, const std::string& reason) {
    reports.add_event(QStringLiteral("Could not save the settings to ") + config_path_for_messages() +
                          QStringLiteral(": ") + QString::fromStdString(reason),
                      0, red);
}

QString quoted_path() { return QLatin1Char('\'') + config_path_for_messages() + QLatin1Char('\''); }

QByteArray read_config_file() {
    const QFileInfo info(ConfigManager::config_file);
    if (!info.isFile())
        throw ConfigError("config.txt is not a regular file");
    QFile file(ConfigManager::config_file);
    if (!file.open(QIODevice::ReadOnly))
        throw ConfigError("config.txt cannot be read: " + file.errorString().toStdString());
    QByteArray bytes = file.read(config_size_limit + 1);
    if (file.error() != QFileDevice::NoError)
        throw ConfigError("config.txt cannot be read: " + file.errorString().toStdString());
    return bytes;
}

// The working folder can no longer be named: it was deleted while the program ran.
bool folder_gone() { return QDir::currentPath().isEmpty(); }

// Writes all of `text`. A write the disk filled up during stops part-way without a reason; the one for the rest
// then fails from its first byte, with the system's reason ("No space left on device").
bool write_all(QSaveFile& file, const QByteArray& text) {
    qint64 done = 0;
    while (done < text.size()) {
        const qint64 written = file.write(text.constData() + done, text.size() - done);
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

// Writes the whole file through a temporary file in the same folder that then replaces it, so a failed
// or interrupted write leaves the old file as it was. Unbuffered: a buffered QSaveFile flushes inside
// commit() and still replaces the old file when that flush fails (a full disk leaves a cut-off file).
// Nothing is written where the working folder cannot be named. Returns why the file could not be written, or
// nothing.
std::optional<std::string> write_config_file(const QByteArray& text) {
    static const std::string gone = "the folder no longer exists";
    if (folder_gone())
        return gone;
    QSaveFile file(ConfigManager::config_file);
    const auto reason = [&file] {
        if (folder_gone())
            return gone;
        const QString why = file.errorString();
        return file.error() == QFileDevice::NoError || why.isEmpty() ? std::string("the system gave no reason")
                                                                     : why.toStdString();
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return reason();
    if (!write_all(file, text)) {
        const std::string why = reason();
        file.cancelWriting();
        return why;
    }
    if (!file.commit())
        return reason();
    return std::nullopt;
}

void write_or_throw(const QByteArray& text) {
    if (const auto reason = write_config_file(text))
        throw ConfigError("config.txt cannot be written: " + *reason);
}

} // namespace

SettingsMap parse_config_text(const QByteArray& bytes) {
    if (bytes.size() > config_size_limit)
        throw ConfigError("config.txt is larger than " + std::to_string(config_size_limit / 1024) + " KiB");
    if (bytes.isEmpty())
        throw ConfigError("config.txt is empty");
    if (bytes.startsWith("\xEF\xBB\xBF"))
        throw ConfigError("config.txt begins with a byte-order mark");
    if (const auto offset = first_invalid_utf8(bytes))
        throw ConfigError("config.txt is not valid UTF-8 (byte " + std::to_string(*offset) + ")");

    // The JSON reader takes a NUL byte for the end of its input; JSON allows none outside escapes.
    if (bytes.contains('\0'))
        throw ConfigError("config.txt is not valid JSON: it holds a NUL byte");

    const SettingsMap::parser_callback_t limit_depth = [](int depth, SettingsMap::parse_event_t event,
                                                          SettingsMap&) {
        // `depth` counts the lists and objects already open around this one.
        if ((event == SettingsMap::parse_event_t::object_start || event == SettingsMap::parse_event_t::array_start) &&
            depth >= config_depth_limit)
            throw ConfigError("config.txt nests lists and objects deeper than " +
                              std::to_string(config_depth_limit) + " levels");
        return true;
    };
    SettingsMap config;
    try {
        config = SettingsMap::parse(bytes.cbegin(), bytes.cend(), limit_depth);
    } catch (const SettingsMap::exception& error) {
        throw ConfigError("config.txt is not valid JSON: " + shortened(error.what()));
    }
    if (!config.is_object())
        throw ConfigError("config.txt does not hold an object but " + kind_of(config));
    return config;
}

QString config_path_for_messages() {
    // The folder as last named: a folder deleted while the program runs can no longer be named.
    static std::mutex mutex;
    static QString last_named;
    QString directory = QDir::currentPath();
    {
        const std::lock_guard lock(mutex);
        if (directory.isEmpty())
            directory = last_named;
        else
            last_named = directory;
    }
    directory = QDir::toNativeSeparators(directory);
    if (!directory.endsWith(QDir::separator()))
        directory += QDir::separator();
    return directory + ConfigManager::config_file;
}

SettingsMap ConfigManager::load(const ConfigReports& reports, const SettingsCheck& check) {
    // Named at once, so that the folder is known by name from the start.
    const QString path = quoted_path();
    const bool existed = QFileInfo::exists(config_file);
    if (!existed) {
        _create();
        announce(reports, QStringLiteral("Config created: ") + path);
    }
    SettingsMap config = parse_config_text(read_config_file());
    check_and_update_config(config);
    if (check)
        check(config);
    write_or_throw(config_text(config));
    if (existed)
        reports.add_event(QStringLiteral("Config loaded: ") + path, 0, black);
    return config;
}

void ConfigManager::save(const ConfigReports& reports, const StoredSettings& settings) {
    std::optional<std::string> failure;
    try {
        failure = write_config_file(config_text(stored_settings_map(settings)));
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (failure) {
        report_save_failure(reports, *failure);
        return;
    }
    announce(reports, QStringLiteral("Config saved: ") + quoted_path());
}

void ConfigManager::save(const ConfigReports& reports, const EventColumn& event_data_left,
                         const EventColumn& event_data_right, bool bool_soundalert, const QString& voice_selected,
                         bool bool_announce_start, bool bool_announce_pre, const QString& entry_announce_pre,
                         double volume_slider, const QString& window_size) {
    const std::string geometry_text = window_size.toStdString();
    const auto geometry = parse_geometry(geometry_text);
    if (!geometry) {
        report_save_failure(reports, "the window geometry \"" + shortened(geometry_text) +
                                         "\" cannot be written to the settings file");
        return;
    }
    StoredSettings settings;
    settings.ticks = tick_states(event_data_left, event_data_right);
    settings.sound_alerts = bool_soundalert;
    settings.voice_name = voice_selected;
    settings.announce_start = bool_announce_start;
    settings.announce_pre = bool_announce_pre;
    settings.announce_pre_time = entry_announce_pre;
    settings.alert_volume = volume_slider;
    settings.window_size = *geometry;
    save(reports, settings);
}

void ConfigManager::_create() { write_or_throw(config_text(default_settings())); }

SettingsMap& ConfigManager::check_and_update_config(SettingsMap& config) {
    for (const auto& [key, value] : default_settings().items())
        if (!config.contains(key))
            config[key] = value;
    return config;
}

StoredSettings load_stored_settings(const ConfigReports& reports, const std::vector<std::string>& event_names) {
    StoredSettings settings;
    ConfigManager::load(reports,
                        [&](const SettingsMap& config) { settings = read_stored_settings(config, event_names); });
    return settings;
}

} // namespace tavrel
