"""Start-up of the built program and its first look: the resource files, the error log, and the main window
(title, activity log lines and colours, footer clock).

    python3 tests/integration/test_startup_window.py --program build/tavrel-events [--base-url URL] [-v] [-k NAME]

Needs root (private network namespace), Xvfb, openbox, wmctrl, dbus-daemon, at-spi2-core and python3-pyatspi.
"""
import time

import harness
from accessibility import text_lines
from harness import EXIT_WAIT, Case, local_stamps, log_entries, main_title, parse_error_log
from startup_checks import (BANNER, BLUE, DEFAULT_COLOURS, DISCLAIMER, HINTS, PURPLE, SERVER_DELAY, StartupCase)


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

    def check_server_clock(self, case):
        """The footer shows UTC+3 minus the server delay, and moves on with the real clock: sampled for about
        five seconds at a time, every value lies within the few seconds before the true server time at the moment it
        was read, and where two readings made within 0.75 s see different values, they are one second apart: no
        second is skipped. Readings further apart may both miss a second shown between them (on a busy machine a
        reading can take that long), so they prove nothing either way; sampling goes on, up to four times, until
        three changes have been seen up close."""
        compared = 0
        series = []
        for _ in range(4):
            samples = case.sample_label(r"Server Time: \d\d:\d\d:\d\d", seconds=5.5, interval=0.1)
            self.assertTrue(samples)
            batch = []
            for before, name, after in samples:
                self.assertIsNotNone(name, "no label 'Server Time: HH:MM:SS'")
                h, m, s = (int(x) for x in name[len("Server Time: "):].split(":"))
                shown = h * 3600 + m * 60 + s
                true_now = (int(after) + 3 * 3600 - SERVER_DELAY) % 86400
                lag = (true_now - shown) % 86400
                self.assertLessEqual(lag, 3, f"{name} read at {after:.3f}: server time then was "
                                             f"{time.strftime('%H:%M:%S', time.gmtime(true_now))}")
                batch.append((before, after, shown))
            self.assertGreaterEqual(len({shown for _, _, shown in batch}), 4, f"the clock barely moved: {batch}")
            for (before, _, a), (_, after, b) in zip(batch, batch[1:]):
                if a != b and after - before < 0.75:
                    compared += 1
                    self.assertEqual((b - a) % 86400, 1, f"the clock stepped from {a} to {b} s after midnight")
            series += batch
            if compared >= 3:
                return
        self.fail(f"too few changes seen up close: {series}")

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
