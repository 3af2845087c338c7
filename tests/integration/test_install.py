"""The installed program: `cmake --install` into a temporary prefix puts every file where the desktop looks for
it, the desktop entry and the AppStream file pass their validators, and the installed program, run from another
working folder against the test host, opens its window with its icon and ends with status 0 when it is closed.

    python3 tests/integration/test_install.py --program build/tavrel-events [--base-url URL] [-v]

Needs what test_startup.py needs, plus cmake, desktop-file-utils and appstream.
"""
import shutil
import struct
import subprocess
import tempfile
import unittest
from pathlib import Path

import harness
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
            f"share/applications/{DESKTOP_ID}.desktop": None,
            f"share/metainfo/{DESKTOP_ID}.metainfo.xml": None,
            f"share/icons/hicolor/48x48/apps/{DESKTOP_ID}.png": (48, 48),
            f"share/icons/hicolor/256x256/apps/{DESKTOP_ID}.png": (256, 256),
            f"share/icons/hicolor/scalable/apps/{DESKTOP_ID}.svg": None,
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
        for line in ["Name=Tavrel Events", "Exec=tavrel-events", f"Icon={DESKTOP_ID}"]:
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
        finally:
            harness.Settings.program = saved


if __name__ == "__main__":
    harness.main()
