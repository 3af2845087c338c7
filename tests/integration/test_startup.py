"""Start-up of the built program, seen from outside: version check, the remote documents, the error log, the
resource files and the first look of the main window.

    python3 tests/integration/test_startup.py --program build/tavrel-events [--base-url URL] [-v] [-k NAME]

Needs root (private network namespace), Xvfb, openbox, wmctrl, dbus-daemon, at-spi2-core and python3-pyatspi.
"""
import datetime
import time
import unittest
from zoneinfo import ZoneInfo

import harness
from accessibility import find_nodes, text_lines
from harness import EXIT_WAIT, Case, local_stamps, log_entries, main_title, parse_error_log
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


class VersionCheckTest(StartupCase):

    def test_matching_version_text_passes(self):
        # The body without surrounding white space is compared, so these all equal the program's version. A reply
        # with any HTTP status is a response, so its body counts as well.
        # (version document, its status)
        v = harness.Settings.version
        rows = [(v, 200), (v + "\n", 200), (f" {v} ", 200), (f"\t{v}\r\n", 200), (f"\n\n{v}  \n", 200),
                (v, 400), (v, 418)]
        for body, status in rows:
            with self.subTest(body=body, status=status), \
                    Case(self, docs=self.good_docs(**{"version.txt": body}), codes={"version.txt": status}) as case:
                case.launch()
                wid = case.wait_window(main_title())
                self.assertFalse(case.ever_shown(UPDATE_TITLE))
                self.assertEqual(case.browser_calls(), [])
                case.close_window(wid)
                self.assert_exit_zero(case)
                self.assertIsNone(case.error_log_text())

    def test_other_version_text_shows_update_notice_then_opens_website(self):
        # (version document, how it is served, how the notice is closed)
        v = harness.Settings.version
        rows = [
            (stepped_version(-1), {}, "ok"),
            (v + "0", {}, "close button"),
            (stepped_version(1) + "\n", {}, "ok"),
            (v + ".0", {}, "close button"),
            ("", {}, "ok"),
            # an error page is still a text that differs from the program's version
            (v, dict(statuses={"version.txt": 404}), "close button"),
            # and so is a document sent with an error status
            ("teapot", dict(codes={"version.txt": 418}), "ok"),
        ]
        for body, serving, how in rows:
            with self.subTest(body=body, serving=serving, closed_by=how), \
                    Case(self, docs=self.good_docs(**{"version.txt": body}), **serving) as case:
                case.launch()
                wid, text = self.wait_box(case, UPDATE_TITLE)
                lines = text.split("\n")
                self.assertEqual(lines[:len(UPDATE_LINES)], UPDATE_LINES, text)
                self.assertEqual(len(lines), len(UPDATE_LINES) + 1, text)
                website = lines[-1]
                self.assertRegex(website, r"^https?://\S+$")
                # Nothing opens and nothing ends while the notice is up.
                self.assertEqual(case.browser_calls(), [])
                self.assertIsNone(case.program.poll())
                self.close_box(case, UPDATE_TITLE, wid, how)
                self.assert_exit_zero(case)
                # The launcher runs detached, so its record may land just after the program has ended.
                calls = poll_until(case.browser_calls, TEXT_WAIT, what="the browser to be opened")
                self.assertEqual(calls, [[website]])
                self.assertIsNone(case.error_log_text())
                self.assertFalse(case.ever_shown(main_title()))
                # The other documents were on their way as well, but the notice decided.
                self.assertFalse(case.ever_shown(REQUEST_ERROR_TITLE))


class VersionFetchFailureTest(StartupCase):

    def test_version_document_unreachable(self):
        # (row name, Case options, least time the program must have waited)
        rows = [
            ("nothing listening", dict(server=False), 0),
            ("connection closed without an answer", dict(statuses={"version.txt": "drop"}), 0),
            ("server never answers", dict(hang=True), 9.5),
        ]
        for name, options, least_wait in rows:
            with self.subTest(name), Case(self, docs=self.good_docs(), **options) as case:
                started = time.monotonic()
                case.launch()
                self.assert_failed_startup(case)
                self.assertGreaterEqual(time.monotonic() - started, least_wait,
                                        "gave up before the 10-second time-out")
                self.assert_no_windows(case)
                self.assert_record_names(case, "step 1", "version.txt")


