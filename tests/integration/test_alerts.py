"""Spoken alerts of the built program, end to end: the alert lines of the activity log, the speech that reaches a
real audio server, silence at volume 0, and closing while the speech engine hangs.

    python3 tests/integration/test_alerts.py --program build/tavrel-events [--base-url URL] [-v] [-k NAME]

The program runs under a faked clock (libfaketime, offset from the real one by a whole number of seconds, so the
program's seconds begin when the real ones do) set shortly before Wednesday 18:00:00 server time, when "Ghost
Hunt" begins, with a config.txt that ticks it and turns on sound alerts and both announcements. Speech goes
through the program's own choice of engine (speech-dispatcher, else flite) to a private PulseAudio whose sink
records what is played, each sample with its wall-clock instant (audio.py), and no call goes to the desktop's
notification service (recorded with dbus-monitor, notifications.py). The delay from an alert to its first
audible sample and the time from closing the window to the process's end are printed, never asserted.

Needs what test_events_tab.py needs, plus pulseaudio, pactl and the speech packages of scripts/install-deps.sh.
"""
import datetime
import json
import re
import statistics
import time
import unittest
from zoneinfo import ZoneInfo

import harness
from accessibility import text_lines
from audio import AUDIBLE, AudioServer
from harness import PROGRAM_TZ, Case, log_entries, main_title
from notifications import CallMonitor
from processes import poll_until
from speech_check import sox_stats

BANNER = "~~~ Tavrel Events ~~~"
FAKETIME_LIB = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
SERVER_ZONE = datetime.timezone(datetime.timedelta(hours=3))
EVENT = "Ghost Hunt"
SCHEDULE = json.dumps({EVENT: {"Wednesday": ["18:00"]}})
# version.txt is not given: the harness serves the program's own version.
DOCS = {"events.json": SCHEDULE, "config.yaml": 'server_delay_new: 0\ndisclaimer: ""\n', "tooltips.yaml": "{}\n"}
PRE = 15  # the seconds entry: the pre alert comes this many seconds before the start
START_LINE = f"{EVENT} has started..."
FAILURE = "Spoken alerts are not working ("  # the worker's line when no engine works
FALLBACK = "Spoken alerts are not working with one engine ("  # ... when one failed and the next took over
DEFAULT_COLOURS = {"default", "0,0,0"}  # fg-color of text in the default colour
LINE_WAIT = 90.0  # for an alert line to appear, counted from the moment it is due
CLOSE_LIMIT = 20.0  # for the process to end once the window is closed
# speech-dispatcher's log line when it loads the symbol tables of the language a text is spoken in
SPEECHD_LANGUAGE = re.compile(r"Failed to load symbols '[^']*' for locale '([^']*)'")
QUIET_AFTER_SPEECH = 1.5  # seconds of silence after which the last text counts as spoken
SILENT_SPAN = 6.0  # seconds after the start alert over which volume 0 must stay silent


def settings_file(**overrides):
    values = {EVENT: True, "Sound Alerts": True, "Voice Name": "", "Announce Start": True, "Announce Pre": True,
              "Announce Pre Time": str(PRE), "Alert Volume": 50}
    values.update(overrides)
    return json.dumps(values)


def stamp(epoch):
    """The activity log's "[HH:MM:SS]" for a faked instant, in the program's zone."""
    return datetime.datetime.fromtimestamp(epoch, ZoneInfo(PROGRAM_TZ)).strftime("[%H:%M:%S]")


class FakedClock:
    """Wednesday 18:00:00 server time of the coming week (`start`, faked epoch seconds), reached `lead` seconds
    after launch."""

    def __init__(self, lead):
        now = datetime.datetime.now(SERVER_ZONE)
        wednesday = now + datetime.timedelta(days=(2 - now.weekday()) % 7 or 7)
        self.start = int(wednesday.replace(hour=18, minute=0, second=0, microsecond=0).timestamp())
        self.lead = lead
        self.offset = None

    def env(self):
        self.offset = self.start - self.lead - round(time.time())
        return {"LD_PRELOAD": FAKETIME_LIB, "FAKETIME": f"{self.offset:+d}s", "FAKETIME_DONT_FAKE_MONOTONIC": "1"}

    def real(self, faked):
        """The wall-clock instant at which the program's clock shows `faked`."""
        return faked - self.offset

    def faked(self, real):
        return int(real) + self.offset


