"""The installed program: `cmake --install` into a temporary prefix puts every file where the desktop looks for
it, the desktop entry and the AppStream file pass their validators, and the installed program, run from another
working folder against the test host, opens its window with its icon and ends with status 0 when it is closed.
Started by the desktop entry's Exec line in a fresh HOME, it keeps its files in $XDG_CONFIG_HOME/tavrel-events
(~/.config/tavrel-events when that is unset or not absolute) and adds nothing else of its own to HOME; a folder it
cannot use is reported in a box and on standard error, and the program ends.

    python3 tests/integration/test_install.py --program build/tavrel-events [--base-url URL] [-v]

Needs what test_startup.py needs, plus cmake, desktop-file-utils and appstream.
"""
import shutil
import stat
import struct
import subprocess
import tempfile
import unittest
from pathlib import Path

import harness
import menu_start
from harness import Case, main_title
from processes import poll_until

DESKTOP_ID = "net.example.tavrel_events"
HINT = "Check the corresponding boxes to enable tracking of events."


def png_size(path):
    """Width and height from a PNG file's header."""
    data = Path(path).read_bytes()[:24]
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", data[16:24])


class InstallTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.scratch = Path(tempfile.mkdtemp(prefix="tavrel-it-install-"))
        cls.prefix = cls.scratch / "prefix"
        build = Path(harness.Settings.program).parent
        done = subprocess.run(["cmake", "--install", str(build), "--prefix", str(cls.prefix)],
                              capture_output=True, text=True, timeout=300)
        if done.returncode != 0:
            raise AssertionError(f"cmake --install failed:\n{done.stdout}\n{done.stderr}")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def test_files_are_where_the_desktop_looks(self):
        share = self.prefix / "share"
        expected = {
            "bin/tavrel-events": None,
            "share/tavrel-events/images/clock.ico": None,
            "share/tavrel-events/images/clock_old.ico": None,
            "share/tavrel-events/images/donation.png": (120, 120),
            "share/tavrel-events/images/donation@2x.png": (240, 240),
            f"share/applications/{DESKTOP_ID}.desktop": None,
            f"share/metainfo/{DESKTOP_ID}.metainfo.xml": None,
            f"share/icons/hicolor/48x48/apps/{DESKTOP_ID}.png": (48, 48),
            f"share/icons/hicolor/256x256/apps/{DESKTOP_ID}.png": (256, 256),
            f"share/icons/hicolor/scalable/apps/{DESKTOP_ID}.svg": None,
            "share/man/man1/tavrel-events.1.gz": None,
        }
        for relative, size in expected.items():
            with self.subTest(relative):
                path = self.prefix / relative
                self.assertTrue(path.is_file(), f"{path} was not installed")
                if size is not None:
                    self.assertEqual(png_size(path), size)
        self.assertTrue((self.prefix / "bin/tavrel-events").stat().st_mode & 0o111, "the program is not executable")
        self.assertIn(b"<svg", (share / f"icons/hicolor/scalable/apps/{DESKTOP_ID}.svg").read_bytes()[:200])
        entry = (share / f"applications/{DESKTOP_ID}.desktop").read_text()
        for line in ["Name=Tavrel Events", "Exec=tavrel-events --menu", f"Icon={DESKTOP_ID}"]:
            self.assertIn(line + "\n", entry)
        self.assertNotIn("\nPath=", entry)
        metainfo = (share / f"metainfo/{DESKTOP_ID}.metainfo.xml").read_text()
        self.assertIn(f"<id>{DESKTOP_ID}</id>", metainfo)
        self.assertIn(f'<release version="{harness.Settings.version}"', metainfo)
        self.assertIn("<screenshot type=\"default\">", metainfo)

    def test_validators_accept_the_metadata(self):
        share = self.prefix / "share"
        for argv in (["desktop-file-validate", str(share / f"applications/{DESKTOP_ID}.desktop")],
                     ["appstreamcli", "validate", "--no-net", "--pedantic",
                      str(share / f"metainfo/{DESKTOP_ID}.metainfo.xml")]):
            with self.subTest(argv[0]):
                done = subprocess.run(argv, capture_output=True, text=True, timeout=120)
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                # desktop-file-validate prints nothing for a clean file; appstreamcli only its verdict.
                noise = [line for line in (done.stdout + done.stderr).splitlines()
                         if line.strip() and "Validation was successful" not in line]
                self.assertEqual(noise, [], "the validator has remarks")

    def test_installed_program_runs_from_another_folder(self):
        installed = self.prefix / "bin" / "tavrel-events"
        saved = harness.Settings.program
        harness.Settings.program = str(installed)
        try:
            with Case(self) as case:
                self.assertNotEqual(case.work.resolve(), installed.parent.resolve())
                case.launch()
                wid = case.wait_window(main_title())
                icon = subprocess.run(["xprop", "-id", wid, "_NET_WM_ICON"], env=case.display.env(),
                                      capture_output=True, text=True, timeout=30).stdout
                # The window icon is clock.ico, read from the installed share folder, with its frames of 16 to 48 px
                # (xprop shows the first few of them).
                self.assertIn("_NET_WM_ICON(CARDINAL)", icon, "the window has no icon")
                for size in (16, 32, 48):
                    self.assertIn(f"Icon ({size} x {size})", icon, "frames of the window icon")
                poll_until(lambda: (case.work / "config.txt").exists(), 30, what="config.txt")
                case.close_window(wid)
                self.assertEqual(case.wait_exit(), 0, case.stderr())
                self.assertIsNone(case.error_log_text(), "the installed program wrote error.log")
                self.assertFalse((installed.parent / "config.txt").exists())
                # Started without the menu's option, the program makes no folder of its own.
                self.assertFalse((Path(case.env()["HOME"]) / ".config").exists())
        finally:
            harness.Settings.program = saved


    def _desktop_entry(self):
        return self.prefix / "share" / "applications" / f"{DESKTOP_ID}.desktop"

    def test_menu_start_keeps_its_files_in_a_folder_of_its_own(self):
        # XDG_CONFIG_HOME (None: unset; else made from the case's folder), the settings folder it leads to (from
        # HOME and the case's folder), and the mode of a settings folder that exists before (None: missing).
        in_home = lambda home, case_dir: home / ".config" / "tavrel-events"
        rows = [
            ("unset", None, in_home, None),
            ("absolute", lambda case_dir: str(case_dir / "xdg"),
             lambda home, case_dir: case_dir / "xdg" / "tavrel-events", None),
            ("relative, ignored", lambda case_dir: "rel/config", in_home, None),
            ("empty, ignored", lambda case_dir: "", in_home, None),
            ("folder exists, its mode kept", None, in_home, 0o750),
        ]
        for name, config_home, where, mode_before in rows:
            with self.subTest(name), Case(self) as case:
                extra = {} if config_home is None else {"XDG_CONFIG_HOME": config_home(case.dir)}
                home = Path(case.env()["HOME"])
                folder = where(home, case.dir)
                if mode_before is not None:
                    folder.mkdir(parents=True)
                    folder.chmod(mode_before)
                before = menu_start.home_listing(home)
                menu_start.start_from_menu(case, self._desktop_entry(), self.prefix / "bin", extra)
                menu_start.check_settings_in(self, case, folder, mode=mode_before or 0o700)
                if folder.parent != home / ".config":
                    # A settings folder made elsewhere: its missing parent got the same private mode.
                    self.assertEqual(stat.S_IMODE(folder.parent.stat().st_mode), 0o700)
                self.assertEqual(menu_start.unexpected_in_home(home, before, folder), [], "new in HOME")

    def test_menu_start_reports_a_folder_it_cannot_use(self):
        # How to spoil the folder (given the case and HOME; returns XDG_CONFIG_HOME) and the reason expected.
        def file_in_the_way(case, home):
            (home / "blocker").write_text("not a folder\n")
            return str(home / "blocker")

        def read_only(case, home):
            case.read_only_work()
            return str(case.work / "config")
        rows = [
            ("a file in the way", file_in_the_way, lambda case, home: f"'{home}/blocker' is not a folder."),
            ("read-only file system", read_only,
             lambda case, home: f"'{case.work}/config' cannot be made: Read-only file system."),
        ]
        for name, spoil, reason in rows:
            with self.subTest(name), Case(self) as case:
                home = Path(case.env()["HOME"])
                config_home = spoil(case, home)
                before = menu_start.home_listing(home)
                menu_start.start_from_menu(case, self._desktop_entry(), self.prefix / "bin",
                                           {"XDG_CONFIG_HOME": config_home})
                text = (f"Tavrel Events cannot keep its settings in the folder '{config_home}/tavrel-events'.\n"
                        f"{reason(case, home)}")
                case.wait_window("Tavrel Events")
                poll_until(lambda: text in case.stderr(), 30, what="the reason on standard error")
                case.press("Tavrel Events", "OK")
                self.assertEqual(case.wait_exit(), 1, case.stderr())
                self.assertFalse(case.ever_shown(main_title()), "the main window was shown")
                self.assertEqual(menu_start.unexpected_in_home(home, before), [], "new in HOME")
                self.assertFalse(Path(config_home, "tavrel-events").exists())


if __name__ == "__main__":
    harness.main()
