// Benchmark of the Events tab's per-second computation on the sample schedule: one next-events search for a
// typical selection, its line, and the countdown texts of all 23 events, on the real system clock.
#include "core/clock.h"
#include "core/event.h"
#include "core/global_vars.h"
#include "support/examples.h"
#include "support/test_support.h"

#include <QtTest>

#include <array>
#include <optional>
#include <string>

namespace {

// The event table's names, left column then right column.
const std::vector<std::string> event_names = tavrel::test::all_event_names();

} // namespace

class BenchRefresh final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void refresh();
    void refresh_one_reading();

private:
    tavrel::test::LocalZone zone_restorer_; // puts the local zone back when the benchmark ends
};

void BenchRefresh::initTestCase() {
    // A local zone with daylight-saving rules, as on a typical user's computer.
    tavrel::test::set_zone("Europe/Berlin");

    const QString path = QFINDTESTDATA("../../samples/events.json");
    QVERIFY2(!path.isEmpty(), "samples/events.json not found");
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.errorString()));
    tavrel::EventsTZ::event_schedule_cache = tavrel::parse_schedule(file.readAll().toStdString());
    for (const std::string& name : event_names)
        QVERIFY2(tavrel::EventsTZ::event_schedule_cache->find(name), name.c_str());

    tavrel::clock::set_source(nullptr);
    tavrel::Globals::server_time_delay = 0; // as in the sample remote settings
    tavrel::EventsTZ::valid_events = {"Ghost Hunt", "BA Flag", "Capture the Flag", "Roc", "Medusa", "Fortress War"};
}

void BenchRefresh::cleanupTestCase() {
    tavrel::EventsTZ::valid_events = {};
    tavrel::EventsTZ::event_schedule_cache.reset();
    tavrel::Globals::server_time_delay = 0;
}

void BenchRefresh::refresh() {
    std::string line;
    std::array<std::optional<std::string>, 23> countdowns;
    QBENCHMARK {
        line = tavrel::next_events_line(tavrel::EventsTZ::get_next_events());
        for (std::size_t i = 0; i < event_names.size(); ++i)
            countdowns[i] = tavrel::EventsTZ::get_next_event_by_name(event_names[i]);
    }
    // The sample schedule lists every event, so every row has a countdown and the line names an event.
    QVERIFY(line.rfind("Next Event: ", 0) == 0);
    for (std::size_t i = 0; i < countdowns.size(); ++i)
        QVERIFY2(countdowns[i].has_value(), event_names[i].c_str());
}

// The refresh as the Events tab runs it: one clock reading, then the pure searches.
void BenchRefresh::refresh_one_reading() {
    std::string line;
    std::array<std::optional<std::string>, 23> countdowns;
    const tavrel::Schedule& schedule = tavrel::EventsTZ::schedule();
    QBENCHMARK {
        const tavrel::Instant reading = tavrel::clock::now();
        const tavrel::Duration delay = tavrel::EventsTZ::delay();
        line = tavrel::next_events_line(
            tavrel::find_next_events(schedule, tavrel::EventsTZ::valid_events, reading, delay));
        for (std::size_t i = 0; i < event_names.size(); ++i)
            countdowns[i] = tavrel::countdown_text(schedule, event_names[i], reading, delay, tavrel::local_zone());
    }
    QVERIFY(line.rfind("Next Event: ", 0) == 0);
    for (std::size_t i = 0; i < countdowns.size(); ++i)
        QVERIFY2(countdowns[i].has_value(), event_names[i].c_str());
}

QTEST_GUILESS_MAIN(BenchRefresh)
#include "bench_refresh.moc"