class LogFollower:
    """Lines appended to a file that another process writes, read from where the last call stopped."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.rest = b""

    def new_lines(self):
        if not self.path.is_file():
            return []
        with open(self.path, "rb") as f:
            f.seek(self.offset)
            data = f.read()
        self.offset += len(data)
        data = self.rest + data
        lines = data.split(b"\n")
        self.rest = lines.pop()
        return [line.decode(errors="replace") for line in lines]


def median_text(values):
    return f"min {min(values):.2f} s, median {statistics.median(values):.2f} s over {len(values)}"


class AlertsTest(unittest.TestCase):
    delays = []  # (alert, seconds from posting to the first audible sample), over the whole run

    @classmethod
    def tearDownClass(cls):
        if cls.delays:
            print(f"\nalert posted -> first audible sample: {median_text([d for _, d in cls.delays])} "
                  f"({', '.join(f'{a} {d:.2f} s' for a, d in cls.delays)})", flush=True)

    # -- helpers -------------------------------------------------------------------------------------------------

    def launch(self, case, clock, config, extra_env=None):
        (case.work / "config.txt").write_text(config)
        case.launch({**clock.env(), **(extra_env or {})})
        wid = case.wait_window(main_title())
        return wid, clock.faked(time.time())

    def entries(self, case):
        """The activity log's entries. The voice list, with thousands of voices, is not walked."""
        return log_entries(text_lines(case.atspi.text("text", BANNER, prune=["combo box"])))

    def wait_lines(self, case, clock, texts):
        """The activity log's entries once every text of `texts` is in it, waiting until LINE_WAIT seconds after
        the start of the occurrence."""
        def ready():
            entries = self.entries(case)
            return entries if all(any(t == text for _, t, _ in entries) for text in texts) else None
        wait = max(0.0, clock.real(clock.start) - time.time()) + LINE_WAIT
        return poll_until(ready, wait, interval=0.3, what=f"the lines {texts}")

    def check_alert_lines(self, entries, clock, pre_line, pre_seconds, shown_at):
        """Each alert line exactly once, in the default colour, at the right second. Returns the faked second
        in which each alert was posted: {"pre": s, "start": s}."""
        texts = self.assert_once(entries, [pre_line, START_LINE])
        by_text = {text: (stamp_text, colours) for stamp_text, text, colours in entries}
        # The start line is stamped one second ahead: with the second at which the occurrence begins.
        self.assertEqual(by_text[START_LINE][0], stamp(clock.start), "the start line's stamp")
        # The pre line comes in the refresh that first sees P seconds or less: exactly P before the start when
        # the program was already running then, else in its first refresh, before the window showed.
        due = clock.start - pre_seconds
        allowed = {stamp(s): s for s in range(due, max(due, shown_at) + 1)}
        self.assertIn(by_text[pre_line][0], allowed, f"the pre line's stamp; the window showed at "
                                                     f"{stamp(shown_at)}")
        for line in (pre_line, START_LINE):
            self.assertLessEqual(by_text[line][1], DEFAULT_COLOURS, f"colour of {line!r}")
        self.assertFalse([t for t in texts if t.startswith(FAILURE)], "the speech worker reported a failure")
        print(f"\nalert lines: {by_text[pre_line][0]} {pre_line} | {by_text[START_LINE][0]} {START_LINE}", flush=True)
        return {"pre": allowed[by_text[pre_line][0]], "start": clock.start - 1}

    def assert_once(self, entries, lines):
        texts = [text for _, text, _ in entries]
        for line in lines:
            self.assertEqual(texts.count(line), 1, f"{line!r} in the activity log {texts}")
        return texts

    def close(self, case, wid):
        """Closes the window as a user does; returns the seconds until the process was gone."""
        config = (case.work / "config.txt").read_bytes()
        started = time.monotonic()
        case.close_window(wid)
        status = case.wait_exit(CLOSE_LIMIT)
        took = time.monotonic() - started
        self.assertEqual(status, 0, f"the program did not end with status 0 within {CLOSE_LIMIT:.0f} s of "
                                    f"closing ({case.program.status_text()}); stderr:\n{case.stderr()}")
        # Closing saves nothing and is no failure.
        self.assertEqual((case.work / "config.txt").read_bytes(), config, "config.txt changed on closing")
        self.assertIsNone(case.error_log_text(), "error.log written")
        return took

    @staticmethod
    def engine_heard(audio, entries):
        """Which engine's stream reached the sink, by the process that played it, and any fallback line."""
        owners = sorted(audio.stream_owners, key=audio.stream_owners.get)
        fallback = [text for _, text, _ in entries if text.startswith(FALLBACK)]
        if "speech-dispatcher" in owners:
            engine = "speech-dispatcher"
        elif "tavrel-events" in owners:
            engine = "flite (in the program)"
        else:
            engine = "none"
        return engine, owners, fallback

    # -- the scenes ----------------------------------------------------------------------------------------------

    def test_alerts_are_logged_and_spoken_in_order(self):
        clock = FakedClock(lead=40)
        pre_line = f"{EVENT} will start in {PRE} seconds..."
        with Case(self, docs=DOCS, limit=170) as case:
            audio = AudioServer(case)
            audio.start()
            notifications = CallMonitor(case).start()
            try:
                wid, shown_at = self.launch(case, clock, settings_file())
                launched = case.launched_at
                entries = self.wait_lines(case, clock, [pre_line, START_LINE])
                posted = self.check_alert_lines(entries, clock, pre_line, PRE, shown_at)
                pre_post, start_post = clock.real(posted["pre"]), clock.real(posted["start"])

                def spoken():
                    after = audio.stretches(since=start_post)
                    return after and audio.recorded_until() - after[-1][1] >= QUIET_AFTER_SPEECH
                poll_until(spoken, LINE_WAIT, interval=0.3, what="speech after the start alert")
                stretches = audio.stretches(since=launched)
                later = self.entries(case)
                self.assert_once(later, [pre_line, START_LINE])  # and no second alert in the refreshes since
                engine, owners, fallback = self.engine_heard(audio, later)
                print(f"engine that spoke: {engine} (playback streams of {owners}); fallback lines: {fallback}",
                      flush=True)
                case.note(f"engine {engine}")

                self.assertFalse([s for s in stretches if s[0] < pre_post], "sound before the first alert")
                pre_sound = [s for s in stretches if s[0] < start_post]
                start_sound = [s for s in stretches if s[0] >= start_post]

                def length(found):
                    return sum(end - begin for begin, end, _ in found)
                print(f"stretches of sound after the alerts (s): "
                      f"{[(round(b - pre_post, 2), round(e - pre_post, 2)) for b, e, _ in stretches]}", flush=True)
                if pre_sound:
                    # The pre text was spoken before the start alert came: two texts in posting order, the
                    # pre text the longer one.
                    self.assertLess(pre_sound[-1][1], start_post, "the pre text was still being spoken")
                    self.assertTrue(start_sound, "no sound after the start alert")
                    self.assertGreater(length(pre_sound), length(start_sound), "pre text longer than start text")
                    self.assertGreater(length(start_sound), 0.5, "the start text is too short to be speech")
                    AlertsTest.delays += [("pre", pre_sound[0][0] - pre_post),
                                          ("start", start_sound[0][0] - start_post)]
                else:
                    # The engine was still starting when the start alert came: both texts after it.
                    print("the engine spoke nothing before the start alert; both texts followed it", flush=True)
                    self.assertGreater(length(start_sound), 2.0, "too little sound for two texts")
                    AlertsTest.delays.append(("pre (engine still starting)", start_sound[0][0] - pre_post))
                self.assertLess(clock.real(shown_at) - launched, clock.lead, "start-up took longer than the lead")
                if engine == "speech-dispatcher":
                    # With no voice chosen the texts are spoken in the program's own language (LANG=C.UTF-8,
                    # which speech-dispatcher calls "c"), not in one met while the voices were listed.
                    log = LogFollower(case.dir / "run" / "speech-dispatcher" / "log" / "speech-dispatcher.log")
                    languages = {m[1] for line in log.new_lines() if (m := SPEECHD_LANGUAGE.search(line))}
                    print(f"speech-dispatcher spoke in: {sorted(languages)}", flush=True)
                    self.assertLessEqual(languages, {"c"}, "texts spoken in another language")
                # sox's view of the same recording: from the first to the last sound, a speech-like level.
                seconds, rms = sox_stats(str(audio.save(case.logs / "recording.raw")))
                print(f"sox: {seconds:.2f} s from the first to the last sound, RMS {rms:.1f} dB", flush=True)
                self.assertGreater(seconds, 2.0, "too little sound")
                self.assertGreater(rms, -40.0, "too quiet for speech")
                # While speech works, the alerts go to no desktop notification service.
                self.assertEqual(notifications.calls(), [], "calls to the notification service")

                took = self.close(case, wid)
                print(f"close -> process gone (working engine): {took:.2f} s", flush=True)
                case.note(f"close {took:.2f} s")
            finally:
                audio.stop()

    def test_volume_zero_is_silent(self):
        clock = FakedClock(lead=25)
        pre_line = f"{EVENT} will start in {PRE} seconds..."
        with Case(self, docs=DOCS, limit=150) as case:
            audio = AudioServer(case)
            audio.start()
            try:
                wid, shown_at = self.launch(case, clock, settings_file(**{"Alert Volume": 0}))
                launched = case.launched_at
                entries = self.wait_lines(case, clock, [pre_line, START_LINE])
                posted = self.check_alert_lines(entries, clock, pre_line, PRE, shown_at)
                start_post = clock.real(posted["start"])
                # The engine played its texts (a stream of the speaking process reached the sink), and the sink
                # has played on for a while after the last alert.
                poll_until(lambda: self.engine_heard(audio, [])[0] != "none"
                           and audio.recorded_until() >= start_post + SILENT_SPAN,
                           LINE_WAIT, interval=0.3, what="the engine's playback stream")
                later = self.entries(case)
                self.assert_once(later, [pre_line, START_LINE])
                engine, owners, fallback = self.engine_heard(audio, later)
                print(f"volume 0: engine {engine}, playback streams of {owners}; fallback lines: {fallback}",
                      flush=True)
                self.assertLess(audio.peak(since=launched), AUDIBLE, "sound at volume 0")
                self.assertFalse([t for _, t, _ in later if t.startswith(FAILURE)],
                                 "the speech worker reported a failure")
                self.close(case, wid)
            finally:
                audio.stop()

    def test_closing_does_not_wait_for_a_hanging_engine(self):
        # No audio server: speech-dispatcher takes the text and never finishes speaking it.
        clock = FakedClock(lead=60)
        pre_line = f"{EVENT} will start in 10 minutes..."  # an empty seconds entry: 600 s
        with Case(self, docs=DOCS, limit=150) as case:
            nowhere = case.dir / "run" / "no-audio-server"
            wid, shown_at = self.launch(case, clock, settings_file(**{"Announce Pre Time": ""}),
                                        {"PULSE_SERVER": f"unix:{nowhere}"})
            self.assertLess(shown_at, clock.start - 1, "start-up took longer than the lead")
            poll_until(lambda: any(t == pre_line for _, t, _ in self.entries(case)), LINE_WAIT, interval=0.3,
                       what="the pre alert line")
            # speech-dispatcher logs the moment it fails to open audio for the text; from then on it says it
            # is speaking, for ever. If it cannot run at all, flite takes over and fails at once instead.
            speechd_log = LogFollower(case.dir / "run" / "speech-dispatcher" / "log" / "speech-dispatcher.log")

            def engine_stuck():
                if any("Opening audio failed" in line for line in speechd_log.new_lines()):
                    return "speech-dispatcher is speaking with no audio"
                failed = [t for _, t, _ in self.entries(case) if t.startswith(FAILURE)]
                return f"no engine hung: {failed[0]}" if failed else None
            state = poll_until(engine_stuck, LINE_WAIT, interval=0.3, what="the engine to take the text")
            texts = [t for _, t, _ in self.entries(case)]
            if state.startswith("speech-dispatcher"):
                self.assertFalse([t for t in texts if t.startswith(FAILURE)],
                                 "the worker gave up before the window was closed")
            took = self.close(case, wid)
            print(f"\nclose -> process gone ({state}): {took:.2f} s", flush=True)
            case.note(f"close {took:.2f} s ({state})")


if __name__ == "__main__":
    harness.main()
