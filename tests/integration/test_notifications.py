"""Alerts as desktop notifications once speech cannot work, seen from outside: the calls the built program makes
to a real notification server (dunst) on the case's session bus, recorded with dbus-monitor, and the activity log.

    python3 tests/integration/test_notifications.py --program build/tavrel-events [--base-url URL] [-v] [-k NAME]

Speech is made to fail as on a machine without speech services: speech-dispatcher's address leads nowhere
(SPEECHD_ADDRESS names a socket under /dev/null, which no daemon can make) and no audio server runs (PULSE_SERVER
names a socket that does not exist). speech-dispatcher then fails at once, flite takes over, lists its voices and
fails at its first text; the worker writes the red line that spoken alerts are not working, and from that text on
the alerts go to the notification server. The program runs under a faked clock shortly before an event, as in
test_alerts.py. The session bus starts no notification server by itself here (notifications.NoActivation): the
servers are those a case starts. Besides the alerts reaching dunst, the cases take the server away: none at all,
one that never answers, dunst killed between the alerts and started again, and a server that leaves the bus when
called, followed by dunst; each outage gives one red line, each return one line that notifications work again,
and the alert after a return reaches the new server. Needs what test_alerts.py needs, plus dunst, dbus-monitor,
gdbus, python3-dbus and python3-gi (scripts/install-deps.sh).
"""
import json
import time
import unittest

import harness
from accessibility import text_lines
from harness import Case, log_entries, main_title
from notifications import CallMonitor, Dunst, LeavingServer, NoActivation, SilentServer, wait_until
from test_alerts import DEFAULT_COLOURS, DOCS, EVENT, PRE, START_LINE, FakedClock, settings_file

BANNER = "~~~ Tavrel Events ~~~"
APP = "Tavrel Events"
DESKTOP_ID = "net.example.tavrel_events"
PRE_LINE = f"{EVENT} will start in {PRE} seconds..."
SPEECH_FAILED = "Spoken alerts are not working ("
SPEECH_GAVE_UP = "). Until they work again, alerts are also shown as desktop notifications."
NOT_AVAILABLE = "Desktop notifications are not available ("
AVAILABLE_AGAIN = "Desktop notifications are available again."
LEFT = "the notification service left the session bus"
NO_REPLY = "Message recipient disconnected from message bus without replying"
RED = "255,0,0"
ANSWER_LIMIT = 5  # seconds the program gives the notification service to answer
LEAD = 35  # seconds from launch to the event's start: start-up and the engines' failures come well before
LINE_WAIT = 90.0  # for an alert line or a notification, counted from the moment it is due
AFTER_START = 3  # seconds after the start alert by which any late line or call would have come
# Where the server goes and comes back between the alerts: more time between them, so that a busy machine can
# restart a server meanwhile.
PRE_LONG = 30
LEAD_LONG = 50
ANUBIS = "Anubis & Isis"
ANUBIS_DOCS = dict(DOCS, **{"events.json": json.dumps({ANUBIS: {"Wednesday": ["18:00"]}})})


def no_speech(case):
    """The environment in which neither speech engine can speak."""
    return {"SPEECHD_ADDRESS": "unix_socket:/dev/null/speechd.sock",
            "PULSE_SERVER": f"unix:{case.dir / 'run' / 'no-audio-server'}"}


