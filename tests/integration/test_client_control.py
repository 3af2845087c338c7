"""Game client control of the built program, seen from outside: real game windows (xmessage) under openbox, the
footer's "Minimize Client" and "Hide Client" pressed with the real mouse, also twice within the double-click
interval, the game window's state read from the window manager's properties, the tray icon in a real notification
area (trayer) and its "Open" picked with the mouse, the notification area ending during a tray mode, the program
ended by a signal during a tray mode, and the program's standard-output lines in order.

    python3 tests/integration/test_client_control.py --program build/tavrel-events [--base-url URL] [-v] [-k NAME]

Needs what test_startup.py needs, plus trayer and xdotool.
"""
import re
import signal
import unittest

import display
import harness
from harness import Case, main_title
from processes import poll_until, run

WAIT = 60.0  # seconds for the window manager, the tray or the program to react; generous for a loaded machine
CLOCK = r"Server Time: \d\d:\d\d:\d\d"


class ClientControlCase(unittest.TestCase):

    # -- the desktop, from outside -------------------------------------------------------------------------------

    def client_list(self):
        return display.client_list(self.case.display.env())

    def state(self, wid):
        return display.window_state(self.case.display.env(), wid)

    def wait_state(self, wid, wanted, what):
        try:
            poll_until(lambda: self.state(wid) == wanted, WAIT, what=f"{what} {wanted}")
        except AssertionError:
            raise AssertionError(f"{what} is {self.state(wid)}, not {wanted}; output {self.lines()}") from None

    def game_window(self, title):
        """Starts an xmessage titled `title` (it sets WM_NAME only) and returns its id once openbox manages it."""
        self.case._spawn(f"game-{title}", ["xmessage", "-title", title, "-name", "game", f"I am {title}"])

        def found():
            for wid, t in self.case.windows():
                if t == title:
                    return int(wid, 16)
            return None
        return poll_until(found, WAIT, what=f"game window {title!r}")

    def start_tray(self):
        """trayer, a notification area that embeds icons (XEmbed), once its panel is on screen."""
        self.case._spawn("trayer", ["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request",
                                    "--height", "32", "--SetDockType", "true", "--transparent", "false"])
        poll_until(lambda: run(["xdotool", "search", "--onlyvisible", "--class", "trayer"],
                               env=self.case.display.env(), timeout=20).stdout.split(), WAIT,
                   what="the notification area")

    # -- the program ---------------------------------------------------------------------------------------------

    def start(self):
        self.case.launch()
        self.main = int(self.case.wait_window(main_title()), 16)
        # The footer's buttons are on screen once the accessibility bridge sees them.
        self.case.atspi.extents("push button", "Hide Client")

    def lines(self):
        return self.case.stdout().splitlines()

    def press(self, button, count=0, times=1):
        """Presses the button with the real mouse (`times` presses within the double-click interval), waits for
        `count` new lines of output (none: returns right after the press) and returns the new lines."""
        before = len(self.lines())
        if times == 1:
            self.case.click("push button", button)
        else:
            x, y, width, height = self.case.atspi.extents("push button", button)["extents"]
            self.case.display.press_at(x + width // 2, y + height // 2, repeat=times)
        if count:
            poll_until(lambda: len(self.lines()) >= before + count, WAIT,
                       what=f"{count} line(s) after {button!r}; so far {self.lines()[before:]}")
        return self.lines()[before:]

    def program_windows(self, *, visible=True, override_redirect=None):
        """Ids of the program's windows (its WM_CLASS) that are on screen, with their parents and geometry."""
        env = self.case.display.env()
        out = run(["xdotool", "search", *(["--onlyvisible"] if visible else []), "--class", "tavrel-events"],
                  env=env, timeout=20).stdout.decode().split()
        found = []
        for wid in out:
            info = run(["xwininfo", "-id", wid], env=env, timeout=20).stdout.decode()
            tree = run(["xwininfo", "-id", wid, "-tree"], env=env, timeout=20).stdout.decode()
            parent = re.search(r"Parent window id: (0x[0-9a-f]+)( \(the root window\))?", tree)
            redirect = "Override Redirect State: yes" in info
            if override_redirect is not None and redirect != override_redirect:
                continue
            kind = run(["xprop", "-id", wid, "_NET_WM_WINDOW_TYPE"], env=env, timeout=20).stdout.decode()
            geometry = [int(re.search(rf"{key}:\s+(-?\d+)", info).group(1))
                        for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")]
            found.append({"id": int(wid), "root_child": bool(parent and parent.group(2)), "geometry": geometry,
                          "redirect": redirect, "tooltip": "_NET_WM_WINDOW_TYPE_TOOLTIP" in kind})
        return found

    def tray_icon(self):
        """The program's icon embedded in the notification area (a visible window whose parent is not the root and
        that is not the main window), or None."""
        for w in self.program_windows():
            if not w["root_child"] and w["id"] != self.main and w["geometry"][2] < 100:
                return w
        return None

    def pick_open(self):
        """Opens the icon's menu with the right mouse button and clicks its one item, "Open"."""
        icon = poll_until(self.tray_icon, WAIT, what="the tray icon")
        env = self.case.display.env()
        run(["xdotool", "mousemove", "--window", str(icon["id"]), "10", "10", "click", "3"], env=env, check=True)
        # The menu: a window of the program's on the root that bypasses the window manager, and not the icon's
        # hover text, which may show as well.
        menu = poll_until(lambda: [w for w in self.program_windows(override_redirect=True)
                                   if w["root_child"] and not w["tooltip"]], WAIT, what="the tray menu")[0]
        x, y, width, height = menu["geometry"]
        self.case.display.click_at(x + width // 2, y + height // 2)

    def clock_samples(self, seconds):
        """The distinct footer clock texts read through accessibility over `seconds`."""
        return {name for _, name, _ in self.case.sample_label(CLOCK, seconds) if name}


class MinimizeAndHide(ClientControlCase):

    def test_buttons_on_real_windows_and_tray(self):
        with Case(self, limit=420) as case:
            self.case = case
            self.start_tray()
            self.start()

            # No game window yet: both buttons say so and change nothing.
            self.assertEqual(self.press("Minimize Client", 1), ["Window not found"])
            self.assertEqual(self.press("Hide Client", 1), ["Window not found"])
            self.assertEqual(self.state(self.main), "normal")

            game = self.game_window("Game_Client1")
            # "Minimize Client" twice: minimised, then restored.
            self.assertEqual(self.press("Minimize Client", 1), ["Minimized Game_Client1 window"])
            self.wait_state(game, "minimised", "the game window")
            self.assertEqual(self.press("Minimize Client", 1), ["Restored Game_Client1 window"])
            self.wait_state(game, "normal", "the game window")

            # "Hide Client" on a minimised game window restores it; no tray mode begins.
            self.press("Minimize Client", 1)
            self.wait_state(game, "minimised", "the game window")
            self.assertEqual(self.press("Hide Client", 1), ["Restored Game_Client1 window"])
            self.wait_state(game, "normal", "the game window")
            self.assertEqual(self.state(self.main), "normal")
            self.assertIsNone(self.tray_icon())

            # "Hide Client": both windows withdrawn, the icon in the tray, nothing written until "Open".
            before = len(self.lines())
            self.press("Hide Client")
            self.wait_state(game, "withdrawn", "the game window")
            self.wait_state(self.main, "withdrawn", "the program's window")
            poll_until(self.tray_icon, WAIT, what="the tray icon")
            # The footer clock goes on in the tray mode (read through accessibility from the hidden window).
            ticking = self.clock_samples(3.5)
            self.assertGreaterEqual(len(ticking), 2, f"clock texts while hidden: {ticking}")
            self.assertEqual(self.lines()[before:], [])
            self.assertEqual(self.state(game), "withdrawn")

            self.pick_open()
            poll_until(lambda: len(self.lines()) > before, WAIT, what="the line after Open")
            self.assertEqual(self.lines()[before:], ["Hidden Game_Client1 window"])
            # Both back; by the time the line is written the game window is shown again.
            self.assertEqual(self.state(game), "normal")
            self.wait_state(self.main, "normal", "the program's window")
            poll_until(lambda: self.tray_icon() is None, WAIT, what="the tray icon to go")

            # Several matching windows: only the first listed by the window manager is acted on. A second tray
            # mode hides Game_Client1, listed before Other_Client; shown again, it is managed anew and listed last.
            other = self.game_window("Other_Client")
            before = len(self.lines())
            self.press("Hide Client")
            self.wait_state(game, "withdrawn", "the game window")
            self.assertEqual(self.state(other), "normal")
            self.pick_open()
            poll_until(lambda: len(self.lines()) > before, WAIT, what="the line after the second Open")
            self.assertEqual(self.lines()[before:], ["Hidden Game_Client1 window"])
            self.wait_state(self.main, "normal", "the program's window")
            self.assertEqual([w for w in self.client_list() if w in (game, other)], [other, game])
            self.assertEqual(self.press("Minimize Client", 1), ["Minimized Other_Client window"])
            self.wait_state(other, "minimised", "the other game window")
            self.assertEqual(self.state(game), "normal")
            self.assertEqual(self.press("Minimize Client", 1), ["Restored Other_Client window"])
            self.wait_state(other, "normal", "the other game window")

            # The notification area ends during a tray mode (now of Other_Client, listed first): without it "Open"
            # is out of reach, so both windows come back by themselves.
            before = len(self.lines())
            self.press("Hide Client")
            self.wait_state(other, "withdrawn", "the other game window")
            poll_until(self.tray_icon, WAIT, what="the tray icon")
            next(p for p in case.group.procs if p.name == "trayer").stop()
            poll_until(lambda: len(self.lines()) > before, WAIT, what="the line after the tray went")
            self.assertEqual(self.lines()[before:], ["System tray gone: brought back Other_Client window"])
            self.assertEqual(self.state(other), "normal")
            self.wait_state(self.main, "normal", "the program's window")

            # Every line, in order; the settings file's line comes first.
            self.assertEqual([line for line in self.lines() if not line.startswith("[INFO]")],
                             ["Window not found", "Window not found", "Minimized Game_Client1 window",
                              "Restored Game_Client1 window", "Minimized Game_Client1 window",
                              "Restored Game_Client1 window", "Hidden Game_Client1 window",
                              "Hidden Game_Client1 window", "Minimized Other_Client window",
                              "Restored Other_Client window", "System tray gone: brought back Other_Client window"])
            case.close_window(f"{self.main:#x}")
            self.assertEqual(case.wait_exit(), 0, case.stderr())

    def test_double_presses_and_ending_during_a_tray_mode(self):
        with Case(self, limit=420) as case:
            self.case = case
            self.start_tray()
            self.start()
            game = self.game_window("Game_Client1")

            # Two quick presses of "Minimize Client" (the second arrives as a double click): minimised, then
            # restored.
            self.assertEqual(self.press("Minimize Client", 2, times=2),
                             ["Minimized Game_Client1 window", "Restored Game_Client1 window"])
            self.wait_state(game, "normal", "the game window")
            # Two quick presses of "Hide Client" on a minimised game window: restored, then hidden in a tray mode.
            self.press("Minimize Client", 1)
            self.wait_state(game, "minimised", "the game window")
            self.assertEqual(self.press("Hide Client", 1, times=2), ["Restored Game_Client1 window"])
            self.wait_state(game, "withdrawn", "the game window")
            self.wait_state(self.main, "withdrawn", "the program's window")
            poll_until(self.tray_icon, WAIT, what="the tray icon")

            # Ended by a signal during the tray mode (a logout, a shutdown, kill): the game window is shown again
            # before the program ends, and the program ends as it does when closed.
            for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
                if sig != signal.SIGTERM:
                    self.start()
                    self.press("Hide Client")
                    self.wait_state(game, "withdrawn", "the game window")
                    poll_until(self.tray_icon, WAIT, what="the tray icon")
                case.signal(sig)
                self.assertEqual(case.wait_exit(), 0, f"{sig.name}: {case.stderr()}")
                self.assertEqual(self.state(game), "normal", f"the game window after {sig.name}")
                self.assertEqual([line for line in self.lines() if not line.startswith("[INFO]")][-1],
                                 "Closing: brought back Game_Client1 window", sig.name)

            # A game window that is gone by then cannot be shown: the line says so.
            self.start()
            self.press("Hide Client")
            self.wait_state(game, "withdrawn", "the game window")
            poll_until(self.tray_icon, WAIT, what="the tray icon")
            next(p for p in case.group.procs if p.name == "game-Game_Client1").stop()
            case.signal(signal.SIGTERM)
            self.assertEqual(case.wait_exit(), 0, case.stderr())
            self.assertEqual(self.lines()[-1], "Could not show Game_Client1 window")

    def test_without_a_notification_area_both_are_minimised(self):
        with Case(self) as case:
            self.case = case
            self.start()
            game = self.game_window("Game_Client1")
            self.assertEqual(self.press("Hide Client", 1), ["No system tray: minimized Game_Client1 window"])
            self.wait_state(game, "minimised", "the game window")
            self.wait_state(self.main, "minimised", "the program's window")
            # Nothing was withdrawn: both stay listed, reachable from a taskbar.
            self.assertIn(game, self.client_list())
            self.assertIn(self.main, self.client_list())
            self.assertIsNone(self.tray_icon())


if __name__ == "__main__":
    harness.main()