class ScheduleFailureTest(StartupCase):

    def test_schedule_document_failure_shows_request_error_then_records(self):
        # (row name, documents, how they are served, how the box is closed)
        rows = [
            ("404", {"events.json": None}, {}, "ok"),
            ("500", {}, dict(statuses={"events.json": 500}), "close button"),
            ("not JSON", {"events.json": '{"Ghost Hunt": {"Monday": ["10:00"'}, {}, "ok"),
            ("HTML page", {"events.json": "<html><body>maintenance</body></html>"}, {}, "close button"),
            ("connection closed", {}, dict(statuses={"events.json": "drop"}), "ok"),
            # A schedule under an error status is no schedule, whatever its body.
            ("valid schedule, status 400", {}, dict(codes={"events.json": 400}), "ok"),
            ("valid schedule, status 418", {}, dict(codes={"events.json": 418}), "close button"),
        ]
        for name, docs, serving, how in rows:
            with self.subTest(name, closed_by=how), \
                    Case(self, docs=self.good_docs(**docs), **serving) as case:
                case.launch()
                wid, text = self.wait_box(case, REQUEST_ERROR_TITLE)
                lines = text.split("\n")
                self.assertEqual(lines[:3], ["Something went wrong. PM Pelmor on Discord!", "",
                                             "Could not fetch data from URL: " + case.document_url("events.json")],
                                 text)
                self.assertGreaterEqual(len(lines), 4, "no failure description in the box")
                # The record is written only once the box has been closed.
                self.assertIsNone(case.program.poll())
                self.assertIsNone(case.error_log_text())
                self.close_box(case, REQUEST_ERROR_TITLE, wid, how)
                self.assert_failed_startup(case)
                self.assert_record_names(case, "step 2", "events.json")


