"""The game window is never lost, seen from outside: "Hide Client" pressed while the window manager (openbox) is
stopped for two seconds, as a busy one is, still begins a tray mode whose "Open" brings the game window back; and
when the program's own display connection is broken during a tray mode (xkill on its tray icon), so that the
toolkit ends the program, the game window is shown again on the way out.

    python3 tests/integration/test_game_window_kept.py --program build/tavrel-events [--base-url URL] [-v] [-k NAME]

Needs what test_client_control.py needs.
"""
import re
import signal
import time
import unittest
from pathlib import Path

import display
import harness
from harness import Case
from processes import poll_until, run
from test_client_control import WAIT, ClientControlCase

WM_STOPPED = 2.0  # seconds openbox stays stopped: longer than the program's own wait for it (1 s)


def openbox_without_client_clicks():
    """The system's openbox settings without the mouse bindings on client windows: with them, openbox holds every
    press on a window until it has looked at it (a synchronous grab), so a stopped openbox would hold the press on
    "Hide Client" too, and the program would see it only once openbox runs again."""
    text = Path("/etc/xdg/openbox/rc.xml").read_text()
    text, count = re.subn(r'<context name="Client">.*?</context>', '<context name="Client"></context>', text,
                          flags=re.S)
    if count != 1:
        raise RuntimeError(f"/etc/xdg/openbox/rc.xml has {count} client contexts, not one")
    return text


class GameWindowKept(ClientControlCase):

    def window_manager(self):
        return next(p for p in self.case.group.procs if p.name == "openbox")

    def test_hide_while_the_window_manager_is_stopped(self):
        with Case(self, limit=240, wm_config=openbox_without_client_clicks()) as case:
            self.case = case
            self.start_tray()
            self.start()
            game = self.game_window("Game_Client1")
            before = len(self.lines())
            openbox = self.window_manager()
            openbox.signal(signal.SIGSTOP)
            try:
                self.press("Hide Client")
                # The fault itself: the window manager answers nothing for this long. The program has handled the
                # press meanwhile: the game window is unmapped, though openbox has not withdrawn it yet.
                time.sleep(WM_STOPPED)
                self.assertFalse(display.mapped(case.display.env(), game), "the press did not reach the program")
            finally:
                openbox.signal(signal.SIGCONT)
            # Once the manager catches up, both windows are withdrawn and the tray mode is on: nothing was written.
            self.wait_state(game, "withdrawn", "the game window")
            self.wait_state(self.main, "withdrawn", "the program's window")
            poll_until(self.tray_icon, WAIT, what="the tray icon")
            self.assertEqual(self.lines()[before:], [])
            self.pick_open()
            poll_until(lambda: len(self.lines()) > before, WAIT, what="the line after Open")
            self.assertEqual(self.lines()[before:], ["Hidden Game_Client1 window"])
            self.wait_state(game, "normal", "the game window")
            self.wait_state(self.main, "normal", "the program's window")
            case.close_window(f"{self.main:#x}")
            self.assertEqual(case.wait_exit(), 0, case.stderr())

    def test_display_connection_broken_during_a_tray_mode(self):
        with Case(self, limit=240) as case:
            self.case = case
            self.start_tray()
            self.start()
            game = self.game_window("Game_Client1")
            self.press("Hide Client")
            self.wait_state(game, "withdrawn", "the game window")
            icon = poll_until(self.tray_icon, WAIT, what="the tray icon")
            # xkill closes the connection of the client that made the window: the program's own, not the one its
            # window list keeps to the same display.
            run(["xkill", "-id", str(icon["id"])], env=case.display.env(), check=True)
            status = case.wait_exit()
            self.assertIsNotNone(status, "the program did not end")
            self.wait_state(game, "normal", "the game window")
            self.assertEqual(self.lines()[-1], "Closing: brought back Game_Client1 window", case.stderr())
            print(f"\nexit status {status} after its display connection broke", flush=True)


if __name__ == "__main__":
    harness.main()
