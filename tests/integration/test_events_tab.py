"""The Events tab and the Schedule tab of the built program, seen from outside, under a faked clock.

    python3 tests/integration/test_events_tab.py --program build/tavrel-events [--base-url URL] [-v] [-k NAME]

The program runs with libfaketime set a few seconds before Wednesday 18:00:00 server time (UTC+3), in a local zone
of UTC+1 without daylight saving, with a server-time delay of 0 and the schedule below. The fake clock is offset
from the real one by a whole number of seconds, so the program's second boundaries are the real ones: a reading
taken well inside one real second sees the texts of that second. Every expectation is worked out for the second
that the footer clock shows at the moment of reading.

Needs what test_startup.py needs, plus libfaketime and xdotool.
"""
import datetime
import re
import time
import unittest

import harness
from accessibility import find_nodes
from harness import Case, main_title
from processes import poll_until

FAKETIME_LIB = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
LOCAL_TZ = "Africa/Lagos"  # UTC+1 all year, no daylight saving
SERVER_ZONE = datetime.timezone(datetime.timedelta(hours=3))
LEAD = 6  # seconds before Wednesday 18:00:00 server time at which the faked clock starts
SETTLE_WAIT = 60.0  # seconds for the display to show what a reading expects

M, H, D = 60, 3600, 86400

EXTRA_EVENT = "Drachenkönig – 龍王 «Ärger»"
# Listed in this order on purpose: the extra event sits between known ones, its weekday keys are a German one,
# Friday before Monday, and an empty list; "Daily Reset" has times only under a German key.
SCHEDULE = f"""{{
  "Ghost Hunt": {{"Wednesday": ["21:00"]}},
  "Roc": {{"Wednesday": ["22:00", "19:00"]}},
  "{EXTRA_EVENT}": {{"Mittwoch": ["18:30", "20:00"], "Friday": ["21:00"], "Monday": []}},
  "Medusa": {{"Wednesday": ["20:00"], "Friday": ["21:00"]}},
  "Fortress War": {{"Wednesday": ["17:00"]}},
  "BA Flag": {{"Thursday": ["19:00"]}},
  "BA Job": {{"Friday": ["21:00"]}},
  "SA Solo": {{"Thursday": ["01:30"]}},
  "Daily Reset": {{"Mittwoch": ["18:30"]}}
}}
"""

LISTING = (
    "Ghost Hunt\n  Wednesday: 21:00\n\n"
    "Roc\n  Wednesday: 22:00, 19:00\n\n"
    f"{EXTRA_EVENT}\n  Mittwoch: 18:30, 20:00\n  Friday: 21:00\n  Monday: \n\n"
    "Medusa\n  Wednesday: 20:00\n  Friday: 21:00\n\n"
    "Fortress War\n  Wednesday: 17:00\n\n"
    "BA Flag\n  Thursday: 19:00\n\n"
    "BA Job\n  Friday: 21:00\n\n"
    "SA Solo\n  Thursday: 01:30\n\n"
    "Daily Reset\n  Mittwoch: 18:30\n\n"
)

HEADER_LINES = [
    "Event Schedule",
    "",
    "All times on this tab are shown in server time (GMT+3).",
    "Timers on the Events tab are based on your local/actual time.",
    "",
    "Remember that all times listed on this tab are in GMT+3 server time.",
    "",
    # the document's address, then an empty line
]

# Every row of the Events tab in display order (left column, then right) with its countdown at Wednesday 18:00:00
# server time: the part before the tab and the part after the tab and blank; None: the row reads "None".
ROWS = [
    ("Tavrels Clash", None),
    ("Unique Clash", None),
    ("Carnage Arena", None),
    ("Ghost Hunt", ("03:00:00", "19:00")),
    ("BA Random", None),
    ("BA Party", None),
    ("BA Flag", (">1 day", "Thu 17:00")),
    ("BA Job", (">2 days", "Fri 19:00")),
    ("BA Guild", None),
    ("SA Solo", ("07:30:00", "23:30")),  # Thursday 01:30 server time is Wednesday 23:30 local
    ("SA Party", None),
    ("Clash of the Gods", None),
    ("Special Trade", None),
    ("Fence Trade", None),
    ("Capture the Flag", None),
    ("Styria Clash", None),
    ("Anubis & Isis", None),
    ("Selket & Neith", None),
    ("Haroeris & Seth", None),
    ("Roc", ("04:00:00", "20:00")),  # 22:00 is listed first, so it is taken although 19:00 is earlier
    ("Medusa", ("02:00:00", "18:00")),
    ("Fortress War", (">6 days", "15:00")),  # 17:00 has passed; next Wednesday is the same local weekday
    ("Daily Reset", None),  # times only under "Mittwoch", which is no weekday
]