class NotificationsTest(harness.NormalClose, unittest.TestCase):

    # -- helpers -------------------------------------------------------------------------------------------------

    def entries(self, case):
        return log_entries(text_lines(case.atspi.text("text", BANNER, prune=["combo box"])))

    def texts(self, case):
        return [text for _, text, _ in self.entries(case)]

    def launch(self, case, clock, config):
        (case.work / "config.txt").write_text(config)
        case.launch({**clock.env(), **no_speech(case)})
        return case.wait_window(main_title())

    def wait_texts(self, case, clock, wanted, due):
        """The activity log's entries once each of `wanted` is there (a text, or a prefix ending in "("),
        waiting until LINE_WAIT seconds after the faked instant `due`."""
        def found(entries):
            texts = [t for _, t, _ in entries]
            return all(any(t == w or (w.endswith("(") and t.startswith(w)) for t in texts) for w in wanted)
        wait = max(0.0, clock.real(due) - time.time()) + LINE_WAIT
        return harness.poll_until(lambda: (e := self.entries(case)) and found(e) and e, wait, interval=0.3,
                                  what=f"the lines {wanted}")

    def one_red(self, entries, prefix, suffix=""):
        """The one entry starting with `prefix` (and ending with `suffix`), which must be red; its index."""
        found = [i for i, (_, t, _) in enumerate(entries) if t.startswith(prefix) and t.endswith(suffix)]
        self.assertEqual(len(found), 1, f"{prefix!r}… in {[t for _, t, _ in entries]}")
        self.assertEqual(entries[found[0]][2], {RED}, f"colour of {entries[found[0]][1]!r}")
        return found[0]

    def index(self, entries, text):
        texts = [t for _, t, _ in entries]
        self.assertEqual(texts.count(text), 1, f"{text!r} in {texts}")
        return texts.index(text)

    def assert_notification(self, call, body):
        self.assertEqual(call.member, "Notify")
        app_name, replaces, icon, summary, sent_body, actions, hints, timeout = call.args
        self.assertEqual((app_name, replaces, icon, summary, sent_body, actions, hints, timeout),
                         (APP, 0, DESKTOP_ID, APP, body, [], {"desktop-entry": DESKTOP_ID}, -1))

    # -- the scenes ----------------------------------------------------------------------------------------------

    def test_alerts_arrive_as_notifications(self):
        clock = FakedClock(lead=LEAD)
        with NoActivation(), Case(self, docs=DOCS, limit=170) as case:
            monitor = CallMonitor(case).start()
            Dunst(case).start(monitor)
            wid = self.launch(case, clock, settings_file())
            entries = self.wait_texts(case, clock, [PRE_LINE, SPEECH_FAILED, START_LINE], clock.start)
            calls = monitor.wait(lambda calls: len(calls) >= 3 and calls, LINE_WAIT,
                                 "the capabilities and two notifications")
            # The red line comes when the pre alert's text fails to be spoken, so after the pre line.
            pre = self.index(entries, PRE_LINE)
            red = self.one_red(entries, SPEECH_FAILED, SPEECH_GAVE_UP)
            self.assertLess(pre, red)
            self.assertEqual([c.member for c in calls], ["GetCapabilities", "Notify", "Notify"], calls)
            self.assert_notification(calls[1], PRE_LINE)
            self.assert_notification(calls[2], START_LINE)
            # Each notification went out with its alert, not before: the faked second of each line, on the wall
            # clock.
            pre_posted = clock.real(clock.start - PRE)
            start_posted = clock.real(clock.start - 1)
            self.assertGreaterEqual(calls[1].time, pre_posted - 1)
            self.assertGreaterEqual(calls[2].time, start_posted)
            speech_lines = [t for _, t, colours in entries if t.startswith("Spoken alerts") and colours == {RED}]
            print(f"\nalert -> notification: pre {calls[1].time - pre_posted:.2f} s, start "
                  f"{calls[2].time - start_posted:.2f} s (from the start of the alert's second); speech lines: "
                  f"{speech_lines}", flush=True)
            case.note(f"pre {calls[1].time - pre_posted:.2f} s, start {calls[2].time - start_posted:.2f} s")

            wait_until(start_posted + AFTER_START, "the moments after the start alert")
            later = self.entries(case)
            self.assertFalse([t for _, t, _ in later if t.startswith(NOT_AVAILABLE)])
            self.one_red(later, SPEECH_FAILED)
            self.assertEqual(len(monitor.program_calls()), 3, monitor.program_calls())
            self.close(case, wid)

    def test_body_is_plain_text_whatever_the_server_reads(self):
        # dunst reads markup in bodies unless told not to, and says so in its capabilities.
        for markup, body in (("full", f"Anubis &amp; Isis will start in {PRE} seconds..."),
                             ("no", f"Anubis & Isis will start in {PRE} seconds...")):
            clock = FakedClock(lead=LEAD)
            with self.subTest(markup=markup), NoActivation(), Case(self, docs=ANUBIS_DOCS, limit=150) as case:
                monitor = CallMonitor(case).start()
                Dunst(case, markup=markup).start(monitor)
                config = json.loads(settings_file())
                del config[EVENT]
                config[ANUBIS] = True
                wid = self.launch(case, clock, json.dumps(config))
                calls = monitor.wait(lambda calls: len(calls) >= 2 and calls, clock.real(clock.start) - time.time()
                                     + LINE_WAIT, "the pre alert's notification")
                self.assertEqual(calls[0].member, "GetCapabilities")
                self.assert_notification(calls[1], body)
                self.close(case, wid)

    def test_no_server_gives_one_line(self):
        clock = FakedClock(lead=LEAD)
        with NoActivation(), Case(self, docs=DOCS, limit=150) as case:
            monitor = CallMonitor(case).start()
            wid = self.launch(case, clock, settings_file())
            self.wait_texts(case, clock, [PRE_LINE, NOT_AVAILABLE, START_LINE], clock.start)
            wait_until(clock.real(clock.start - 1) + AFTER_START, "the moments after the start alert")
            entries = self.entries(case)
            speech = self.one_red(entries, SPEECH_FAILED, SPEECH_GAVE_UP)
            red = self.one_red(entries, NOT_AVAILABLE + "The name org.freedesktop.Notifications was not provided "
                                                        "by any .service files).")
            self.assertLess(speech, red)
            # Asked for the pre alert, and once more for the start alert (the bus might have started a server by
            # then); nothing sent, and no second line.
            self.assertEqual([c.member for c in monitor.program_calls()], ["GetCapabilities", "GetCapabilities"])
            self.close(case, wid)

    def test_silent_server_gives_one_line_after_the_limit(self):
        clock = FakedClock(lead=LEAD)
        with NoActivation(), Case(self, docs=DOCS, limit=150) as case:
            monitor = CallMonitor(case).start()
            SilentServer(case).start()
            wid = self.launch(case, clock, settings_file())
            entries = self.wait_texts(case, clock, [PRE_LINE, NOT_AVAILABLE], clock.start - PRE)
            asked = monitor.program_calls()
            self.assertEqual([c.member for c in asked], ["GetCapabilities"])
            self.one_red(entries, NOT_AVAILABLE + f"the notification service did not answer within {ANSWER_LIMIT} s).")
            # The window went on while the service was waited for; the start alert comes later and asks once more,
            # and when that goes unanswered too, nothing more is said.
            self.wait_texts(case, clock, [START_LINE], clock.start)
            wait_until(clock.real(clock.start - 1) + ANSWER_LIMIT + AFTER_START, "the start alert's call's limit")
            entries = self.entries(case)
            red = self.one_red(entries, NOT_AVAILABLE)
            self.assertLess(red, self.index(entries, START_LINE))
            self.assertNotIn(AVAILABLE_AGAIN, [t for _, t, _ in entries])
            self.assertEqual([c.member for c in monitor.program_calls()], ["GetCapabilities", "GetCapabilities"])
            print(f"\nno answer: asked {asked[0].time - clock.real(clock.start - PRE):.2f} s after the pre alert's "
                  f"second; {entries[red][0]} {entries[red][1]}", flush=True)
            self.close(case, wid)

    def server_goes_and_comes_back(self, first_server, outage, reason, pre_sent):
        """The pre alert meets `first_server`, `outage` (given the case, the monitor and the server) takes it away,
        and one red line with `reason` follows; dunst then starts, one line says notifications work again, and the
        start alert reaches that dunst. `pre_sent`: whether the pre alert's notification went out."""
        clock = FakedClock(lead=LEAD_LONG)
        pre_line = f"{EVENT} will start in {PRE_LONG} seconds..."
        with NoActivation(), Case(self, docs=DOCS, limit=180) as case:
            monitor = CallMonitor(case).start()
            server = first_server(case, monitor)
            wid = self.launch(case, clock, settings_file(**{"Announce Pre Time": str(PRE_LONG)}))
            pre_posted = clock.real(clock.start - PRE_LONG)
            asked = monitor.wait(lambda calls: len(calls) >= (2 if pre_sent else 1) and calls,
                                 pre_posted - time.time() + LINE_WAIT, "the pre alert's calls")
            outage(case, monitor, server, asked)
            entries = self.wait_texts(case, clock, [NOT_AVAILABLE], clock.start - PRE_LONG)
            self.one_red(entries, NOT_AVAILABLE + reason + ").")
            self.assertNotIn(AVAILABLE_AGAIN, [t for _, t, _ in entries])

            Dunst(case, name="dunst-again").start(monitor)
            returned = monitor.owner_changes()[-1]
            self.assertTrue(returned.new, monitor.owner_changes())
            self.wait_texts(case, clock, [AVAILABLE_AGAIN], clock.start - PRE_LONG)
            start_posted = clock.real(clock.start - 1)
            before = len(asked)
            calls = monitor.wait(lambda calls: len(calls) >= before + 2 and calls,
                                 start_posted - time.time() + LINE_WAIT, "the start alert's notification")
            # The new server was asked its capabilities as it came, and the start alert went to it, in its time.
            self.assertEqual([c.member for c in calls[:before]], ["GetCapabilities", "Notify"][:before])
            if pre_sent:
                self.assert_notification(calls[1], pre_line)
            self.assertEqual([c.member for c in calls[before:]], ["GetCapabilities", "Notify"], calls)
            self.assertGreaterEqual(calls[before].time, returned.time)
            self.assert_notification(calls[before + 1], START_LINE)
            self.assertGreaterEqual(calls[before + 1].time, start_posted)
            answer = harness.poll_until(lambda: monitor.answer(calls[before + 1]), LINE_WAIT, interval=0.2,
                                        what="dunst's answer to the start alert")
            self.assertEqual((answer.kind, answer.sender), ("return", returned.new))

            wait_until(start_posted + AFTER_START, "the moments after the start alert")
            entries = self.entries(case)
            red = self.one_red(entries, NOT_AVAILABLE)
            again = self.index(entries, AVAILABLE_AGAIN)
            self.assertLessEqual(entries[again][2], DEFAULT_COLOURS, f"colour of {AVAILABLE_AGAIN!r}")
            self.assertLess(self.index(entries, pre_line), red)
            self.assertLess(red, again)
            self.assertLess(again, self.index(entries, START_LINE))
            self.assertEqual(len(monitor.program_calls()), before + 2, monitor.program_calls())
            back_to_asked = (calls[before].time - returned.time) * 1000
            print(f"\nserver back -> capabilities asked {back_to_asked:.1f} ms; start alert -> notification "
                  f"{calls[before + 1].time - start_posted:.2f} s (from the start of its second)", flush=True)
            case.note(f"back->asked {back_to_asked:.1f} ms")
            self.close(case, wid)

    def test_dunst_restarted_between_alerts(self):
        def kill_after_the_pre_alert(case, monitor, server, asked):
            harness.poll_until(lambda: monitor.answer(asked[1]), LINE_WAIT, interval=0.2,
                               what="dunst's answer to the pre alert")
            server.kill()

        self.server_goes_and_comes_back(lambda case, monitor: Dunst(case).start(monitor), kill_after_the_pre_alert,
                                        LEFT, pre_sent=True)

    def test_server_that_leaves_when_called(self):
        def leaves_by_itself(case, monitor, server, asked):
            self.assertEqual(server.proc.wait(LINE_WAIT), 0, server.proc.stderr())

        self.server_goes_and_comes_back(lambda case, monitor: LeavingServer(case).start(), leaves_by_itself,
                                        NO_REPLY, pre_sent=False)


if __name__ == "__main__":
    harness.main()
