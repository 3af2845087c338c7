"""The installed Debian package as a player meets it: the program started as its installed desktop entry's Exec
line says, in a fresh HOME with that home folder as the working folder, under Xvfb and openbox, fetching its
documents from the project's own address (served on loopback inside the harness's private network namespace, with
a throwaway certificate authority trusted there). Its window opens, its files are in ~/.config/tavrel-events (mode
0700), nothing else of its own appears in HOME, and it ends with status 0 when its window is closed.

    python3 tests/package/test_installed_package.py --version VERSION [-v]

Run by scripts/check-package.sh once the package is installed; needs what tests/integration/ needs. The program
must have been built with the default document address (scripts/package.sh without --document-base-url).
"""
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "integration"))

import harness  # noqa: E402
import menu_start  # noqa: E402
from harness import Case, main_title  # noqa: E402

DESKTOP_ENTRY = Path("/usr/share/applications/net.example.tavrel_events.desktop")
BIN_DIR = Path("/usr/bin")


class InstalledPackageTest(unittest.TestCase):

    def test_desktop_entry_is_valid(self):
        done = subprocess.run(["desktop-file-validate", str(DESKTOP_ENTRY)], capture_output=True, text=True,
                              timeout=120)
        self.assertEqual((done.returncode, done.stdout + done.stderr), (0, ""))

    def test_started_from_the_menu(self):
        with Case(self) as case:
            home = Path(case.env()["HOME"])
            before = menu_start.home_listing(home)
            menu_start.start_from_menu(case, DESKTOP_ENTRY, BIN_DIR)
            folder = home / ".config" / "tavrel-events"
            case.wait_window(main_title())
            for name in harness.DOCUMENTS:
                self.assertTrue(case.requested(name), f"{name} was not fetched: {case.requests()}")
            menu_start.check_settings_in(self, case, folder)
            self.assertEqual(menu_start.unexpected_in_home(home, before, folder), [], "new in HOME")


if __name__ == "__main__":
    if "--program" not in sys.argv:
        sys.argv[1:1] = ["--program", str(BIN_DIR / "tavrel-events")]
    harness.main()