class ConcurrentDocumentsTest(StartupCase):
    """The four documents download side by side, yet each verdict comes in the order of the steps: the version
    first, then the schedule, the remote settings and the tooltips, however fast each answer is."""

    SLOW = 3.0  # seconds the slow document keeps the program waiting

    def test_slow_version_decides_before_a_fast_failure(self):
        # (row name, documents, statuses, delays, outcome): "update" (notice, browser, no record), "record" (no
        # box at all, one record naming the words), "request error" (the box, then the record)
        rows = [
            ("slow update notice, schedule fails at once", {"version.txt": "1.9"}, {"events.json": 500},
             {"version.txt": self.SLOW}, ("update",)),
            ("slow update notice, the others slower still", {"version.txt": "1.9"}, {"events.json": 500},
             {"events.json": 60, "config.yaml": 60, "tooltips.yaml": 60}, ("update",)),
            ("slow unreachable version, schedule fails at once", {}, {"version.txt": "drop", "events.json": 500},
             {"version.txt": self.SLOW}, ("record", "step 1", "version.txt")),
            ("slow matching version, schedule fails at once", {}, {"events.json": 500},
             {"version.txt": self.SLOW}, ("request error",)),
            ("slow unusable remote settings, tooltips unusable at once",
             {"config.yaml": "- a list\n", "tooltips.yaml": "Roc: [unclosed\n"}, {}, {"config.yaml": self.SLOW},
             ("record", "step 3", "remote settings")),
            ("slow failing schedule, remote settings unusable at once", {"config.yaml": "- a list\n"},
             {"events.json": 500}, {"events.json": self.SLOW}, ("request error",)),
        ]
        for name, docs, statuses, delays, outcome in rows:
            with self.subTest(name), \
                    Case(self, docs=self.good_docs(**docs), statuses=statuses, delays=delays) as case:
                started = time.monotonic()
                case.launch()
                if outcome[0] == "update":
                    wid = case.wait_window(UPDATE_TITLE)
                    self.close_box(case, UPDATE_TITLE, wid, "ok")
                    self.assert_exit_zero(case)
                    poll_until(case.browser_calls, TEXT_WAIT, what="the browser to be opened")
                    self.assertIsNone(case.error_log_text())
                elif outcome[0] == "request error":
                    wid = case.wait_window(REQUEST_ERROR_TITLE)
                    # Not before the version document has been answered.
                    self.assertGreaterEqual(time.monotonic() - started, self.SLOW - 0.5)
                    self.close_box(case, REQUEST_ERROR_TITLE, wid, "ok")
                    self.assert_failed_startup(case)
                    self.assert_record_names(case, "step 2", "events.json")
                else:
                    self.assert_failed_startup(case)
                    self.assert_record_names(case, *outcome[1:])
                if outcome[0] != "request error":
                    self.assertFalse(case.ever_shown(REQUEST_ERROR_TITLE))
                self.assertFalse(case.ever_shown(main_title()))

    def test_missing_window_icon_comes_after_the_version_check(self):
        # The window is built while the documents arrive; its failure still waits for the version's verdict.
        with Case(self, docs=self.good_docs(**{"version.txt": "1.9"}), delays={"version.txt": self.SLOW},
                  remove_image="clock.ico") as case:
            case.launch()
            wid = case.wait_window(UPDATE_TITLE)
            self.close_box(case, UPDATE_TITLE, wid, "ok")
            self.assert_exit_zero(case)
            self.assertIsNone(case.error_log_text())
            self.assertFalse(case.ever_shown(main_title()))

    def test_slow_documents_still_give_the_full_window(self):
        with Case(self, docs=self.good_docs(), delays={name: 1.0 for name in harness.DOCUMENTS}) as case:
            case.launch()
            wid = case.wait_window(main_title())
            self.activity_log(case)
            self.assertEqual(sorted(case.requests()), sorted(self._paths()))
            case.close_window(wid)
            self.assert_exit_zero(case)
            self.assertIsNone(case.error_log_text())

    def _paths(self):
        return MainWindowTest._paths()


class RemoteSettingsFailureTest(StartupCase):

    def test_unusable_remote_settings_end_startup_with_record(self):
        rows = [
            ("not YAML", {"config.yaml": "server_delay_new: 0\ndisclaimer: [unclosed\n"}, {}),
            ("a list", {"config.yaml": "- server_delay_new\n- disclaimer\n"}, {}),
            ("a plain text", {"config.yaml": "server_delay_new\n"}, {}),
            ("empty document", {"config.yaml": ""}, {}),
            ("missing server_delay_new", {"config.yaml": "disclaimer: hello\n"}, {}),
            ("missing disclaimer", {"config.yaml": "server_delay_new: 0\n"}, {}),
            ("disclaimer a list", {"config.yaml": "server_delay_new: 0\ndisclaimer: [one, two]\n"}, {}),
            ("disclaimer a map", {"config.yaml": "server_delay_new: 0\ndisclaimer: {a: 1}\n"}, {}),
            ("delay not a number", {"config.yaml": "server_delay_new: soon\ndisclaimer: hello\n"}, {}),
            ("delay a true/false value", {"config.yaml": "server_delay_new: yes\ndisclaimer: hello\n"}, {}),
            ("delay of 40,000 digits", {"config.yaml": f"server_delay_new: {DIGITS}\ndisclaimer: x\n"}, {}),
            ("disclaimer of 40,000 digits", {"config.yaml": f"server_delay_new: 0\ndisclaimer: {DIGITS}\n"}, {}),
            ("self-referencing alias", {"config.yaml": "server_delay_new: 0\ndisclaimer: x\nloop: &a [*a]\n"}, {}),
            ("alias bomb", {"config.yaml": "server_delay_new: 0\ndisclaimer: x\n" + alias_bomb()}, {}),
            ("connection closed", {}, {"config.yaml": "drop"}),
        ]
        for name, docs, statuses in rows:
            with self.subTest(name), Case(self, docs=self.good_docs(**docs), statuses=statuses) as case:
                case.launch()
                self.assert_failed_startup(case)
                self.assert_no_windows(case)
                self.assertTrue(case.requested("config.yaml"), case.requests())


