#!/usr/bin/env python3
"""Writes events.json, the sample weekly timetable, next to this script.

Times are server time.  Events come out in the order listed here (the order
the Schedule tab prints them and the order in which events starting together
are named), weekdays Monday to Sunday, times ascending.  Standard library only;
the output is the same on every run.
"""

import json
import os

DAYS = ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"]
MON, TUE, WED, THU, FRI, SAT, SUN = DAYS
EVERY_DAY = DAYS
WEEKDAYS = DAYS[:5]


def every(hours, first, minute=0, last=23):
    """'HH:MM' texts from hour `first` every `hours` hours up to hour `last`."""
    return ["%02d:%02d" % (h, minute) for h in range(first, last + 1, hours)]


def at(*times):
    return list(times)


# (event, [(weekdays, times), ...]); a later entry for the same weekday adds
# its times to the earlier ones.
TIMETABLE = [
    ("Tavrels Clash", [(EVERY_DAY, every(3, 1))]),                      # 01:00, 04:00, ... 22:00
    ("Unique Clash", [(EVERY_DAY, every(4, 2))]),                       # 02:00, 06:00, ... 22:00
    ("Carnage Arena", [(EVERY_DAY, every(2, 0, minute=30))]),           # 00:30, 02:30, ... 22:30
    ("Ghost Hunt", [(EVERY_DAY, every(6, 3, minute=15))]),              # 03:15, 09:15, 15:15, 21:15
    ("BA Random", [(EVERY_DAY, at("13:00", "19:00"))]),
    ("BA Party", [([MON, WED, FRI, SUN], at("20:00"))]),
    ("BA Flag", [([TUE, THU, SAT], at("12:00", "20:00"))]),
    ("BA Job", [(WEEKDAYS, at("18:00")), ([SAT, SUN], at("11:00", "18:00"))]),
    ("BA Guild", [([FRI, SAT, SUN], at("21:00"))]),
    ("SA Solo", [(EVERY_DAY, at("16:00"))]),
    ("SA Party", [(DAYS[:6], at("17:30"))]),
    ("Clash of the Gods", [([SUN], at("19:00"))]),
    ("Special Trade", [(EVERY_DAY, at("08:00", "14:00", "20:00"))]),
    ("Fence Trade", [(EVERY_DAY, at("05:00", "13:00", "21:00"))]),
    ("Capture the Flag", [(EVERY_DAY, at("11:00", "17:00", "23:00"))]),
    ("Styria Clash", [(EVERY_DAY, every(4, 3))]),                       # 03:00, 07:00, ... 23:00
    ("Anubis & Isis", [([TUE, FRI, SUN], at("14:30"))]),
    ("Selket & Neith", [([MON, THU], at("21:30"))]),
    ("Haroeris & Seth", [([WED, SAT], at("15:00", "22:00"))]),
    ("Roc", [([TUE, THU, SAT], at("18:00"))]),
    ("Medusa", [([MON, WED, FRI], at("12:00", "23:00"))]),
    ("Fortress War", [([WED, SAT], at("21:00"))]),
    ("Daily Reset", [(EVERY_DAY, at("00:00"))]),
    # Not one of the Events tab's events: only the Schedule tab shows it.
    ("Lunar Festival", [([FRI, SAT, SUN], at("18:30"))]),
]


def build():
    schedule = {}
    for name, rules in TIMETABLE:
        days = {}
        for weekdays, times in rules:
            for day in weekdays:
                days.setdefault(day, []).extend(times)
        schedule[name] = {day: sorted(days[day]) for day in DAYS if day in days}
    return schedule


def render(schedule):
    """Two-space indentation, one line per weekday."""
    out = ["{"]
    events = list(schedule.items())
    for i, (name, days) in enumerate(events):
        out.append("  %s: {" % json.dumps(name))
        items = list(days.items())
        for j, (day, times) in enumerate(items):
            line = "    %s: [%s]" % (json.dumps(day), ", ".join(json.dumps(t) for t in times))
            out.append(line + ("," if j + 1 < len(items) else ""))
        out.append("  }" + ("," if i + 1 < len(events) else ""))
    out.append("}")
    return "\n".join(out) + "\n"


def main():
    text = render(build())
    assert json.loads(text) == build()
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "events.json")
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    print("wrote %s" % path)


if __name__ == "__main__":
    main()
