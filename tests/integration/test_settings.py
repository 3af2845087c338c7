"""The settings file of the built program, seen from outside: the created file's bytes, completion and
write-back, stored values shown in the window, "Save Settings", and files that must be left untouched; the voice
list and the volume slider worked with the real pointer and keyboard; and two real parts the stored settings lead
to: the voice speech-dispatcher speaks with, and the window's size and place under openbox.

    python3 tests/integration/test_settings.py --program build/tavrel-events [--base-url URL] [-v] [-k NAME]

The scenes with the real pointer and keyboard need xdotool; the voice's scene needs pulseaudio and
speech-dispatcher.
"""
import datetime
import json
import re
import shutil
import unittest

import harness
from accessibility import find_nodes
from audio import AudioServer
from harness import Case, main_title, parse_error_log
from processes import poll_until, run

EXIT_WAIT = 90.0

DEFAULTS = {
    "Tavrels Clash": False, "Unique Clash": False, "Styria Clash": False, "Carnage Arena": False,
    "Ghost Hunt": False, "BA Random": False, "BA Party": False, "BA Guild": False, "BA Flag": False,
    "BA Job": False, "Special Trade": False, "Fence Trade": False, "Capture the Flag": False, "SA Solo": False,
    "SA Party": False, "Anubis & Isis": False, "Selket & Neith": False, "Haroeris & Seth": False,
    "Fortress War": False, "Daily Reset": False, "Clash of the Gods": False, "Sound Alerts": False,
    "Voice Name": "", "Announce Start": False, "Announce Pre": False, "Announce Pre Time": 60,
    "Alert Volume": 50, "Window Size": "500x500",
}
EVENTS = ["Tavrels Clash", "Unique Clash", "Carnage Arena", "Ghost Hunt", "BA Random", "BA Party", "BA Flag",
          "BA Job", "BA Guild", "SA Solo", "SA Party", "Clash of the Gods", "Special Trade", "Fence Trade",
          "Capture the Flag", "Styria Clash", "Anubis & Isis", "Selket & Neith", "Haroeris & Seth", "Roc",
          "Medusa", "Fortress War", "Daily Reset"]


def file_text(settings):
    """The file as the program writes it: one line, ", " and ": ", ASCII with \\u escapes."""
    return json.dumps(settings, ensure_ascii=True)


def nodes(tree, role, name):
    return find_nodes(tree, lambda n: n["role"] == role and n["name"] == name)


class SettingsCase(unittest.TestCase):

    def start(self, case):
        case.launch()
        return case.wait_window(main_title(), timeout=60)

    def config(self, case):
        path = case.work / "config.txt"
        return path.read_bytes() if path.exists() else None

    def write_config(self, case, data):
        (case.work / "config.txt").write_bytes(data if isinstance(data, bytes) else data.encode())

    def close(self, case, wid):
        case.close_window(wid)
        status = case.wait_exit(EXIT_WAIT)
        self.assertEqual(status, 0, f"exit status; stderr:\n{case.stderr()}")

    def checked(self, tree, role, name):
        found = nodes(tree, role, name)
        self.assertTrue(found, f"{role} {name!r} not found")
        return "checked" in found[0]["states"]

    def wait_file(self, case, predicate, what):
        return poll_until(lambda: (lambda b: b if b is not None and predicate(b) else None)(self.config(case)),
                                  90, what=what)


class CreatedAndCompleted(SettingsCase):

    def test_first_start_creates_the_default_file(self):
        with Case(self) as case:
            wid = self.start(case)
            data = self.config(case)
            self.assertEqual(data, file_text(DEFAULTS).encode())
            self.assertEqual(len(data), 626)
            self.assertIn(f"[INFO] Config created: '{case.work}/config.txt'", case.stdout())
            tree = case.tree()
            self.assertFalse(self.checked(tree, "check box", "Sound Alerts"))
            entry = nodes(tree, "text", "Seconds before start")
            self.assertTrue(entry and entry[0].get("text") == "60", entry)
            self.assertNotIn("enabled", entry[0]["states"])
            self.close(case, wid)
            # Closing saves nothing.
            self.assertEqual(self.config(case), data)

    def test_partial_pretty_file_is_completed_on_one_line(self):
        stored = {"Medusa": True, "Extra Key": [1, 2], "Voice Name": "Fran\u00e7ais+Zo\u00e9",
                  "Sound Alerts": False, "Roc": 1}
        with Case(self) as case:
            self.write_config(case, json.dumps(stored, indent=4, ensure_ascii=False))
            wid = self.start(case)
            completed = dict(stored)
            for key, value in DEFAULTS.items():
                completed.setdefault(key, value)
            self.assertEqual(self.config(case), file_text(completed).encode())
            self.assertNotIn("[INFO]", case.stdout())
            tree = case.tree()
            self.assertTrue(self.checked(tree, "check box", "Medusa"))
            self.assertTrue(self.checked(tree, "check box", "Roc"))
            self.assertFalse(self.checked(tree, "check box", "Ghost Hunt"))
            self.close(case, wid)


