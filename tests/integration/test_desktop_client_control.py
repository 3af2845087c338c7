"""Game client control of the built program on Wayland desktops, seen from outside. Under sway (headless) with
swaybar as the notification area, the program runs as a native Wayland client (Qt's wayland platform, as a player's
Wayland session starts it) and its footer's buttons are pressed with sway's pointer; the game window is an X11
window on XWayland (xmessage titled TavrelOnline, as a game under Wine is), read from sway's tree and the X server.
"Hide Client" and a click on the tray icon in the bar bring both windows back; "Minimize Client" says the desktop
kept the window on screen (sway has no minimised state) and "Hide Client" right after it hides it; a notification
area that comes up after the program is used at the next press; a native Wayland game window is not found, and the
activity log says why; hover texts open clear of the pointer, let a press through and behave the same after tray
modes as before. Under weston, whose X window manager keeps no _NET_CLIENT_LIST, the program (on XWayland,
as weston offers no pointer to press with) finds the game window.

    python3 tests/integration/test_desktop_client_control.py --program build/tavrel-events [-v] [-k NAME]

Needs root, the packages of scripts/install-deps.sh and the built virtual_pointer (see desktop_case.py).
"""
import os
import re
import shutil
import time
import unittest
from pathlib import Path

import harness
from desktop_case import DesktopCase, pointer_tool
from desktop_program import WAIT, DesktopProgram
from desktop_views import box_centre
from processes import poll_until, run
from program_formats import main_title
from window_list_check import Probe

GAME = "TavrelOnline"
TITLE = "Tavrel Events"  # the tray item's title
ITEM = "org.kde.StatusNotifierItem"
RED = "255,0,0"
BACK_WITHIN = 3.0  # seconds from the click on the tray icon to both windows on screen again
CASE_LIMIT = 300.0
MISSING = [tool for tool in ("sway", "swaybar", "weston", "Xwayland", "foot", "grim", "xmessage", "xdotool",
                             "xwininfo", "xprop", "busctl") if shutil.which(tool) is None]
KEPT = f"The desktop kept {GAME} window on screen"
KEPT_REASON = f"{GAME} window was not minimised: the desktop kept it on screen."
NOT_FOUND_WAYLAND = ("The game's window was not found: on a Wayland desktop only windows of X11 programs can be "
                     "found (a game under Wine is one), and no such window has a title of 12 letters, digits or "
                     "underscores.")
NO_TRAY_KEPT = f"No system tray: the desktop kept {GAME} window on screen"
HOVER = (255, 255, 224)  # the hover text's background


def window_list_probe():
    """The window list's probe, built beside the program."""
    path = Path(harness.Settings.program).parent / "tests" / "window_list_probe"
    return str(path) if os.access(path, os.X_OK) else None


def x_state(desktop, wid):
    """(map state, WM_STATE) of an X window: e.g. ("IsViewable", "Normal"); WM_STATE None when it has none."""
    info = run(["xwininfo", "-id", str(wid)], env=desktop.x_env(), timeout=20).stdout.decode(errors="replace")
    found = re.search(r"Map State: (\S+)", info)
    props = run(["xprop", "-id", str(wid), "WM_STATE"], env=desktop.x_env(), timeout=20).stdout.decode(
        errors="replace")
    wm_state = re.search(r"window state: (\S+)", props)
    return (found.group(1) if found else None), (wm_state.group(1) if wm_state else None)


