"""Speech that cannot take the program down, seen from outside: flite as the only engine (speech-dispatcher's
address leads nowhere) speaking into a private PulseAudio that records what is played, with faults a player's
desktop has: texts flite fails on, the audio server killed and started again between alerts, and the speech host
(the program's child process that owns the engine) killed or stopped in the middle of an alert.

    python3 tests/integration/test_speech_faults.py --program build/tavrel-events [--base-url URL] [-v] [-k NAME]

Every alert must be voiced or, when no engine can say it, reach the desktop as a notification (a real dunst on the
case's session bus); the program stays up and closes normally. The program runs under a faked clock as in
test_alerts.py. Needs what test_alerts.py and test_notifications.py need.
"""
import json
import os
import signal
import time
import unittest

import harness
from accessibility import text_lines
from audio import AudioServer
from harness import Case, log_entries, main_title
from notifications import CallMonitor, Dunst, NoActivation
from processes import alive, children_of, poll_until
from test_alerts import FakedClock

BANNER = "~~~ Tavrel Events ~~~"
LINE_WAIT = 90.0  # for an alert line, a sound or a notification, counted from the moment it is due
QUIET_LIMIT = 5.0  # the program's limit on a speaking host that stops answering
DOCS_BASE = {"config.yaml": 'server_delay_new: 0\ndisclaimer: ""\n', "tooltips.yaml": "{}\n"}
NOT_WORKING = "Spoken alerts are not working ("


def docs(*events):
    return dict(DOCS_BASE, **{"events.json": json.dumps({e: {"Wednesday": ["18:00"]} for e in events})})


def settings_file(events, pre):
    values = {"Sound Alerts": True, "Voice Name": "", "Announce Start": True, "Announce Pre": True,
              "Announce Pre Time": str(pre), "Alert Volume": 100}
    values.update({e: True for e in events})
    return json.dumps(values)


def flite_only(case):
    """speech-dispatcher cannot be reached, so flite speaks."""
    return {"SPEECHD_ADDRESS": "unix_socket:/dev/null/speechd.sock"}


def speech_hosts(pid):
    """The program's living speech hosts: its children started with --speech-host."""
    hosts = []
    for child in children_of(pid):
        try:
            with open(f"/proc/{child}/cmdline", "rb") as f:
                if b"--speech-host" in f.read().split(b"\0"):
                    hosts.append(child)
        except OSError:
            pass
    return hosts


