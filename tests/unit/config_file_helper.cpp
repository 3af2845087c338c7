// Helper program for the settings-file tests: loads or saves "config.txt" in its working directory.
//   load       load and check the file as start-up does; exit status 2 when that fails
//   save-a     save one fixed set of values
//   save-b     save another fixed set, with a long voice name so the file is about 18 KB
//   save-loop  save the two sets in turn until killed; writes "ready" to standard error after the first save
//   line       write one line through the program's standard output, then wait until standard input ends
// Activity lines go to standard error as "{colour}: {text}", the "[INFO] ..." lines to standard output, as the
// program writes them.
#include "core/config_manager.h"
#include "platform/standard_output.h"
#include "unit/config_test_events.h"

#include <cstdio>
#include <cstring>

using namespace tavrel;

namespace {

void print_activity(const QString& text, double, const QString& color) {
    std::fprintf(stderr, "%s: %s\n", color.toUtf8().constData(), text.toUtf8().constData());
    std::fflush(stderr);
}

void ignore_activity(const QString&, double, const QString&) {}

StandardOutput standard_output;

void save_a(const ActivityFunction& add_event) {
    const test::EventTicks ticks({"Ghost Hunt", "Roc"});
    ConfigManager::save({standard_output, add_event}, ticks.left, ticks.right, true, QStringLiteral("Voice A"), true,
                        false, QStringLiteral("120"), 33.333333333333336, QStringLiteral("800x600+-10+20"));
}

void save_b(const ActivityFunction& add_event) {
    std::set<std::string> all(test::left_event_names.begin(), test::left_event_names.end());
    all.insert(test::right_event_names.begin(), test::right_event_names.end());
    const test::EventTicks ticks(all);
    ConfigManager::save({standard_output, add_event}, ticks.left, ticks.right, false, QString(3000, QChar(0xE9)), false,
                        true, QString(), 100.0, QStringLiteral("500x500+0+0"));
}

} // namespace

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "load") == 0) {
        const std::vector<std::string> names = test::all_event_names();
        try {
            load_stored_settings({standard_output, print_activity}, names);
        } catch (const ConfigError& error) {
            std::fprintf(stderr, "failed: %s\n", error.what());
            return 2;
        }
        return 0;
    }
    if (std::strcmp(mode, "save-a") == 0) {
        save_a(print_activity);
        return 0;
    }
    if (std::strcmp(mode, "save-b") == 0) {
        save_b(print_activity);
        return 0;
    }
    if (std::strcmp(mode, "save-loop") == 0) {
        save_a(ignore_activity);
        std::fputs("ready\n", stderr);
        std::fflush(stderr);
        for (;;) {
            save_b(ignore_activity);
            save_a(ignore_activity);
        }
    }
    if (std::strcmp(mode, "line") == 0) {
        standard_output.write_line(QStringLiteral("Minimized Game_Client1 window"));
        while (std::fgetc(stdin) != EOF) {
        }
        return 0;
    }
    std::fprintf(stderr, "usage: %s load|save-a|save-b|save-loop|line\n", argv[0]);
    return 64;
}
