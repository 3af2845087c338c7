// Fuzz target for reading "config.txt": arbitrary bytes through the reader, the completion, the checks that
// start-up applies and the writer. Whatever is read must be written as one ASCII line that reads back to
// the same settings and is written again byte for byte the same; the values start-up applies, saved, read back
// the same.
#include "core/config_manager.h"

#include "unit/config_test_events.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace tavrel;

namespace {

const std::vector<std::string>& all_event_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all = test::left_event_names;
        all.insert(all.end(), test::right_event_names.begin(), test::right_event_names.end());
        return all;
    }();
    return names;
}

void require(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    // Any text may be offered as a window geometry; what is read is written back to the same geometry.
    if (size <= 64) {
        if (const auto geometry = parse_geometry(std::string_view(bytes.constData(), size)))
            require(parse_geometry(format_geometry(*geometry).toStdString()) == geometry);
    }

    SettingsMap config;
    try {
        config = parse_config_text(bytes);
    } catch (const ConfigError&) {
        return 0;
    }
    ConfigManager::check_and_update_config(config);
    require(config.size() >= ConfigManager::default_config.size());
    try {
        const StoredSettings settings = read_stored_settings(config, all_event_names());
        require(settings.ticks.size() == all_event_names().size());
        require(settings.alert_volume >= 0 && settings.alert_volume <= 100);
        for (const QChar c : settings.announce_pre_time)
            require(c >= QLatin1Char('0') && c <= QLatin1Char('9'));
        // A save of what was read reads back the same.
        require(read_stored_settings(stored_settings_map(settings), all_event_names()) == settings);
    } catch (const ConfigError&) {
        // A value start-up cannot apply: load refuses the file before writing anything.
    }

    QByteArray text;
    try {
        text = config_text(config);
    } catch (const ConfigError&) {
        return 0; // the written form would exceed the size limit: load refuses the file
    }
    require(text.startsWith('{') && text.endsWith('}'));
    for (const char c : text)
        require(c >= 0x20 && c < 0x7F);

    const SettingsMap again = parse_config_text(text);
    require(again == config);
    require(config_text(again) == text);
    return 0;
}
