"""The built program against a hostile document host, a hostile working folder and signals, seen from outside.

    python3 tests/integration/test_hostile.py --program build/tavrel-events [--base-url URL] [-v] [-k NAME]

Error statuses that carry a usable body; documents too large, too slow or never ending; a schedule that is a
megabyte of unterminated JSON; an error log that cannot be written; SIGTERM, SIGINT and SIGHUP.
Needs what test_startup.py needs, plus xdotool.
"""
import os
import re
import signal
import time

import harness
from accessibility import find_nodes, text_lines
from harness import Case, log_entries, main_title, parse_error_log
from processes import poll_until
from startup_checks import HINTS, PURPLE, REQUEST_ERROR_TITLE, TEXT_WAIT, UPDATE_TITLE, StartupCase, poll_message

MIB = 1024 * 1024
DOCUMENT_LIMIT = 4 * MIB  # the most the program reads of one document
DOCUMENT_TIME = 30  # seconds the program gives one document in all
SLOW_WAIT = 120.0  # seconds for something that comes only after DOCUMENT_TIME
SLOW_LIMIT = 300.0  # case limit for those
MEMORY_CEILING_KIB = 200 * 1024  # the program's peak resident memory while it is fed an endless document
BOX_LINE_LIMIT = 300  # characters in the last line of the "Request Error" box, about
CUT_MARK = re.compile(r"(…|\.\.\.|\bcut)[\])]?$")  # a trailing ellipsis or "cut", perhaps in brackets

TOOLTIP_TEXT = "Spirits of the marsh, at night."
TOOLTIPS = f"Ghost Hunt: {TOOLTIP_TEXT}\n"
DISCLAIMER = "Remote settings under an error status"
CONFIG = f'server_delay_new: 0\ndisclaimer: "{DISCLAIMER}"\n'


def startup_record(case):
    """The error log's one record of this run (it must hold exactly one)."""
    records = parse_error_log(case.error_log_text() or "")
    return records[0] if len(records) == 1 else None


class ErrorStatusBodyTest(StartupCase):

    def tooltip_shown(self, case, text):
        """Moves the pointer onto the "Ghost Hunt" row (from outside the window) until a popup label with `text`
        shows."""
        def shown():
            if find_nodes(case.tree(), lambda n: n["role"] == "label" and n["name"] == text):
                return True
            case.display.pointer_to(1279, 799)
            case.hover("check box", "Ghost Hunt")
            return False
        return poll_until(shown, TEXT_WAIT, interval=0.5, what=f"the hover text {text!r}")

    def disclaimer_line(self, case):
        entries = log_entries(text_lines(self.activity_log(case)))
        texts = [text for _, text, _ in entries]
        first = texts.index(HINTS[0])
        return entries[first + 3] if len(entries) > first + 3 else None

    def test_documents_under_an_error_status_are_read_as_usual(self):
        """A reply with any HTTP status is a response: a tooltip or settings document sent with status 400 is read
        like one sent with 200. The 200 rows show that the checks work."""
        # (row name, document, status)
        rows = [
            ("tooltips, 200", "tooltips.yaml", 200),
            ("tooltips, 400", "tooltips.yaml", 400),
            ("remote settings, 200", "config.yaml", 200),
            ("remote settings, 400", "config.yaml", 400),
        ]
        for name, document, status in rows:
            docs = self.good_docs(**{"config.yaml": CONFIG, "tooltips.yaml": TOOLTIPS})
            with self.subTest(name), Case(self, docs=docs, codes={document: status}) as case:
                case.launch()
                wid = case.wait_window(main_title())
                if document == "tooltips.yaml":
                    self.tooltip_shown(case, TOOLTIP_TEXT)
                else:
                    line = self.disclaimer_line(case)
                    self.assertIsNotNone(line, "no line after the hints")
                    self.assertEqual(line[1], DISCLAIMER)
                    self.assertIn(next(iter(line[2])), PURPLE)
                case.close_window(wid)
                self.assert_exit_zero(case)
                self.assertIsNone(case.error_log_text())

    def test_tooltip_text_of_forty_thousand_digits(self):
        """A tooltip text that reads as a huge number does not stop the program."""
        docs = self.good_docs(**{"tooltips.yaml": "Ghost Hunt: " + "1234567890" * 4000 + "\n"})
        with Case(self, docs=docs) as case:
            case.launch()
            wid = case.wait_window(main_title())
            case.close_window(wid)
            self.assert_exit_zero(case)
            self.assertIsNone(case.error_log_text())


