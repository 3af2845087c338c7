#!/usr/bin/env python3
"""The X11 window list on its own, against real windows under Xvfb and openbox, driven through window_list_probe:
listing order and titles (WM_NAME as STRING and COMPOUND_TEXT, _NET_WM_NAME as UTF-8, a 100,000-character title),
minimise, restore, hide (also of a minimised window) and show, each checked through the window manager's properties;
a window that went away; no display. Prints each action's average time (request plus the wait for the new state).

    python3 tests/integration/window_list_check.py --probe build/tests/window_list_probe
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from display import Display, client_list, mapped, window_state, xprop  # noqa: E402
from processes import CaseLimit, ProcessGroup, become_subreaper, poll_until, run  # noqa: E402

PROBE = None
WAIT = 60.0  # seconds for any window-manager reaction, generous for a loaded machine
LONG_TITLE = "A" * 100_000
TIMES = {}


class Probe:
    def __init__(self, env, path=None):
        self.proc = subprocess.Popen([path or PROBE], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, encoding="utf-8", errors="replace")

    def ask(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()
        return self.proc.stdout.readline().rstrip("\n")

    def list(self):
        self.proc.stdin.write("list\n")
        self.proc.stdin.flush()
        windows = []
        while (line := self.proc.stdout.readline().rstrip("\n")) != "end":
            if not line and self.proc.poll() is not None:
                raise AssertionError(f"probe ended: {self.proc.stderr.read()}")
            wid, minimised, title = line.split("\t", 2)
            windows.append((int(wid), minimised == "1", title))
        return windows

    def act(self, action, wid):
        """True when the action took effect; records its time."""
        return self.verdict(action, wid) == "ok"

    def verdict(self, action, wid):
        """"ok", "failed", or "kept" for a minimise that left the window on the screen; records the time of one that
        took effect."""
        verdict, _, ms = self.ask(f"{action} {wid}").partition(" ")
        if verdict not in ("ok", "failed", "kept"):
            raise AssertionError(f"probe answered {verdict!r}: {self.proc.stderr.read()}")
        if verdict == "ok":
            TIMES.setdefault(action, []).append(float(ms))
        return verdict

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=30)
        self.proc.stdout.close()
        self.proc.stderr.close()
        return self.proc.returncode


def start_display(case, window_manager):
    """A case's folder, its processes and a private X display, with or without openbox."""
    case.limit = CaseLimit(300).__enter__()
    case.dir = Path(tempfile.mkdtemp(prefix="tavrel-wl-"))
    (case.dir / "run").mkdir(mode=0o700)
    case.group = ProcessGroup(case.dir)
    case.display = Display(case.group, lambda: {"PATH": "/usr/bin:/bin", "HOME": str(case.dir),
                                                "XDG_RUNTIME_DIR": str(case.dir / "run"), "LANG": "C.UTF-8"})
    case.display.start(window_manager=window_manager)
    case.env = case.display.env()


