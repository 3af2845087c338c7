// The search tests' fixture: the dates they use, a scenario (local zone, delay, clock reading, schedule and
// selection) and the example schedule.
#pragma once

#include "core/clock.h"
#include "core/event.h"
#include "core/schedule.h"
#include "support/examples.h"
#include "support/test_support.h"

#include <QByteArray>
#include <QStringList>
#include <QTest>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrel::test::search {

using namespace std::chrono;
using namespace Qt::StringLiterals;

// Fixture dates, checked so that a mistyped date cannot pass silently.
inline constexpr sys_days monday{2024y / June / 17d};
inline constexpr sys_days wednesday{2024y / June / 19d};
inline constexpr sys_days thursday{2024y / June / 20d};
inline constexpr sys_days saturday{2024y / October / 26d};
inline constexpr sys_days sunday{2024y / June / 23d};
inline constexpr sys_days spring_forward{2024y / March / 31d}; // Europe: 02:00 CET becomes 03:00 CEST at 01:00 UTC
inline constexpr sys_days fall_back{2024y / October / 27d};    // Europe: 03:00 CEST becomes 02:00 CET at 01:00 UTC
static_assert(weekday{monday} == Monday && weekday{wednesday} == Wednesday && weekday{thursday} == Thursday);
static_assert(weekday{saturday} == Saturday && weekday{sunday} == Sunday);
static_assert(weekday{spring_forward} == Sunday && weekday{fall_back} == Sunday);

// Local zone, delay, clock reading, schedule and selection for one case; the zone is put back at the end.
class Scenario final {
public:
    Scenario(const QByteArray& document, const QByteArray& zone, double delay, tavrel::Instant now,
             const QStringList& selection)
        : zone_(zone), schedule(tavrel::parse_schedule(document.toStdString())), reading(now),
          delay(tavrel::seconds_to_duration(delay)) {
        for (const QString& name : selection)
            this->selection.push_back(name.toStdString());
    }

    std::optional<tavrel::NextEvents> next() const {
        return tavrel::find_next_events(*schedule, selection, reading, delay);
    }
    std::optional<std::string> countdown(const std::string& name) const {
        return tavrel::countdown_text(*schedule, name, reading, delay, tavrel::local_zone());
    }

private:
    tavrel::test::LocalZone zone_;

public:
    std::shared_ptr<const tavrel::Schedule> schedule;
    std::vector<std::string> selection;
    tavrel::Instant reading;
    tavrel::Duration delay;
};

// The worked example's schedule (support/examples.h).
inline const QByteArray example(tavrel::test::worked_example_schedule);

// For initTestCase: the zone database must know the zones the cases use, or every local time would silently be
// UTC.
inline void require_zone_database() {
    const Scenario berlin("{}", "Europe/Berlin", 0, tavrel::Instant{}, {});
    QCOMPARE(tavrel::test::local_offset(sys_days{2024y / January / 15d}), 3600L);
    QCOMPARE(tavrel::test::local_offset(sys_days{2024y / July / 15d}), 7200L);
}

} // namespace tavrel::test::search