class OversizedScheduleTest(StartupCase):

    def test_unterminated_megabyte_string_shows_short_request_error(self):
        # 1 MB: within the schedule's size bound (1 MiB), so the JSON reader sees it and fails at its end.
        body = '{"a": "' + "x" * (1_000_000 - 7)
        with Case(self, docs=self.good_docs(**{"events.json": body})) as case:
            case.launch()
            started = time.monotonic()
            wid, text = self.wait_box(case, REQUEST_ERROR_TITLE)
            case.note(f"box after {time.monotonic() - started:.1f} s")
            lines = text.split("\n")
            self.assertEqual(lines[2], "Could not fetch data from URL: " + case.document_url("events.json"), text[:500])
            last = lines[-1]
            self.assertLessEqual(len(last), BOX_LINE_LIMIT + 10, f"last line of {len(last)} characters: "
                                                                 f"{last[:200]!r}…")
            self.assertRegex(last.rstrip(), CUT_MARK, f"last line not marked as cut: {last[-80:]!r}")
            case.press(REQUEST_ERROR_TITLE, "OK")
            self.assert_failed_startup(case)


class SlowHostTest(StartupCase):
    """A host that sends one byte every three seconds: each byte restarts a per-read time-out, so only a limit on
    the whole document ends the wait. The server gives up after `answer_limit`, far beyond the program's limit, so
    a program that waits for the server to give up fails these rows."""

    ANSWER_LIMIT = 200.0

    def test_trickled_version_document_ends_startup_after_the_document_limit(self):
        docs = self.good_docs(**{"version.txt": harness.Settings.version + " " * 80})
        with Case(self, docs=docs, trickle={"version.txt": 3}, answer_limit=self.ANSWER_LIMIT,
                  limit=SLOW_LIMIT) as case:
            started = time.monotonic()
            case.launch()
            status = case.wait_exit(SLOW_WAIT)
            took = time.monotonic() - started
            case.note(f"ended after {took:.1f} s")
            self.assertIsNotNone(status, f"the program was still waiting after {SLOW_WAIT:.0f} s")
            self.assertEqual(status, 0, case.stderr())
            self.assert_one_new_record(case)
            self.assertGreaterEqual(took, DOCUMENT_TIME - 1, "gave up before the document limit")
            self.assert_no_windows(case)
            # The other documents came long before, but the version check decides first.
            self.assert_record_names(case, "step 1", "version.txt")

    def test_trickled_schedule_shows_request_error_after_the_document_limit(self):
        with Case(self, docs=self.good_docs(), trickle={"events.json": 3}, answer_limit=self.ANSWER_LIMIT,
                  limit=SLOW_LIMIT) as case:
            started = time.monotonic()
            case.launch()
            wid = case.wait_window(REQUEST_ERROR_TITLE, timeout=SLOW_WAIT)
            took = time.monotonic() - started
            case.note(f"box after {took:.1f} s")
            self.assertGreaterEqual(took, DOCUMENT_TIME - 1, "gave up before the document limit")
            text = poll_message(case, REQUEST_ERROR_TITLE)
            self.assertIn("Could not fetch data from URL: " + case.document_url("events.json"), text)
            self.close_box(case, REQUEST_ERROR_TITLE, wid, "ok")
            self.assert_failed_startup(case)


class OversizedTooltipsTest(StartupCase):

    def test_tooltip_document_over_the_size_limit_is_refused(self):
        # A comment line: any prefix of the body is valid YAML, so only its size can make it unusable.
        comment = "# " + "tooltip " * 7 + "\n"
        rows = [
            ("body that never ends", dict(endless=["tooltips.yaml"])),
            ("5 MiB body", dict(sizes={"tooltips.yaml": 5 * MIB})),
        ]
        for name, options in rows:
            docs = self.good_docs(**{"tooltips.yaml": comment})
            with self.subTest(name), Case(self, docs=docs, answer_limit=60, **options) as case:
                case.launch()
                case.wait_exit()
                sent = [a["bytes"] for a in case.answers() if a["path"].endswith("tooltips.yaml")]
                case.note(f"peak memory {(case.peak_kib or 0) / 1024:.0f} MiB; server sent {sent} bytes")
                self.assert_failed_startup(case)
                self.assert_no_windows(case)
                self.assertIsNotNone(case.peak_kib)
                self.assertLess(case.peak_kib, MEMORY_CEILING_KIB, "peak resident memory in KiB")
                description = "\n".join(startup_record(case)[1])
                self.assertIn("tooltips.yaml", description)


