"""The clock check seen from outside: the program runs with its clock faked (libfaketime) against the test host,
whose answers carry the true time in their Date header. A red activity line after the start-up lines says how
far the computer's clock is off when that is more than 10 seconds, and nothing is said otherwise.

    python3 tests/integration/test_clock_check.py --program build/tavrel-events [--base-url URL] [-v]

Needs what test_startup.py needs, plus libfaketime.
"""
import unittest

import harness
from accessibility import find_nodes, text_lines
from harness import Case, log_entries, main_title
from processes import poll_until

BANNER = "~~~ Tavrel Events ~~~"
LAST_HINT = "If there is any problem, please contact me on Discord: Pelmor#0001"
DISCLAIMER = "Event times are gathered by players."
FAKETIME_LIB = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
RED = "255,0,0"
TAIL = " the time server. Countdowns and alerts follow your computer's clock: set it right."


def warning(amount, direction):
    return f"Your computer's clock is {amount} {direction}{TAIL}"


class ClockCheckTest(unittest.TestCase):

    def entries(self, case):
        """The activity log's entries once the start-up lines are in."""
        def find():
            logs = find_nodes(case.tree(), lambda n: n.get("text", "").startswith(BANNER))
            return logs[0] if logs and DISCLAIMER in logs[0]["text"] else None
        return log_entries(text_lines(poll_until(find, 60, interval=0.3, what="the activity log")))

    def test_warning_follows_the_computer_clock_offset(self):
        # The Date header has whole seconds and the answer takes a moment, so the amount may come out one second
        # more than the offset.
        rows = [
            ("two minutes ahead", 125, {warning("2 min 5 s", "ahead"), warning("2 min 6 s", "ahead")}),
            ("a few seconds ahead", 4, None),
            ("a few seconds behind", -4, None),
            ("more than an hour behind", -3700, {warning("1 h 1 min", "behind")}),
        ]
        config = f'server_delay_new: 0\ndisclaimer: "{DISCLAIMER}"\n'
        for name, offset, expected in rows:
            with self.subTest(name), Case(self, docs={"config.yaml": config}) as case:
                case.launch({"LD_PRELOAD": FAKETIME_LIB, "FAKETIME": f"{offset:+d}s",
                             "FAKETIME_DONT_FAKE_MONOTONIC": "1"})
                wid = case.wait_window(main_title())
                entries = self.entries(case)
                texts = [text for _, text, _ in entries]
                warnings = [(text, colours) for _, text, colours in entries if text.startswith("Your computer's clock")]
                if expected is None:
                    self.assertEqual(warnings, [], texts)
                else:
                    self.assertEqual(len(warnings), 1, texts)
                    text, colours = warnings[0]
                    self.assertIn(text, expected)
                    self.assertEqual(colours, {RED})
                    # After the hints and the disclaimer.
                    self.assertEqual(texts.index(text), texts.index(DISCLAIMER) + 1, texts)
                    self.assertGreater(texts.index(text), texts.index(LAST_HINT))
                case.close_window(wid)
                self.assertEqual(case.wait_exit(), 0, case.stderr())


if __name__ == "__main__":
    harness.main()