class WindowListCheck(unittest.TestCase):

    def setUp(self):
        start_display(self, window_manager=True)

    def tearDown(self):
        self.display.stop_watch()
        self.group.stop_all()
        self.limit.__exit__(None, None, None)
        shutil.rmtree(self.dir, ignore_errors=True)

    def window(self, title):
        """An xmessage window titled `title` (WM_NAME only; COMPOUND_TEXT when not ASCII), once it is managed. Found
        by its resource name, which is unique, since a title in COMPOUND_TEXT is what is being tested."""
        name = f"probe-window-{len(self.group.procs)}"
        self.group.spawn(name, ["xmessage", "-title", title, "-name", name, "window"], env=self.env, cwd=self.dir)

        def found():
            for wid in run(["xdotool", "search", "--classname", f"^{name}$"], env=self.env, timeout=20).stdout.split():
                if int(wid) in client_list(self.env):
                    return int(wid)
            return None
        return poll_until(found, WAIT, what=f"window {title!r}")

    def wait_state(self, wid, wanted):
        return poll_until(lambda: window_state(self.env, wid) == wanted, WAIT, what=f"window {wid:#x} {wanted}")

    def test_list_and_actions(self):
        game = self.window("Game_Client1")
        latin = self.window("Überprüfung1")
        # Greek is no Latin-1: xmessage writes this title as COMPOUND_TEXT with an escape to another character set.
        compound = self.window("Ärger_Ωmega1")
        utf8 = self.window("placeholder")
        run(["xprop", "-id", str(utf8), "-f", "_NET_WM_NAME", "8u", "-set", "_NET_WM_NAME", "Игровой_клие"],
            env=self.env, check=True)
        long = self.window("long")
        run(["xprop", "-id", str(long), "-f", "_NET_WM_NAME", "8u", "-set", "_NET_WM_NAME", LONG_TITLE],
            env=self.env, check=True)
        probe = Probe(self.env)

        self.assertIn("WM_NAME(STRING)", xprop(self.env, "-id", str(latin), "WM_NAME"))
        self.assertIn("WM_NAME(COMPOUND_TEXT)", xprop(self.env, "-id", str(compound), "WM_NAME"))

        # Listed in the window manager's order, titles decoded by their type; the long one cut at 4096 bytes; the
        # Latin-1 parts of COMPOUND_TEXT read, the Greek letter not (so the title can never match).
        expected = {game: "Game_Client1", latin: "Überprüfung1", utf8: "Игровой_клие", long: "A" * 4096,
                    compound: "Ärger_\ufffdmega1"}
        listed = poll_until(lambda: (lambda w: w if {t for _, _, t in w} >= set(expected.values()) else None)(
            probe.list()), WAIT, what="the titles set by xprop")
        self.assertEqual([wid for wid, _, _ in listed], client_list(self.env))
        for wid, minimised, title in listed:
            if wid in expected:
                self.assertEqual(title, expected[wid])
                self.assertFalse(minimised)

        # Minimise, minimise again (already so), restore; hide and show; minimise, then hide the minimised window.
        for action, wid, after in [("minimise", game, "minimised"), ("minimise", game, "minimised"),
                                   ("restore", game, "normal"), ("restore", game, "normal"),
                                   ("hide", game, "withdrawn"), ("show", game, "normal"),
                                   ("minimise", latin, "minimised"), ("hide", latin, "withdrawn"),
                                   ("show", latin, "normal")]:
            with self.subTest(action=action, window=expected[wid]):
                self.assertTrue(probe.act(action, wid))
                self.assertEqual(window_state(self.env, wid), after)
                entry = [w for w in probe.list() if w[0] == wid]
                if after == "withdrawn":
                    self.assertEqual(entry, [])
                else:
                    self.assertEqual(entry, [(wid, after == "minimised", expected[wid])])

        # A window that went away: every action says it did not take effect, and the probe goes on.
        gone = self.window("Gone_window1")
        self.group.procs[-1].stop()
        poll_until(lambda: gone not in client_list(self.env), WAIT, what="the closed window to go")
        for action in ("minimise", "restore", "hide", "show"):
            with self.subTest(action=action, window="gone"):
                self.assertFalse(probe.act(action, gone))
        self.assertIn(game, [wid for wid, _, _ in probe.list()])
        self.assertEqual(probe.close(), 0)

    def test_no_display(self):
        for name, display in [("no DISPLAY", None), ("a display that does not exist", ":65000")]:
            with self.subTest(name):
                env = dict(self.env)
                env.pop("DISPLAY")
                if display:
                    env["DISPLAY"] = display
                probe = Probe(env)
                self.assertEqual(probe.list(), [])
                self.assertFalse(probe.act("minimise", 1))
                self.assertEqual(probe.close(), 0)


class WithoutWindowManager(unittest.TestCase):
    """A bare X server: no window manager lists or marks its windows, so each mapped top-level window stands for
    itself."""

    def setUp(self):
        start_display(self, window_manager=False)

    def tearDown(self):
        self.group.stop_all()
        self.limit.__exit__(None, None, None)
        shutil.rmtree(self.dir, ignore_errors=True)

    def test_top_level_windows_listed(self):
        self.group.spawn("game", ["xmessage", "-title", "Game_Client1", "-name", "game", "window"], env=self.env,
                         cwd=self.dir)
        game = poll_until(lambda: [int(w) for w in run(["xdotool", "search", "--classname", "^game$"], env=self.env,
                                                        timeout=20).stdout.split()], WAIT, what="the window")[0]
        poll_until(lambda: mapped(self.env, game), WAIT, what="the window mapped")
        self.assertEqual(client_list(self.env), [])
        probe = Probe(self.env)
        try:
            self.assertIn((game, False, "Game_Client1"), probe.list())
            # Nobody minimises it: it stays on the screen. Hidden, it is unmapped and no longer listed; shown, back
            # (after the full wait for a window manager to take it on: the times are left out of the means).
            self.assertEqual(probe.ask(f"minimise {game}").split()[0], "kept")
            self.assertEqual(probe.ask(f"hide {game}").split()[0], "ok")
            self.assertFalse(mapped(self.env, game))
            self.assertNotIn(game, [wid for wid, _, _ in probe.list()])
            self.assertEqual(probe.ask(f"show {game}").split()[0], "ok")
            self.assertIn((game, False, "Game_Client1"), probe.list())
        finally:
            self.assertEqual(probe.close(), 0)


def main():
    global PROBE
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    args, rest = parser.parse_known_args()
    PROBE = os.path.abspath(args.probe)
    become_subreaper()
    result = unittest.main(argv=[sys.argv[0], *rest], exit=False).result
    for action, times in sorted(TIMES.items()):
        print(f"{action}: {len(times)} runs, mean {statistics.mean(times):.1f} ms, "
              f"max {max(times):.1f} ms (request and wait for the new state)")
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
