// The event table's two columns with plain tick states, for the settings-file tests and their helper program.
#pragma once

#include "core/observable.h"
#include "support/examples.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tavrel::test {

// Both columns, with the named events ticked.
class EventTicks final {
public:
    explicit EventTicks(const std::set<std::string>& ticked = {}) {
        fill(left, left_event_names, ticked);
        fill(right, right_event_names, ticked);
    }
    EventColumn left;
    EventColumn right;

private:
    void fill(EventColumn& column, const std::vector<std::string>& names, const std::set<std::string>& ticked) {
        for (const std::string& name : names) {
            owned_.push_back(std::make_unique<ObservableBool>(ticked.count(name) > 0));
            column.push_back(EventRecord{name, nullptr, owned_.back().get()});
        }
    }
    std::vector<std::unique_ptr<ObservableBool>> owned_;
};

} // namespace tavrel::test
