"""The settings file of the built program, seen from outside: the created file's bytes, completion and
write-back, stored values shown in the window, "Save Settings", and files that must be left untouched.

    python3 tests/integration/test_settings.py --program build/tavrel-events [--base-url URL] [-v] [-k NAME]
"""
import json
import unittest

import harness
from accessibility import find_nodes
from harness import Case, main_title, parse_error_log
from processes import poll_until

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
            self.assertIn(f"[INFO] Config saved: '{case.work}/config.txt'", case.stdout())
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