class SavedFromTheWindow(SettingsCase):

    def test_save_writes_thirty_keys_in_save_order(self):
        stored = dict(DEFAULTS, **{"Sound Alerts": True, "Announce Pre Time": 120, "Alert Volume": 150,
                                   "Window Size": "640x520", "Extra": True})
        with Case(self) as case:
            self.write_config(case, file_text(stored))
            wid = self.start(case)
            case.act("check box", "Fortress War", "Toggle")
            case.press(main_title(), "Save Settings")
            saved = self.wait_file(case, lambda b: b.startswith(b'{"Sound Alerts"'), "the saved file")
            values = json.loads(saved)
            self.assertEqual(list(values), ["Sound Alerts", "Voice Name", "Announce Start", "Announce Pre",
                                            "Announce Pre Time", "Alert Volume", "Window Size"] + EVENTS)
            self.assertEqual(saved, file_text(values).encode())
            self.assertIn(b'"Alert Volume": 100.0', saved)
            self.assertEqual(values["Announce Pre Time"], "120")
            self.assertTrue(values["Fortress War"])
            self.assertTrue(values["Window Size"].startswith("640x520+"), values["Window Size"])
            # The line comes once the file is in place, so a moment after the file can be read.
            said = f"[INFO] Config saved: '{case.work}/config.txt'"
            poll_until(lambda: said in case.stdout(), 30, interval=0.1,
                       what=f"{said!r} on standard output")
            self.close(case, wid)