# Selections made one after the other by clicking the boxes, with the next-events line's groups at Wednesday
# 18:00:00: [(names, seconds remaining)]; no groups: "No Events selected!".
SELECTIONS = [
    ((), []),
    (("Ghost Hunt", "Roc", "Medusa"), [("Roc", 1 * H), ("Medusa", 2 * H)]),
    # Friday 21:00 holds both; a group is named in document order, not display order.
    (("BA Job", "Medusa"), [("Medusa", 2 * H), ("Medusa, BA Job", 2 * D + 3 * H)]),
    (("BA Flag", "SA Solo"), [("SA Solo", 7 * H + 30 * M), ("BA Flag", 1 * D + 1 * H)]),
    (("Daily Reset",), []),
    # Its only occurrence in the search window is next Wednesday: one group, nothing after an arrow.
    (("Fortress War",), [("Fortress War", 6 * D + 23 * H)]),
]

FOOTER = re.compile(r"Server Time: (\d\d):(\d\d):(\d\d)")
NEXT_LINE = re.compile(r"Next Event: .*|No Events selected!")
CLOCK_COUNTDOWN = re.compile(r"(\d\d):(\d\d):(\d\d)\t (.*)")


def hms(seconds):
    return f"{seconds // H:02}:{seconds % H // M:02}:{seconds % M:02}"


def duration_text(seconds):
    """A remaining time as the next-events line writes it: [N day(s), ]H:MM:SS."""
    days, rest = divmod(seconds, D)
    prefix = f"{days} day{'' if days == 1 else 's'}, " if days else ""
    return f"{prefix}{rest // H}:{rest % H // M:02}:{rest % M:02}"


def countdown_at(row, delta):
    """A row's countdown text `delta` seconds after Wednesday 18:00:00 (small delta: no row changes form)."""
    if row is None:
        return "None"
    before, after = row
    m = CLOCK_COUNTDOWN.fullmatch(before + "\t " + after)
    if m:
        before = hms(int(m[1]) * H + int(m[2]) * M + int(m[3]) - delta)
    return f"{before}\t {after}"


def expected_countdowns(delta):
    return [(name, countdown_at(row, delta)) for name, row in ROWS]


def next_line_at(groups, delta):
    if not groups:
        return "No Events selected!"
    return "Next Event: " + " -> ".join(f"{names} in {duration_text(left - delta)}" for names, left in groups)