class UnusableDocumentsTest(StartupCase):

    def test_unusable_schedule_or_tooltips_end_startup_with_record(self):
        """Valid JSON that is not an object of events cannot be listed or searched, and a tooltip document that
        is not YAML, or whose aliases refer to themselves or expand without bound, cannot be read: each ends start-up
        with one record, before the window is shown."""
        rows = [
            ("schedule a list", {"events.json": "[1, 2]"}),
            ("schedule a text", {"events.json": '"Ghost Hunt"'}),
            ("tooltips not YAML", {"tooltips.yaml": "Roc: [unclosed\n"}),
            ("tooltips with a self-referencing alias", {"tooltips.yaml": "Ghost Hunt: &a {k: *a}"}),
            ("tooltips with an alias bomb", {"tooltips.yaml": alias_bomb() + "Ghost Hunt: a hunt\n"}),
        ]
        for name, docs in rows:
            with self.subTest(name), Case(self, docs=self.good_docs(**docs)) as case:
                case.launch()
                self.assert_failed_startup(case)
                self.assert_no_windows(case)


class ResourceFilesTest(StartupCase):

    def test_missing_window_icon_ends_startup_with_record(self):
        with Case(self, docs=self.good_docs(), remove_image="clock.ico") as case:
            case.launch()
            self.assert_failed_startup(case)
            self.assert_no_windows(case)

    def test_missing_tray_image_ends_program_before_startup_without_record(self):
        with Case(self, docs=self.good_docs(), remove_image="clock_old.ico") as case:
            case.launch()
            status = case.wait_exit(EXIT_WAIT)
            self.assertIsNotNone(status, "the program did not end")
            self.assertIsNone(case.error_log_text(), "error.log was written")
            self.assertEqual(case.requests(), [], "start-up ran: documents were requested")
            self.assert_no_windows(case)


class ErrorLogTest(StartupCase):

    def test_existing_error_log_is_appended_to(self):
        earlier = ("2024-05-01 18:04:05,123 ERROR main An error occurred:\n"
                   "Traceback of an earlier run\n"
                   "ValueError: something else\n")
        for failure in [dict(server=False), dict(docs=self.good_docs(**{"config.yaml": "- a list\n"}))]:
            with self.subTest(**{k: str(v)[:40] for k, v in failure.items()}), \
                    Case(self, error_log=earlier, **failure) as case:
                case.launch()
                self.assert_exit_zero(case)
                text = case.error_log_text()
                self.assertTrue(text.startswith(earlier), f"earlier content lost:\n{text}")
                records = parse_error_log(text)
                self.assertEqual(len(records), 2, text)
                self.assertTrue(text.endswith("\n"))

    def test_successful_start_leaves_error_log_alone(self):
        earlier = "2024-05-01 18:04:05,123 ERROR main An error occurred:\nold\n"
        with Case(self, docs=self.good_docs(), error_log=earlier) as case:
            case.launch()
            wid = case.wait_window(main_title())
            case.close_window(wid)
            self.assert_exit_zero(case)
            self.assertEqual(case.error_log_text(), earlier)