class WorkedByThePlayer(SettingsCase):
    """The voice list and the volume slider worked as a player works them: the real pointer and keyboard (xdotool)
    on the program under openbox, the effects read through accessibility and from the saved file."""

    def read(self, case, role, name=None):
        return case.atspi.read(role, name)

    def voice_list(self, case):
        """The voice list, the program's only combo box. It is found by its role: on Linux the toolkit gives a combo
        box the name "Select Voice" only while its text is empty, and its text as its name otherwise."""
        return self.read(case, "combo box")

    def centre(self, case, role, name):
        x, y, width, height = self.read(case, role, name)["extents"]
        return x + width // 2, y + height // 2

    def list_open(self, case):
        """Whether a drop-down list of the program is on screen: a window of the program that bypasses the window
        manager and is not a hover text."""
        env = case.display.env()
        for wid in run(["xdotool", "search", "--onlyvisible", "--class", "tavrel-events"], env=env,
                       timeout=20).stdout.decode().split():
            info = run(["xwininfo", "-id", wid], env=env, timeout=20).stdout.decode()
            kind = run(["xprop", "-id", wid, "_NET_WM_WINDOW_TYPE"], env=env, timeout=20).stdout.decode()
            if "Override Redirect State: yes" in info and "_NET_WM_WINDOW_TYPE_TOOLTIP" not in kind:
                return True
        return False

    def volume(self, case):
        """The slider's value on its 0 to 100 scale (accessibility reads its position in hundredths)."""
        return self.read(case, "slider", "Alert Volume")["value"] / 100

    def wait_volume(self, case, wanted, after):
        poll_until(lambda: self.volume(case) == wanted, 60, interval=0.2,
                   what=f"the volume {wanted} after {after} (it is {self.volume(case)})")

    def test_voice_list_and_volume_with_pointer_and_keyboard(self):
        with Case(self, limit=300) as case:
            self.write_config(case, file_text(dict(DEFAULTS, **{"Sound Alerts": True})))
            wid = self.start(case)
            screen = case.display
            screen.press_at(*self.centre(case, "page tab", "Settings"))

            # The voice list, once speech-dispatcher's voices are in it.
            def filled():
                voices = self.voice_list(case)
                return voices if voices.get("items", 0) > 0 and "showing" in voices["states"] else None
            voices = poll_until(filled, 90, interval=0.5, what="the voices in the list")
            self.assertEqual((voices["text"], voices["name"]), ("", "Select Voice"))
            print(f"\nvoices in the list: {voices['items']}", flush=True)
            # A click on its text, away from the arrow at its right end, opens it; Escape closes it and leaves it
            # the keyboard focus.
            x, y, width, height = voices["extents"]
            screen.press_at(x + 20, y + height // 2)
            poll_until(lambda: self.list_open(case), 60, interval=0.2, what="the list to open from its text")
            screen.keys("Escape")
            poll_until(lambda: not self.list_open(case), 60, interval=0.2, what="the list to close")
            # Letters typed into the closed list, a space among them, go to the first voice beginning with them.
            screen.type_text("english (america)+al")
            chosen = poll_until(lambda: (lambda t: t if t.startswith("English (America)+Al") else None)(
                self.voice_list(case).get("text", "")), 60, interval=0.2,
                what="a voice found by the letters typed")
            self.assertFalse(self.list_open(case), "typing opened the list")

            # The slider: a click on its handle (in the middle, at 50) gives it the keyboard focus and moves nothing.
            x, y, width, height = self.read(case, "slider", "Alert Volume")["extents"]
            middle = y + height // 2
            screen.press_at(x + width // 2, middle)
            poll_until(lambda: "focused" in self.read(case, "slider", "Alert Volume")["states"], 60, interval=0.2,
                       what="the slider to take the keyboard focus")
            self.assertEqual(self.volume(case), 50)
            for keys_or_pointer, wanted in [("Right", 51), ("Prior", 61), ("wheel up", 62), ("track", 72),
                                            ("Next", 62), ("Left", 61), ("wheel down", 60)]:
                if keys_or_pointer.startswith("wheel"):
                    screen.press_at(x + width // 2, middle, button=4 if keys_or_pointer.endswith("up") else 5)
                elif keys_or_pointer == "track":
                    screen.press_at(x + width - 3, middle)  # right of the handle, at the track's end
                else:
                    screen.keys(keys_or_pointer)
                self.wait_volume(case, wanted, keys_or_pointer)

            # Saved, both are what the player chose.
            screen.press_at(*self.centre(case, "push button", "Save Settings"))
            saved = json.loads(self.wait_file(case, lambda b: b.startswith(b'{"Sound Alerts"'), "the saved file"))
            self.assertEqual(saved["Alert Volume"], 60.0)
            self.assertEqual(saved["Voice Name"], chosen)
            self.close(case, wid)


# speech-dispatcher's log at level 5 records the settings it hands its output module before each text.
SPEECHD_VOICE = re.compile(r"^synthesis_voice=(.*)$")
SPEECHD_TEXT = re.compile(r"Command sent to output module: \|<speak>(.*?)</speak>")
SERVER_ZONE = datetime.timezone(datetime.timedelta(hours=3))


class RealParts(SettingsCase):
    """What the stored settings lead to in the real parts under them."""

    def test_the_voice_chosen_by_name_is_the_voice_speech_dispatcher_speaks_with(self):
        voice = "German+Annie"  # one of espeak-ng's, and not speech-dispatcher's default
        event = "Ghost Hunt"
        # The event starts a few minutes from now on the server's clock: its alert 600 s before comes at once.
        start = (datetime.datetime.now(SERVER_ZONE) + datetime.timedelta(minutes=4)).replace(second=0, microsecond=0)
        schedule = {event: {start.strftime("%A"): [start.strftime("%H:%M")]}}
        with Case(self, docs={"events.json": json.dumps(schedule)}, limit=240) as case:
            # speech-dispatcher reads the user's configuration instead of the system's: the same, logging more.
            config = case.dir / "home" / ".config" / "speech-dispatcher"
            shutil.copytree("/etc/speech-dispatcher", config)
            conf = config / "speechd.conf"
            conf.write_text(re.sub(r"(?m)^LogLevel\s+\d+", "LogLevel 5", conf.read_text()))
            audio = AudioServer(case)
            audio.start()
            try:
                self.write_config(case, file_text(dict(DEFAULTS, **{
                    event: True, "Sound Alerts": True, "Voice Name": voice, "Announce Pre": True,
                    "Announce Pre Time": "600"})))
                wid = self.start(case)
                log = case.dir / "run" / "speech-dispatcher" / "log" / "speech-dispatcher.log"

                def spoken():
                    """[(voice, text)] of the texts speech-dispatcher handed its output module."""
                    if not log.is_file():
                        return []
                    found, current = [], None
                    for line in log.read_text(errors="replace").splitlines():
                        if m := SPEECHD_VOICE.match(line):
                            current = m[1]
                        elif m := SPEECHD_TEXT.search(line):
                            found.append((current, m[1]))
                    return found
                said = poll_until(lambda: [s for s in spoken() if event in s[1]], 120, interval=0.5,
                                  what=f"speech-dispatcher to speak the alert (texts so far: {spoken()})")
                print(f"\nspeech-dispatcher spoke: {said}", flush=True)
                self.assertEqual({v for v, _ in said}, {voice}, "the voice of each text spoken")
                # The list shows the stored voice.
                self.assertEqual(case.atspi.read("combo box")["text"], voice)
                self.close(case, wid)
            finally:
                audio.stop()

    def geometry(self, case, wid):
        """The window's size (its own, without the frame) and the place of its frame's top-left corner, as
        openbox has them: "WxH+X+Y"."""
        env = case.display.env()
        info = run(["xwininfo", "-id", wid], env=env, timeout=20).stdout.decode()
        x, y, width, height = (int(re.search(rf"{key}:\s+(-?\d+)", info)[1]) for key in
                               ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))
        extents = run(["xprop", "-id", wid, "_NET_FRAME_EXTENTS"], env=env, timeout=20).stdout.decode()
        left, _, top, _ = (int(n) for n in extents.partition("=")[2].split(","))
        return f"{width}x{height}+{x - left}+{y - top}"

    def wait_geometry(self, case, wid, wanted, what):
        poll_until(lambda: self.geometry(case, wid) == wanted, 60, interval=0.2,
                   what=f"{what}: {wanted} (it is {self.geometry(case, wid)})")

    def save(self, case):
        """"Save Settings" pressed with the real pointer; the "Window Size" it wrote."""
        before = self.config(case)
        x, y, width, height = case.atspi.read("push button", "Save Settings")["extents"]
        case.display.press_at(x + width // 2, y + height // 2)
        saved = self.wait_file(case, lambda b: b != before and b.startswith(b'{"Sound Alerts"'), "the saved file")
        return json.loads(saved)["Window Size"]

    def test_saved_window_size_and_place_come_back_under_openbox(self):
        stored = "640x520+200+150"
        with Case(self, limit=240) as case:
            # Stored, then shown where it was stored, and saved unmoved as it was.
            self.write_config(case, file_text(dict(DEFAULTS, **{"Window Size": stored})))
            wid = self.start(case)
            self.wait_geometry(case, wid, stored, "the stored geometry")
            self.assertEqual(self.save(case), stored)
            # Moved and resized by the window manager, then saved from the window.
            run(["wmctrl", "-i", "-r", wid, "-e", "0,310,120,700,540"], env=case.display.env(), check=True)
            poll_until(lambda: self.geometry(case, wid).startswith("700x540+"), 60, interval=0.2,
                       what="the window's new size")
            moved = self.geometry(case, wid)
            self.assertNotEqual(moved, "700x540+200+150", "the window did not move")
            self.assertEqual(self.save(case), moved)
            self.close(case, wid)
            # Started again, the window comes back there.
            wid = self.start(case)
            self.wait_geometry(case, wid, moved, "the saved geometry after a restart")
            print(f"\ngeometry stored {stored}, shown and saved as stored; moved and saved {moved}, restored there",
                  flush=True)
            self.close(case, wid)


class UntouchedWhenUnusable(SettingsCase):

    def test_unusable_files_end_startup_and_stay_as_they_were(self):
        for name, data in [("byte-order mark", b"\xef\xbb\xbf{}"), ("empty", b""), ("a list", b"[]"),
                           ("not UTF-8", b'{"Voice Name": "\xff"}'), ("not JSON", b"{"),
                           ("null flag", b'{"Sound Alerts": null}'), ("fractional flag", b'{"Roc": 0.5}'),
                           ("text volume", b'{"Alert Volume": "loud"}'), ("null volume", b'{"Alert Volume": null}'),
                           ("bad geometry", b'{"Window Size": "big"}')]:
            with self.subTest(name), Case(self) as case:
                self.write_config(case, data)
                case.launch()
                status = case.wait_exit(60)
                self.assertEqual(status, 0, f"stderr:\n{case.stderr()}")
                self.assertFalse(case.ever_shown(main_title()))
                self.assertEqual(self.config(case), data)
                self.assertEqual(len(parse_error_log(case.error_log_text() or "")), 1)


if __name__ == "__main__":
    harness.main()
