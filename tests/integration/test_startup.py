"""Start-up of the built program, seen from outside: the version check, and the order of the verdicts on the
four documents that download side by side. The other start-up tests are in test_startup_documents.py and
test_startup_window.py.

    python3 tests/integration/test_startup.py --program build/tavrel-events [--base-url URL] [-v] [-k NAME]

Needs root (private network namespace), Xvfb, openbox, wmctrl, dbus-daemon, at-spi2-core and python3-pyatspi.
"""
import time

import harness
from harness import Case, main_title
from processes import poll_until
from startup_checks import REQUEST_ERROR_TITLE, TEXT_WAIT, UPDATE_LINES, UPDATE_TITLE, StartupCase, stepped_version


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


if __name__ == "__main__":
    harness.main()