class MainWindowTest(StartupCase):

    def test_successful_start(self):
        with Case(self, docs=self.good_docs()) as case:
            case.launch()
            wid = case.wait_window(main_title())
            # The four documents, one request each, in start-up order.
            # Requested side by side: each once, in any order.
            self.assertEqual(sorted(case.requests()), sorted(self._paths()))
            log = self.activity_log(case)
            read_at = time.time()
            lines = text_lines(log)
            stamps = local_stamps(case.launched_at - 1, read_at + 1)

            with self.subTest("banner"):
                banner, colours = lines[0]
                self.assertEqual(banner, BANNER)
                self.assertLessEqual(colours, DEFAULT_COLOURS)

            entries = log_entries(lines)
            texts = [text for _, text, _ in entries]
            with self.subTest("entries are stamped with the local time"):
                for stamp, text, _ in entries:
                    self.assertIn(stamp, stamps, f"{text!r} is not stamped with the local time")

            with self.subTest("hints in blue, then the disclaimer in purple"):
                self.assertIn(HINTS[0], texts)
                first = texts.index(HINTS[0])
                self.assertEqual(texts[first:first + 4], HINTS + [DISCLAIMER])
                for _, text, colours in entries[first:first + 3]:
                    self.assertEqual(colours, {BLUE}, text)
                colours = entries[first + 3][2]
                self.assertEqual(len(colours), 1, colours)
                self.assertIn(next(iter(colours)), PURPLE)

            with self.subTest("schedule line, the settings file created, then the hints"):
                self.assertGreaterEqual(len(entries), 3, texts)
                self.assertEqual(texts[0], "Events schedule loaded:\n" + case.document_url("events.json"))
                self.assertLessEqual(entries[0][2], DEFAULT_COLOURS)
                self.assertEqual(texts[1], f"Config created: '{case.work}/config.txt'")
                self.assertLessEqual(entries[1][2], DEFAULT_COLOURS)
                self.assertEqual(texts[2], HINTS[0])

            with self.subTest("server clock"):
                self.check_server_clock(case)

            case.screenshot(case.logs / "main.png", wid)
            case.close_window(wid)
            self.assert_exit_zero(case)
            self.assertIsNone(case.error_log_text())

    @staticmethod
    def _paths():
        prefix = harness.Settings.path.rstrip("/")
        return [f"{prefix}/{name}" for name in harness.DOCUMENTS]

    def check_server_clock(self, case):
        """The footer shows UTC+3 minus the server delay, and moves on with the real clock: sampled for about
        five seconds, every value lies within the few seconds before the true server time at the moment it was
        read, and the values step forward by exactly one second: no second is skipped."""
        samples = case.sample_label(r"Server Time: \d\d:\d\d:\d\d", seconds=5.5, interval=0.1)
        self.assertTrue(samples)
        values = []
        for before, name, after in samples:
            self.assertIsNotNone(name, "no label 'Server Time: HH:MM:SS'")
            h, m, s = (int(x) for x in name[len("Server Time: "):].split(":"))
            shown = h * 3600 + m * 60 + s
            true_now = (int(after) + 3 * 3600 - SERVER_DELAY) % 86400
            lag = (true_now - shown) % 86400
            self.assertLessEqual(lag, 3, f"{name} read at {after:.3f}: server time then was "
                                         f"{time.strftime('%H:%M:%S', time.gmtime(true_now))}")
            if not values or values[-1] != shown:
                values.append(shown)
        steps = [(b - a) % 86400 for a, b in zip(values, values[1:])]
        self.assertGreaterEqual(len(values), 4, f"the clock barely moved: {values}")
        for step in steps:
            self.assertEqual(step, 1, f"clock steps {steps}")

    def test_empty_disclaimer_adds_no_purple_line(self):
        for value in ['""', "", "null", "~"]:
            config = f"server_delay_new: 0\ndisclaimer: {value}\n"
            with self.subTest(disclaimer=value), \
                    Case(self, docs=self.good_docs(**{"config.yaml": config})) as case:
                case.launch()
                wid = case.wait_window(main_title())
                entries = log_entries(text_lines(self.activity_log(case)))
                texts = [text for _, text, _ in entries]
                self.assertIn(HINTS[0], texts)
                first = texts.index(HINTS[0])
                self.assertEqual(texts[first:first + 3], HINTS)
                for _, text, colours in entries:
                    self.assertFalse(colours & PURPLE, f"purple entry {text!r}")
                # Nothing follows the hints at start-up but, possibly, alert lines; none is empty.
                self.assertNotIn("", texts[first + 3:])
                case.close_window(wid)
                self.assert_exit_zero(case)


if __name__ == "__main__":
    harness.main()