class FakedWednesday:
    """The faked clock: Wednesday 18:00:00 server time of the coming week, reached LEAD seconds after launch."""

    def __init__(self):
        now = datetime.datetime.now(SERVER_ZONE)
        wednesday = now + datetime.timedelta(days=(2 - now.weekday()) % 7 or 7)
        self.eighteen = int(wednesday.replace(hour=18, minute=0, second=0, microsecond=0).timestamp())
        self.offset = None

    def env(self):
        # A whole number of seconds, fixed just before launch.
        self.offset = self.eighteen - LEAD - round(time.time())
        return {"LD_PRELOAD": FAKETIME_LIB, "FAKETIME": f"{self.offset:+d}s", "FAKETIME_DONT_FAKE_MONOTONIC": "1",
                "TZ": LOCAL_TZ}

    def second(self, real):
        """Seconds after Wednesday 18:00:00 of the faked clock at real time `real`, cut to whole seconds."""
        return int(real) + self.offset - self.eighteen

    def footer_second(self, text):
        """Seconds after Wednesday 18:00:00 that a footer text "Server Time: HH:MM:SS" stands for (within the
        twelve hours around it)."""
        m = FOOTER.fullmatch(text)
        if not m:
            return None
        of_day = int(m[1]) * H + int(m[2]) * M + int(m[3])
        return (of_day - 18 * H + D // 2) % D - D // 2


class EventsTabTest(unittest.TestCase):

    def docs(self):
        # No tooltips: a popup under the pointer would take the next click. version.txt: the harness serves the
        # program's own version.
        return {"events.json": SCHEDULE, "config.yaml": 'server_delay_new: 0\ndisclaimer: ""\n', "tooltips.yaml": "{}\n"}

    def start(self, case, clock):
        case.launch(clock.env())
        return case.wait_window(main_title())

    def settled_reading(self, case, clock, timeout=SETTLE_WAIT):
        """A reading of the rows on screen (the Events tab's) and of the labels, taken inside one real second, at
        least 0.2 s after its start, once the footer shows the faked server clock of that second. Adds "second"
        (seconds after Wednesday 18:00:00), "rows" as {event: (checked, countdown)} with "order", and "next" (the
        next-events line)."""
        deadline = time.monotonic() + timeout
        while True:
            r = case.rows(showing=True)
            footers = [name for name in r["labels"] if FOOTER.fullmatch(name)]
            self.assertEqual(len(footers), 1, f"footer clock label: {r['labels']}")
            shown = clock.footer_second(footers[0])
            inside = int(r["before"]) == int(r["after"]) and r["before"] % 1 >= 0.2
            if inside and shown == clock.second(r["before"]):
                break
            if time.monotonic() >= deadline:
                self.fail(f"footer {footers[0]!r}; the faked server clock was at "
                          f"{hms((18 * H + clock.second(r['before'])) % D)}")
            time.sleep(0.1)
        lines = [name for name in r["labels"] if NEXT_LINE.fullmatch(name)]
        self.assertEqual(len(lines), 1, f"next-events line: {r['labels']}")
        r["second"] = shown
        r["order"] = [name for name, _, _ in r["rows"]]
        r["rows"] = {name: (checked, countdown) for name, checked, countdown in r["rows"]}
        r["next"] = lines[0]
        return r

    @staticmethod
    def countdowns(reading):
        return [(name, reading["rows"].get(name, (None, None))[1]) for name, _ in ROWS]

    def assert_near_eighteen(self, second):
        # The tables hold for a while around 18:00:00; the run is meant to be read within seconds of it.
        self.assertTrue(-120 <= second <= 600, f"read {second} s after Wednesday 18:00:00 server time")

    def test_countdowns_next_events_and_schedule_text(self):
        clock = FakedWednesday()
        with Case(self, docs=self.docs(), limit=300) as case:
            wid = self.start(case, clock)
            reading = self.settled_reading(case, clock)
            delta = reading["second"]
            self.assert_near_eighteen(delta)

            with self.subTest("countdown rows", second=delta):
                self.assertEqual(reading["order"], [name for name, _ in ROWS], "event rows in display order")
                self.assertEqual(self.countdowns(reading), expected_countdowns(delta))
                self.assertEqual([name for name in reading["order"] if reading["rows"][name][0]], [], "ticked")

            for wanted, groups in SELECTIONS:
                with self.subTest("next-events line", selection=wanted):
                    for name in reading["order"]:
                        if reading["rows"][name][0] != (name in wanted):
                            case.click("check box", name)
                    deadline = time.monotonic() + SETTLE_WAIT
                    while True:
                        reading = self.settled_reading(case, clock)
                        delta = reading["second"]
                        ticked = {name for name, (checked, _) in reading["rows"].items() if checked}
                        expected = next_line_at(groups, delta)
                        if (ticked, reading["next"]) == (set(wanted), expected) or time.monotonic() >= deadline:
                            break
                    self.assertEqual(ticked, set(wanted), "ticked boxes")
                    self.assertEqual(reading["next"], expected, f"at {delta} s after 18:00:00")
                    # Ticks change nothing in the rows.
                    self.assertEqual(self.countdowns(reading), expected_countdowns(delta))

            with self.subTest("schedule text"):
                case.click("page tab", "Schedule")

                def shown_schedule():
                    texts = find_nodes(case.tree(), lambda n: n["role"] == "text" and n["name"] == "Event schedule")
                    return texts[0] if len(texts) == 1 and "showing" in texts[0]["states"] else None
                node = poll_until(shown_schedule, SETTLE_WAIT, interval=0.2, what="the schedule text on screen")
                header = "\n".join(HEADER_LINES + [case.document_url("events.json"), "", ""])
                self.assertEqual(node["text"], header + LISTING)
                self.assertIn("read-only", node["states"])

            case.close_window(wid)
            self.assertEqual(case.wait_exit(), 0, case.stderr())

    def test_seconds_step_by_one(self):
        """The first countdown in clock form and the footer clock, sampled ten times a second for a minute: each
        change of either is exactly one second (down for the countdown, up for the clock), never a skipped or a
        repeated second, and neither runs ahead of the faked clock nor more than a second behind it."""
        clock = FakedWednesday()
        with Case(self, docs=self.docs(), limit=300) as case:
            wid = self.start(case, clock)
            reading = self.settled_reading(case, clock)
            event = next(name for name in reading["order"] if CLOCK_COUNTDOWN.fullmatch(reading["rows"][name][1]))
            before_tab, after_tab = dict(ROWS)[event]
            h, m, s = (int(x) for x in before_tab.split(":"))
            starts = h * H + m * M + s  # seconds after Wednesday 18:00:00

            samples = case.sample_rows([event], [FOOTER.pattern], seconds=60, interval=0.1)
            self.assertGreaterEqual(len(samples), 60 / 0.25, "sampled less often than every 0.25 s")
            # For each label, the second after 18:00:00 that its text stands for, per reading.
            seconds = {"countdown": [], "clock": []}
            for before, (countdown, footer), after in samples:
                m = CLOCK_COUNTDOWN.fullmatch(countdown or "")
                self.assertTrue(m, f"{event}: {countdown!r}")
                self.assertEqual(m[4], after_tab, f"{event}: {countdown!r}")
                shown = {"countdown": starts - (int(m[1]) * H + int(m[2]) * M + int(m[3])),
                         "clock": clock.footer_second(footer or "")}
                self.assertIsNotNone(shown["clock"], f"footer {footer!r}")
                for label, second in shown.items():
                    self.assertLessEqual(second, clock.second(after), f"{label} ahead of the clock: {countdown!r}, "
                                                                      f"{footer!r}")
                    self.assertGreaterEqual(second, clock.second(before) - 1,
                                            f"{label} more than a second behind: {countdown!r}, {footer!r}")
                    seconds[label].append((before, after, second))

            for label, series in seconds.items():
                with self.subTest(label):
                    compared = 0
                    for (before, _, a), (_, after, b) in zip(series, series[1:]):
                        # Two readings made within 0.75 s cannot both miss a whole second of a correct display.
                        if a != b and after - before < 0.75:
                            compared += 1
                            self.assertEqual(b - a, 1, f"{label} stepped from {hms(18 * H + a)} to "
                                                       f"{hms(18 * H + b)}")
                    self.assertGreaterEqual(compared, 30, f"{label}: too few changes seen up close")

            case.close_window(wid)
            self.assertEqual(case.wait_exit(), 0, case.stderr())

    def test_ways_of_ticking(self):
        """Each way of ticking a box puts the event into the selection that the next-events line shows."""
        # (how, box, the groups once it is ticked as well)
        ways = [
            ("mouse click", "Roc", [("Roc", 1 * H), ("Roc", 4 * H)]),
            ("accessible Toggle action", "Medusa", [("Roc", 1 * H), ("Medusa", 2 * H)]),
        ]
        clock = FakedWednesday()
        with Case(self, docs=self.docs(), limit=240) as case:
            wid = self.start(case, clock)
            self.assert_near_eighteen(self.settled_reading(case, clock)["second"])
            wanted = set()
            for how, box, groups in ways:
                with self.subTest(how):
                    if how == "mouse click":
                        case.click("check box", box)
                    else:
                        case.act("check box", box, "Toggle")
                    wanted.add(box)
                    deadline = time.monotonic() + SETTLE_WAIT
                    while True:
                        reading = self.settled_reading(case, clock)
                        ticked = {name for name, (checked, _) in reading["rows"].items() if checked}
                        expected = next_line_at(groups, reading["second"])
                        if (ticked, reading["next"]) == (wanted, expected) or time.monotonic() >= deadline:
                            break
                    self.assertEqual(ticked, wanted, f"ticked boxes after ticking {box} by {how}")
                    self.assertEqual(reading["next"], expected, f"the boxes of {sorted(wanted)} read ticked")
            case.close_window(wid)
            self.assertEqual(case.wait_exit(), 0, case.stderr())


if __name__ == "__main__":
    harness.main()