@unittest.skipIf(MISSING, f"missing {MISSING}: run scripts/install-deps.sh")
@unittest.skipIf(pointer_tool() is None, "virtual_pointer not built (needs wayland-client and the protocol XML)")
class SwayClientControl(unittest.TestCase):

    def start(self, case):
        self.sway = case.sway(bar="swaybar")
        self.program = DesktopProgram(case, self.sway)

    def start_game(self):
        """The game window: an X11 window on XWayland, once sway shows it; its X window id."""
        self.sway.spawn("game", ["xmessage", "-title", GAME, "the game"])
        return self.sway.wait_view(lambda v: v.name == GAME and v.shell == "xwayland" and v.visible,
                                   what="the game window").x11_window

    def press(self, button, count=1):
        before = len(self.program.lines())
        self.program.press(button)
        return self.program.wait_lines(before, count) if count else []

    def shown(self, game):
        """Both windows in sway's tree and on screen, and the game's X window viewable and in the normal state."""
        views = [v for v in self.sway.views() if v.visible]
        return (any(v.x11_window == game for v in views) and any(v.name == main_title() for v in views) and
                x_state(self.sway, game) == ("IsViewable", "Normal"))

    def hidden_behind_the_icon(self, game, quiet):
        """After "Hide Client": both windows off sway's tree and the game's X window unmapped; the icon registered
        with its title and drawn in the bar. The icon's box (what differs from the bar's `quiet` pixels)."""
        self.sway.wait_gone(lambda v: v.x11_window == game or v.name == main_title(), what="both windows")
        self.assertEqual(x_state(self.sway, game)[0], "IsUnMapped")
        item = poll_until(self.sway.status_notifier_items, WAIT, what="the tray item")[0]
        service, _, path = item.partition("/")
        self.assertEqual(self.sway.bus_property(service, "/" + path, ITEM, "Title"), TITLE)
        bar = self.sway.bar_rect()
        return poll_until(lambda: self.sway.pixels().differs(quiet, bar), WAIT, interval=0.1,
                          what="the tray icon in the bar")

    def click_icon_and_wait(self, icon, game, button, count=1):
        """Clicks the icon (`count` times: two make a double click); the seconds until both windows are back on
        screen."""
        before = len(self.program.lines())
        clicked = time.monotonic()
        self.sway.click(*box_centre(icon), button=button, count=count)
        poll_until(lambda: self.shown(game), WAIT, interval=0.02, what="both windows back")
        back = time.monotonic() - clicked
        self.assertEqual(self.program.wait_lines(before, 1), [f"Hidden {GAME} window"])
        poll_until(lambda: not self.sway.status_notifier_items(), WAIT, what="the tray item to go")
        return back

    def test_hide_and_a_click_on_the_tray_icon(self):
        # The left button (Activate) and the right one (ContextMenu, for which swaybar shows no menu) each open
        # both windows, as the menu's "Open" would; so does a double click, once.
        with DesktopCase(self, limit=CASE_LIMIT) as case:
            self.start(case)
            quiet = self.sway.pixels()
            game = self.start_game()
            self.program.launch("wayland")
            clicks = [(1, 1), (3, 1), (1, 2)]
            for button, count in clicks:
                with self.subTest(button=button, count=count):
                    self.assertEqual(self.press("Hide Client", 0), [])
                    icon = self.hidden_behind_the_icon(game, quiet)
                    back = self.click_icon_and_wait(icon, game, button, count)
                    print(f"\nbutton {button} x{count}: both windows back {back:.2f} s after the click", flush=True)
                    self.assertLessEqual(back, BACK_WITHIN)
            self.assertEqual(self.program.lines(), [f"Hidden {GAME} window"] * len(clicks))
            self.assertEqual([t for _, t, colours in self.program.log() if RED in colours], [])

    def test_minimize_kept_on_screen_then_hide(self):
        with DesktopCase(self, limit=CASE_LIMIT) as case:
            self.start(case)
            quiet = self.sway.pixels()
            # Only a native Wayland window with the game's title: not found, and the log says why.
            self.sway.spawn("foot", ["foot", "--title", GAME, "sleep", "600"])
            self.sway.wait_view(lambda v: v.name == GAME and v.shell == "xdg_shell", what="the Wayland window")
            self.program.launch("wayland")
            self.assertEqual(self.press("Minimize Client"), ["Window not found"])
            self.assertIn((NOT_FOUND_WAYLAND, {RED}), [(t, c) for _, t, c in self.program.wait_log(NOT_FOUND_WAYLAND)])

            # An X11 game window: sway marks it iconic (it lost the focus to the program's window) and leaves it on
            # screen. Said so, twice: a window on screen is never taken for minimised, nor "restored".
            game = self.start_game()
            for _ in range(2):
                self.assertEqual(self.press("Minimize Client"), [KEPT])
                self.assertTrue(any(v.name == GAME and v.visible for v in self.sway.views()))
                self.assertEqual(x_state(self.sway, game), ("IsViewable", "Iconic"))
            kept = poll_until(lambda: (found := [c for _, t, c in self.program.log() if t == KEPT_REASON]) and
                              len(found) >= 2 and found, WAIT, interval=0.3, what="two red lines")
            self.assertEqual(kept, [{RED}, {RED}])
            # "Hide Client" right after hides it behind the icon; a click brings both back.
            self.assertEqual(self.press("Hide Client", 0), [])
            icon = self.hidden_behind_the_icon(game, quiet)
            self.click_icon_and_wait(icon, game, 1)
            self.assertFalse([line for line in self.program.lines() if line.startswith("Minimized")])

    def hover(self, name):
        """Moves sway's pointer onto the footer's button `name` as a hand would, from 30 pixels left of it inside
        the window; the hover text's box once it shows, which is never under the pointer."""
        x, y = self.program.button_on_screen(name)
        for step in (30, 15, 0):
            self.sway.move(x - step, y)
        box = self.sway.wait_colour(HOVER)
        self.assertFalse(box[0] <= x < box[0] + box[2] and box[1] <= y < box[1] + box[3],
                         f"the hover text {box} lies under the pointer at {x},{y}")
        return box

    def no_hover_text(self):
        poll_until(lambda: self.sway.pixels().find(HOVER) is None, WAIT, interval=0.1, what="no hover text")

    def test_hover_texts_before_and_after_tray_modes(self):
        # A hover text shows while the pointer is on its widget and goes when the pointer leaves, the same after a
        # tray mode and a click on the icon as before: none stays from before, and the next ones open without a
        # click into the window first.
        with DesktopCase(self, limit=CASE_LIMIT) as case:
            self.start(case)
            quiet = self.sway.pixels()
            game = self.start_game()
            self.program.launch("wayland")
            bar = self.sway.bar_rect()
            for round in range(3):
                with self.subTest(round=round):
                    minimize = self.hover("Minimize Client")
                    self.sway.move(bar[0] + 5, bar[1] + bar[3] // 2)
                    self.no_hover_text()
                    save = self.hover("Save Settings")
                    # Straight from one widget to the next: the first text closes, the second opens.
                    self.assertEqual(self.hover("Minimize Client"), minimize)
                    self.assertNotEqual(minimize, save)
                    self.assertEqual(self.press("Hide Client", 0), [])
                    icon = self.hidden_behind_the_icon(game, quiet)
                    self.click_icon_and_wait(icon, game, 1)
                    self.no_hover_text()

    def test_notification_area_that_comes_up_later(self):
        with DesktopCase(self, limit=CASE_LIMIT) as case:
            self.start(case)
            quiet = self.sway.pixels()
            self.sway.stop_bar()
            game = self.start_game()
            self.program.launch("wayland")
            # No notification area: both windows were to be minimised instead, and sway keeps them on screen.
            self.assertEqual(self.press("Hide Client"), [NO_TRAY_KEPT])
            reason = (f"No notification area (system tray) to hide the windows in, and the desktop kept {GAME} "
                      f"window on screen when it was to be minimised instead.")
            self.assertIn((reason, {RED}), [(t, c) for _, t, c in self.program.wait_log(reason)])
            self.assertEqual(x_state(self.sway, game)[0], "IsViewable")
            # The bar comes back: the next press hides both behind its icon.
            self.sway.start_bar()
            self.assertEqual(self.press("Hide Client", 0), [])
            icon = self.hidden_behind_the_icon(game, quiet)
            self.click_icon_and_wait(icon, game, 1)
            # The bar goes during a tray mode: a few seconds later both windows come back by themselves.
            self.assertEqual(self.press("Hide Client", 0), [])
            self.hidden_behind_the_icon(game, quiet)
            before = len(self.program.lines())
            self.sway.stop_bar()
            self.assertEqual(self.program.wait_lines(before, 1), [f"System tray gone: brought back {GAME} window"])
            poll_until(lambda: self.shown(game), WAIT, interval=0.1, what="both windows back")


@unittest.skipIf(MISSING, f"missing {MISSING}: run scripts/install-deps.sh")
class WestonClientControl(unittest.TestCase):

    def test_window_list_from_the_x_tree(self):
        # The window list alone (window_list_probe): weston lists no clients, so the list comes from the X server's
        # tree, where weston's frame holds the game window; a window it withdrew is not listed.
        if window_list_probe() is None:
            self.skipTest("window_list_probe not built beside the program")
        with DesktopCase(self, limit=CASE_LIMIT) as case:
            weston = case.weston()
            weston.spawn("game", ["xmessage", "-title", GAME, "the game"])
            game = weston.wait_x_window(GAME)
            probe = Probe(weston.x_env(), window_list_probe())
            try:
                self.assertIn((game, False, GAME), probe.list())
                took = {}
                for action, verdict in [("minimise", "kept"), ("hide", "ok"), ("show", "ok")]:
                    started = time.monotonic()
                    self.assertEqual(probe.verdict(action, game), verdict, action)
                    took[action] = time.monotonic() - started
                    listed = [w for w in probe.list() if w[0] == game]
                    self.assertEqual(listed, [] if action == "hide" else [(game, False, GAME)], action)
                    self.assertEqual(x_state(weston, game),
                                     ("IsUnMapped", "Withdrawn") if action == "hide" else ("IsViewable", "Normal"))
                print("\n" + ", ".join(f"{a} {t * 1000:.0f} ms" for a, t in took.items()), flush=True)
            finally:
                probe.close()

    def test_minimize_finds_the_game_window(self):
        with DesktopCase(self, limit=CASE_LIMIT) as case:
            weston = case.weston()
            program = DesktopProgram(case, weston)
            weston.spawn("game", ["xmessage", "-title", GAME, "the game"])
            game = weston.wait_x_window(GAME)
            self.assertIsNone(weston.net_client_list())
            program.launch("xcb")
            before = len(program.lines())
            program.press_on_x("Minimize Client")
            # Found in the X server's tree; weston ignores the request to minimise it.
            self.assertEqual(program.wait_lines(before, 1), [KEPT])
            self.assertEqual(x_state(weston, game), ("IsViewable", "Normal"))
            self.assertIn((KEPT_REASON, {RED}), [(t, c) for _, t, c in program.wait_log(KEPT_REASON)])


if __name__ == "__main__":
    harness.main()