class SpeechFaultsTest(harness.NormalClose, unittest.TestCase):

    def entries(self, case):
        return log_entries(text_lines(case.atspi.text("text", BANNER, prune=["combo box"])))

    def texts(self, case):
        return [text for _, text, _ in self.entries(case)]

    def launch(self, case, clock, events, pre):
        (case.work / "config.txt").write_text(settings_file(events, pre))
        case.launch({**clock.env(), **flite_only(case)})
        return case.wait_window(main_title())

    def wait_line(self, case, clock, line, due):
        poll_until(lambda: line in self.texts(case), max(0.0, clock.real(due) - time.time()) + LINE_WAIT,
                   interval=0.3, what=f"the line {line!r}")

    def wait_sound(self, audio, since, what):
        """The first stretch of sound from `since` (wall clock) on."""
        return poll_until(lambda: (audio.stretches(since=since) or [None])[0], LINE_WAIT, interval=0.05,
                          what=what)

    def wait_voiced_or_notified(self, audio, monitor, since, line):
        """Sound from `since` on, or a notification of `line`: "voiced" or "notified"."""
        def outcome():
            if audio.stretches(since=since):
                return "voiced"
            if any(c.member == "Notify" and c.args[4] == line for c in monitor.program_calls()):
                return "notified"
            return None
        return poll_until(outcome, LINE_WAIT, interval=0.05, what=f"{line!r} voiced or notified")

    # -- the scenes ----------------------------------------------------------------------------------------------

    def test_texts_flite_fails_on(self):
        """Three events at once: flite fails on some of their texts (the pre texts of Tavrels Clash and BA Party,
        the start text of Daily Reset). Each of the two alerts is voiced, and an alert with a text that could not
        be said is also notified, once; the program stays up."""
        events = ["Tavrels Clash", "BA Party", "Daily Reset"]
        pre = 20
        clock = FakedClock(lead=35)
        pre_line = "Tavrels Clash, BA Party, Daily Reset will start in 20 seconds..."
        start_line = "Tavrels Clash, BA Party, Daily Reset has started..."
        with NoActivation(), Case(self, docs=docs(*events), limit=200) as case:
            audio = AudioServer(case)
            audio.start()
            monitor = CallMonitor(case).start()
            Dunst(case).start(monitor)
            wid = self.launch(case, clock, events, pre)
            self.wait_line(case, clock, start_line, clock.start)
            start_posted = clock.real(clock.start - 1)
            # Every text of the start alert has been tried once sound has stopped for a while, or after the limit.
            poll_until(lambda: time.time() - max([start_posted] + [e for _, e, _ in audio.stretches(start_posted)])
                       > 4.0, LINE_WAIT, interval=0.3, what="the start alert's texts to be tried")
            self.assertIsNone(case.program.poll(), f"the program ended: {case.program.status_text()}")
            texts = self.texts(case)
            for line in (pre_line, start_line):
                self.assertEqual(texts.count(line), 1, texts)
            pre_posted = clock.real(clock.start - pre)
            pre_sound = [s for s in audio.stretches(pre_posted) if s[0] < start_posted]
            start_sound = audio.stretches(start_posted)
            notified = [c.args[4] for c in monitor.program_calls() if c.member == "Notify"]
            print(f"\npre alert: {len(pre_sound)} stretches of sound; start alert: {len(start_sound)}; "
                  f"notified: {notified}", flush=True)
            # Each alert reached the player: voiced (at least its other texts), or notified.
            self.assertTrue(pre_sound or pre_line in notified, "the pre alert was neither voiced nor notified")
            self.assertTrue(start_sound or start_line in notified, "the start alert was neither voiced nor notified")
            # Each alert at most once as a notification, and only with the red line that says why.
            self.assertLessEqual(set(notified), {pre_line, start_line}, notified)
            self.assertEqual(len(notified), len(set(notified)), notified)
            if notified:
                self.assertEqual(len([t for t in texts if t.startswith(NOT_WORKING)]), 1, texts)
            self.close(case, wid)

    def test_audio_server_restart_between_alerts(self):
        """The audio server is killed and started again between the pre and the start alert: the program stays up
        and the start alert is voiced through the new server, or notified where flite cannot say it."""
        event = "Ghost Hunt"
        pre = 20
        clock = FakedClock(lead=35)
        with NoActivation(), Case(self, docs=docs(event), limit=170) as case:
            audio = AudioServer(case)
            audio.start()
            monitor = CallMonitor(case).start()
            Dunst(case).start(monitor)
            wid = self.launch(case, clock, [event], pre)
            pre_line = f"{event} will start in {pre} seconds..."
            self.wait_line(case, clock, pre_line, clock.start - pre)
            pre_posted = clock.real(clock.start - pre)
            if self.wait_voiced_or_notified(audio, monitor, pre_posted, pre_line) == "voiced":
                poll_until(lambda: time.time() - audio.stretches(pre_posted)[-1][1] > 1.0, LINE_WAIT, interval=0.1,
                           what="the pre alert's speech to end")
            self.assertLess(time.time(), clock.real(clock.start - 1) - 2, "no time left to restart the audio server")
            audio.restart()
            restarted = time.time()
            start_line = f"{event} has started..."
            self.wait_line(case, clock, start_line, clock.start)
            posted = clock.real(clock.start - 1)
            heard = self.wait_voiced_or_notified(audio, monitor, max(restarted, posted), start_line)
            print(f"\nstart alert {heard} {time.time() - posted:.2f} s after it was posted", flush=True)
            self.assertIsNone(case.program.poll(), f"the program ended: {case.program.status_text()}")
            self.close(case, wid)

    def test_host_killed_and_stopped_mid_alert(self):
        """The speech host is killed (SIGKILL) while it speaks, and later stopped (SIGSTOP) while it speaks: each
        time the program ends what is left of it and starts a new host, which says the text again (or, where flite
        then fails on it, its alert is notified); no host outlives the program. Two events a minute apart give four
        alerts, so that flite, which fails on texts at random on a busy machine, speaks at least two of them."""
        events = {"Ghost Hunt": "18:00", "Roc": "18:01"}
        pre = 20
        clock = FakedClock(lead=35)
        schedule = json.dumps({e: {"Wednesday": [t]} for e, t in events.items()})
        with NoActivation(), Case(self, docs=dict(DOCS_BASE, **{"events.json": schedule}), limit=240) as case:
            audio = AudioServer(case)
            audio.start()
            monitor = CallMonitor(case).start()
            Dunst(case).start(monitor)
            wid = self.launch(case, clock, list(events), pre)
            pid = case.program.pid
            since = clock.real(clock.start - pre)
            faults = []
            for fault in (signal.SIGKILL, signal.SIGSTOP):
                sound = self.wait_sound(audio, since, f"speech to {fault.name} its host")
                hosts = speech_hosts(pid)
                self.assertEqual(len(hosts), 1, hosts)
                faulted_at = time.time()
                notified_before = len([c for c in monitor.program_calls() if c.member == "Notify"])
                case.note(f"{fault.name} to host {hosts[0]}, speaking since {faulted_at - sound[0]:.2f} s")
                os.kill(hosts[0], fault)
                # Ended by the program (a stopped host once its silence passes the limit) and replaced.
                poll_until(lambda: not alive(hosts[0]), QUIET_LIMIT + LINE_WAIT, interval=0.1,
                           what=f"the {fault.name} host to be gone")
                gone_at = time.time()

                def outcome():
                    if audio.stretches(since=gone_at):
                        return "voiced again"
                    if len([c for c in monitor.program_calls() if c.member == "Notify"]) > notified_before:
                        return "notified"
                    return None
                how = poll_until(outcome, LINE_WAIT, interval=0.05, what=f"the text after {fault.name}")
                faults.append(f"{fault.name}: host gone {gone_at - faulted_at:.2f} s after the signal, then {how} "
                              f"{time.time() - gone_at:.2f} s later")
                since = time.time()
            print("\n" + "; ".join(faults), flush=True)
            self.assertIsNone(case.program.poll(), f"the program ended: {case.program.status_text()}")
            last_hosts = speech_hosts(pid)
            self.close(case, wid)
            poll_until(lambda: not any(alive(h) for h in last_hosts), 30, interval=0.1,
                       what="the speech host to end with the program")

if __name__ == "__main__":
    harness.main()
