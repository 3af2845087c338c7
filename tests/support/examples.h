// What many tests share: the 23 events of the Events tab in their two columns, and the worked example's schedule.
#pragma once

#include <QStringList>

#include <string>
#include <vector>

namespace tavrel::test {

inline const std::vector<std::string> left_event_names{
    "Tavrels Clash", "Unique Clash", "Carnage Arena", "Ghost Hunt", "BA Random", "BA Party",
    "BA Flag",       "BA Job",       "BA Guild",      "SA Solo",    "SA Party",  "Clash of the Gods"};
inline const std::vector<std::string> right_event_names{
    "Special Trade",  "Fence Trade", "Capture the Flag", "Styria Clash", "Anubis & Isis", "Selket & Neith",
    "Haroeris & Seth", "Roc",        "Medusa",           "Fortress War", "Daily Reset"};

inline QStringList as_strings(const std::vector<std::string>& names) {
    QStringList list;
    for (const std::string& name : names)
        list << QString::fromStdString(name);
    return list;
}

// The left column, then the right.
inline std::vector<std::string> all_event_names() {
    std::vector<std::string> names = left_event_names;
    names.insert(names.end(), right_event_names.begin(), right_event_names.end());
    return names;
}

// The worked example's schedule, read at Wednesday 18:00:00 on the server clock with the local zone UTC+1 all year:
// Fortress War passed at 17:00, Roc at 19:00 (listed after 22:00), Medusa at 20:00 and Friday 21:00, Ghost Hunt at
// 21:00; Styria Clash only on Thursday at 19:00, Capture the Flag only on Friday at 21:00, SA Solo only on Thursday
// at 01:30 (Wednesday 23:30 local); a weekday in German that is no weekday, and an event that is not on the tab.
inline const char* const worked_example_schedule = R"({
  "Ghost Hunt": {"Wednesday": ["21:00"]},
  "Roc": {"Wednesday": ["22:00", "19:00"]},
  "Medusa": {"Wednesday": ["20:00"], "Friday": ["21:00"]},
  "Fortress War": {"Wednesday": ["17:00"]},
  "Styria Clash": {"Thursday": ["19:00"]},
  "Capture the Flag": {"Friday": ["21:00"]},
  "SA Solo": {"Thursday": ["01:30"]},
  "Selket & Neith": {"Mittwoch": ["19:00"]},
  "Not On The Tab": {"Wednesday": ["18:30"]}
})";

} // namespace tavrel::test
