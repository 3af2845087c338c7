"""The start-up tests' shared checks: the boxes' titles and texts, the hints and colours of the activity log,
good remote documents, and the checks of a start-up that ends with a record or shows its window. Used by
test_startup.py, test_startup_documents.py, test_startup_window.py and test_hostile.py.
"""
import datetime
import unittest
from zoneinfo import ZoneInfo

import harness
from accessibility import find_nodes
from harness import EXIT_WAIT, main_title, parse_error_log
from processes import poll_until

UPDATE_TITLE = "Update Available"
REQUEST_ERROR_TITLE = "Request Error"
BANNER = "~~~ Tavrel Events ~~~"
HINTS = [
    "Check the corresponding boxes to enable tracking of events.",
    "Sound Alerts can be enabled or disabled entirely in the settings tab.",
    "If there is any problem, please contact me on Discord: Pelmor#0001",
]
UPDATE_LINES = [
    "There has been an update to the app.",
    "Please download the latest version.",
    "",
    "By clicking OK you will be redirected to my website.",
    "",
]
BLUE = "0,0,255"
PURPLE = {"128,0,128", "160,32,240"}  # the colour named purple (CSS/SVG and X11 definitions)
DEFAULT_COLOURS = {"default", "0,0,0"}

SERVER_DELAY = 30
# Markup in a remote text must come out literally.
DISCLAIMER = "Beta build: <b>timings</b> may differ & change."
GOOD_CONFIG = f'server_delay_new: {SERVER_DELAY}\ndisclaimer: "{DISCLAIMER}"\n'
TEXT_WAIT = 60.0  # seconds for a text to show up on the screen
DIGITS = "1234567890" * 4000  # a plain scalar of 40,000 digits


def alias_bomb(levels=9, width=9):
    """YAML of about 500 bytes: `levels` anchored lists of `width` aliases, each of the list before, over one
    scalar; expanded, width ** levels scalars (387 million for nine and nine)."""
    lines = ["l0: &l0 lol"]
    for level in range(1, levels + 1):
        lines.append(f"l{level}: &l{level} [" + ", ".join([f"*l{level - 1}"] * width) + "]")
    return "\n".join(lines) + "\n"


def message_text(tree, title):
    """The message text of the box titled `title`: the accessible names of its labels, joined by line breaks."""
    boxes = [w for w in tree if w["name"] == title]
    if not boxes:
        return None
    labels = find_nodes(boxes, lambda n: n["role"] == "label" and n["name"])
    return "\n".join(label["name"] for label in labels)


class StartupCase(unittest.TestCase):
    """Shared checks."""

    def good_docs(self, **overrides):
        docs = {"config.yaml": GOOD_CONFIG}  # version.txt: the harness serves the program's own version
        docs.update(overrides)
        return docs

    def assert_exit_zero(self, case, timeout=EXIT_WAIT):
        status = case.wait_exit(timeout)
        self.assertIsNotNone(status, f"the program did not end within {timeout:.0f} s")
        self.assertEqual(status, 0, f"exit status; stderr:\n{case.stderr()}")

    def assert_one_new_record(self, case, earlier=""):
        """error.log holds `earlier` unchanged, followed by exactly one record made during this run, which also
        went to standard error."""
        text = case.error_log_text()
        self.assertIsNotNone(text, f"no error.log was written; stderr:\n{case.stderr()}")
        self.assertTrue(text.startswith(earlier), f"earlier error.log content was changed:\n{text}")
        new = text[len(earlier):]
        records = parse_error_log(new)
        self.assertEqual(len(records), 1, f"new error.log text:\n{new}")
        header, description = records[0]
        self.assertEqual(new.splitlines()[0], header.group(0), f"text before the record:\n{new}")
        self.assertTrue(any(line.strip() for line in description), f"record without a description:\n{new}")
        self.assertTrue(new.endswith("\n"), "the record does not end with a line break")
        stamp = datetime.datetime.strptime(header.group(1) + "." + header.group(2), "%Y-%m-%d %H:%M:%S.%f")
        made = stamp.replace(tzinfo=ZoneInfo(harness.PROGRAM_TZ)).timestamp()
        self.assertTrue(case.launched_at - 1 <= made <= case.exited_at + 1,
                        f"record stamped {header.group(1)} is not the local time of this run ({harness.PROGRAM_TZ})")
        self.assertIn(header.group(0), case.stderr(), "the record was not copied to standard error")

    def assert_record_names(self, case, *words):
        """The one record's description names each of `words` (the step, the document)."""
        records = parse_error_log(case.error_log_text() or "")
        self.assertEqual(len(records), 1, case.error_log_text())
        description = "\n".join(records[0][1])
        for word in words:
            self.assertIn(word, description)

    def assert_failed_startup(self, case, earlier=""):
        self.assert_exit_zero(case)
        self.assert_one_new_record(case, earlier)
        self.assertFalse(case.ever_shown(main_title()), "the main window was shown")

    def assert_no_windows(self, case):
        self.assertEqual(case.titles_seen, set(), "windows were shown")

    def wait_box(self, case, title):
        wid = case.wait_window(title)
        text = poll_message(case, title)
        return wid, text

    def activity_log(self, case):
        """The activity log's text node, once the window is up and the log holds the hints."""
        def find():
            logs = find_nodes(case.tree(), lambda n: n.get("text", "").startswith(BANNER))
            return logs[0] if logs and HINTS[-1] in logs[0]["text"] else None
        return poll_until(find, TEXT_WAIT, interval=0.3, what="the activity log")

    def close_box(self, case, title, wid, how):
        if how == "ok":
            case.press(title, "OK")
        else:
            case.close_window(wid)

    @staticmethod
    def _paths():
        """The paths of the four documents on the host, in start-up order."""
        prefix = harness.Settings.path.rstrip("/")
        return [f"{prefix}/{name}" for name in harness.DOCUMENTS]


def stepped_version(step):
    """The program's version with its last number raised by one (step 1) or its last non-zero number lowered by
    one (step -1): 2.3 gives 2.4 and 2.2, 3.0 gives 3.1 and 2.0."""
    parts = [int(part) for part in harness.Settings.version.split(".")]
    i = len(parts) - 1
    if step < 0:
        while i > 0 and parts[i] == 0:
            i -= 1
    parts[i] += step
    return ".".join(map(str, parts))


def poll_message(case, title, timeout=TEXT_WAIT):
    return poll_until(lambda: message_text(case.tree(), title), timeout, interval=0.2, what=f"the text of {title!r}")
