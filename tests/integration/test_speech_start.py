"""The speech engine's start, seen from outside: the window does not wait for it, a speech-dispatcher that never
answers is given up for flite, and when no engine can list its voices start-up fails with a record, also after
the window is up.

    python3 tests/integration/test_speech_start.py --program build/tavrel-events [--base-url URL] [-v] [-k NAME]

speech-dispatcher is made to hang by pointing the program at a socket (SPEECHD_ADDRESS) that accepts connections
and never answers, as a stuck daemon does. flite is taken away by covering its plugin with an empty file in the
test's private mount namespace. Needs what test_alerts.py needs.
"""
import time
import unittest
from pathlib import Path

import harness
from accessibility import text_lines
from audio import AudioServer
from harness import Case, log_entries, main_title, parse_error_log
from processes import poll_until, run
from speechd import HungSpeechDispatcher
from test_alerts import DOCS, EVENT, PRE, START_LINE, FakedClock, settings_file

BANNER = "~~~ Tavrel Events ~~~"
ENGINE_LIMIT = 30  # seconds the program gives an engine to start and list its voices
FALLBACK = ("Spoken alerts are not working with one engine (speechd: starting the engine did not finish within "
            f"{ENGINE_LIMIT} s); now using flite.")
PLUGINS = Path("/usr/lib/x86_64-linux-gnu/qt6/plugins/texttospeech")


class Uninstalled:
    """Engine plugins covered by an empty file for the length of a case, so Qt finds no such engines."""

    def __init__(self, *engines):
        self.plugins = [PLUGINS / f"libqtexttospeech_{engine}.so" for engine in engines]

    def __enter__(self):
        for plugin in self.plugins:
            if not plugin.is_file():
                raise unittest.SkipTest(f"{plugin} is not installed")
        for plugin in self.plugins:
            run(["mount", "--bind", "/dev/null", str(plugin)], check=True)
        return self

    def __exit__(self, *exc):
        for plugin in self.plugins:
            run(["umount", "-l", str(plugin)])


class SpeechStartTest(unittest.TestCase):

    def entries(self, case):
        return log_entries(text_lines(case.atspi.text("text", BANNER, prune=["combo box"])))

    def texts(self, case):
        return [text for _, text, _ in self.entries(case)]

    def test_hung_speech_dispatcher_is_given_up_for_flite(self):
        clock = FakedClock(lead=ENGINE_LIMIT + 25)
        pre_line = f"{EVENT} will start in {PRE} seconds..."
        with Case(self, docs=DOCS, limit=240) as case:
            daemon = HungSpeechDispatcher(case.dir / "run" / "hung-speechd.sock")
            audio = AudioServer(case)
            audio.start()
            try:
                (case.work / "config.txt").write_text(settings_file())
                case.launch({**clock.env(), **daemon.env()})
                wid = case.wait_window(main_title())
                shown = time.time() - case.launched_at
                print(f"\nlaunch -> window with a hung speech-dispatcher: {shown:.2f} s", flush=True)
                case.note(f"window {shown:.2f} s")
                # The window came while the engine was still being waited for: the program had asked the socket
                # and had not yet given up on it.
                self.assertNotIn(FALLBACK, self.texts(case), "the window waited for the engine's limit")
                poll_until(lambda: daemon.accepted > 0, 60, interval=0.1, what="the program to ask speech-dispatcher")

                # After the limit flite takes over, says so once, and speaks both alerts.
                poll_until(lambda: FALLBACK in self.texts(case), ENGINE_LIMIT + 60, interval=0.5,
                           what="the line saying flite took over")
                poll_until(lambda: all(t in self.texts(case) for t in (pre_line, START_LINE)),
                           max(0.0, clock.real(clock.start) - time.time()) + 60, interval=0.5,
                           what="both alert lines")
                start_post = clock.real(clock.start - 1)
                poll_until(lambda: audio.stretches(since=start_post), 60, interval=0.3,
                           what="speech after the start alert")
                texts = self.texts(case)
                for line in (FALLBACK, pre_line, START_LINE):
                    self.assertEqual(texts.count(line), 1, f"{line!r} in {texts}")
                self.assertIn("tavrel-events", audio.stream_owners, "flite, inside the program, played nothing")
                self.assertNotIn("speech-dispatcher", audio.stream_owners)
                case.close_window(wid)
                self.assertEqual(case.wait_exit(30), 0, case.stderr())
                self.assertIsNone(case.error_log_text())
            finally:
                audio.stop()
                daemon.close()

    def test_no_engine_fails_start_up_after_the_window(self):
        # speech-dispatcher hangs and flite is missing: by the time the program gives up, its window is up.
        with Uninstalled("flite"), Case(self, docs=DOCS, limit=180) as case:
            daemon = HungSpeechDispatcher(case.dir / "run" / "hung-speechd.sock")
            try:
                (case.work / "config.txt").write_text(settings_file())
                case.launch(daemon.env())
                case.wait_window(main_title())
                status = case.wait_exit(ENGINE_LIMIT + 60)
                self.assertEqual(status, 0, f"{case.program.status_text()}; stderr:\n{case.stderr()}")
                records = parse_error_log(case.error_log_text() or "")
                self.assertEqual(len(records), 1, case.error_log_text())
                description = "\n".join(records[0][1])
                self.assertIn("start-up step 8: create_settings_frame", description)
                self.assertIn("the text-to-speech engine cannot list its voices: speechd: starting the engine did "
                              f"not finish within {ENGINE_LIMIT} s; flite: the engine is not installed", description)
                # The record is also on standard error, as for every failed start-up.
                self.assertIn("cannot list its voices", case.stderr())
            finally:
                daemon.close()

    def test_no_engine_at_all_fails_start_up(self):
        # Neither engine is installed: the failure comes at once, with the same record.
        with Uninstalled("speechd", "flite"), Case(self, docs=DOCS, limit=180) as case:
            (case.work / "config.txt").write_text(settings_file())
            case.launch()
            status = case.wait_exit(90)
            self.assertEqual(status, 0, f"{case.program.status_text()}; stderr:\n{case.stderr()}")
            records = parse_error_log(case.error_log_text() or "")
            self.assertEqual(len(records), 1, case.error_log_text())
            self.assertIn("the text-to-speech engine cannot list its voices: speechd: the engine is not installed; "
                          "flite: the engine is not installed", "\n".join(records[0][1]))


if __name__ == "__main__":
    harness.main()