class ErrorLogPlaceTest(StartupCase):
    """The record of a start-up failure (here: nothing listens on the base address) when error.log cannot be
    written, or only in part."""

    def assert_record_on_stderr_exit_one(self, case):
        status = case.wait_exit()
        self.assertIsNotNone(status, "the program did not end")
        self.assertTrue(any(harness.ERROR_HEADER.match(line) for line in case.stderr().splitlines()),
                        f"no record on standard error:\n{case.stderr()}")
        self.assertEqual(status, 1, f"exit status; stderr:\n{case.stderr()}")

    def test_unwritable_error_log_goes_to_stderr_and_exit_status_one(self):
        for how in ("read-only working folder", "error.log is a folder"):
            with self.subTest(how), Case(self, server=False) as case:
                if how == "read-only working folder":
                    case.read_only_work()
                else:
                    (case.work / "error.log").mkdir()
                case.launch()
                self.assert_record_on_stderr_exit_one(case)
                if how == "read-only working folder":
                    self.assertEqual(os.listdir(case.work), [])
                else:
                    self.assertEqual(os.listdir(case.work / "error.log"), [])
                self.assert_no_windows(case)

    @staticmethod
    def fill(folder):
        """Writes a filler file in `folder` until its file system is full."""
        with open(folder / "filler", "wb", buffering=0) as f:
            block = b"\0" * 4096
            while True:
                try:
                    if f.write(block) == 0:
                        break
                except OSError:
                    break
        with open(folder / "filler", "ab", buffering=0) as f:
            while True:
                try:
                    f.write(b"\0")
                except OSError:
                    break

    def test_full_disk_record_is_whole_or_absent(self):
        """On a full tmpfs the record cannot be written: error.log keeps what it had, with no cut line, and the exit
        status says so. With 40 bytes left in the last page of an earlier record, a record that is written in part
        would leave a cut line."""
        page = os.sysconf("SC_PAGE_SIZE")
        earlier_record = "2024-05-01 18:04:05,123 ERROR main An error occurred:\nan earlier run\n"
        padding = "x" * 63 + "\n"
        rows = [("no room at all", None), ("40 bytes left", page - 40)]
        for name, earlier_size in rows:
            with self.subTest(name), Case(self, server=False) as case:
                case.small_work(16 * page)
                earlier = None
                if earlier_size is not None:
                    earlier = earlier_record + padding * ((earlier_size - len(earlier_record)) // len(padding))
                    earlier += "y" * (earlier_size - len(earlier) - 1) + "\n"
                    self.assertEqual(len(earlier), earlier_size)
                    (case.work / "error.log").write_text(earlier)
                self.fill(case.work)
                case.launch()
                self.assert_record_on_stderr_exit_one(case)
                text = case.error_log_text()
                self.assertIn(text, (None, "", earlier), f"error.log was changed; its end: {(text or '')[-200:]!r}")
                self.assert_no_windows(case)


class SignalTest(StartupCase):

    def test_termination_signals_close_the_program(self):
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(sig.name), Case(self, docs=self.good_docs()) as case:
                case.launch()
                case.wait_window(main_title())
                self.activity_log(case)  # start-up has finished
                case.signal(sig)
                status = case.wait_exit()
                self.assertIsNotNone(status, f"still running after {sig.name}")
                self.assertEqual(status, 0, f"after {sig.name} (a negative status is the signal that ended it)")
                self.assertIsNone(case.error_log_text())

    def test_termination_signal_while_a_start_up_box_waits(self):
        # Start-up waits inside a box: the request ends the program at once, quietly, without the window, and a
        # notice closed that way is no OK, so the website stays shut.
        rows = [("update notice", UPDATE_TITLE, dict(docs=self.good_docs(**{"version.txt": "0.0.0"}))),
                ("request error", REQUEST_ERROR_TITLE, dict(docs=self.good_docs(), statuses={"events.json": 500}))]
        for name, title, setup in rows:
            with self.subTest(name), Case(self, **setup) as case:
                case.launch()
                self.wait_box(case, title)
                case.signal(signal.SIGTERM)
                self.assertEqual(case.wait_exit(), 0, f"stderr:\n{case.stderr()}")
                self.assertIsNone(case.error_log_text())
                self.assertEqual(case.browser_calls(), [])
                self.assertFalse(case.ever_shown(main_title()))


if __name__ == "__main__":
    harness.main()
