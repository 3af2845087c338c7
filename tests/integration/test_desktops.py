"""The Wayland desktops of the tests (desktops.py) work for real: sway with swaybar or waybar and weston, each with
XWayland; windows as the compositor sees them; the virtual pointer's clicks reaching an X11 client, a native
Wayland client and the bar's tray icons; the StatusNotifierWatcher's list.

    python3 tests/integration/test_desktops.py [-v] [-k PATTERN] [--keep]

Needs root, the packages of scripts/install-deps.sh and the built virtual_pointer (TAVREL_VIRTUAL_POINTER, else
build/tests/virtual_pointer).
"""
import shutil
import unittest
from pathlib import Path

from desktop_case import DesktopCase, main, pointer_tool
from desktop_views import box_centre
from display import mapped
from processes import poll_until

HERE = Path(__file__).resolve().parent
SYSTEM_PYTHON = "/usr/bin/python3"  # Debian's, with the D-Bus and GLib bindings
EXIT_WAIT = 30.0
ITEM_COLOUR = (255, 0, 255)
QUIT_STATUS = 3  # xmessage's exit status when its only button, "Quit:3", is pressed
MISSING = [tool for tool in ("sway", "swaybar", "waybar", "weston", "Xwayland", "foot", "grim", "xmessage",
                             "xdotool", "xhost", "busctl") if shutil.which(tool) is None]


def xmessage_button(desktop, wid, content=None):
    """The centre of xmessage's button (the form's child window without children), once the window is laid out
    to `content` (its box on screen; a tiled window is resized after it first maps, and its button moves to the
    bottom then)."""
    def find():
        bottom = content[1] + content[3] if content else None
        for _, (x, y, w, h), children, depth in desktop.x_descendants(wid):
            if depth == 2 and children == 0 and (bottom is None or y + h >= bottom - 20):
                return x + w // 2, y + h // 2
        return None
    return poll_until(find, 30, what="xmessage's button in place")


def start_item(desktop):
    script = desktop.shared_copy(HERE / "sni_item.py")
    item = desktop.spawn("item", [SYSTEM_PYTHON, str(script), "--colour", "%02x%02x%02x" % ITEM_COLOUR])
    poll_until(lambda: item.poll() is None and "registered" in item.stdout() or item.poll() is not None, 60,
               what="the tray item to register")
    if item.poll() is not None:
        raise AssertionError(f"tray item: {item.status_text()}: {item.stderr()}")
    return item


@unittest.skipIf(MISSING, f"missing {MISSING}: run scripts/install-deps.sh")
@unittest.skipIf(pointer_tool() is None, "virtual_pointer not built (needs wayland-client and the protocol XML)")
class SwayTest(unittest.TestCase):
    def test_x11_window_clicked(self):
        # With the virtual pointer (through sway), then with xdotool (XTEST on XWayland alone).
        with DesktopCase(self) as case:
            sway = case.sway(bar="swaybar")
            for way in ("virtual pointer", "xdotool"):
                game = sway.spawn("game", ["xmessage", "-title", "Game_Client1", "-buttons",
                                           f"Quit:{QUIT_STATUS}", "a game window"])
                view = sway.wait_view(lambda v: v.name == "Game_Client1" and v.visible)
                self.assertEqual((view.shell, view.x11_class), ("xwayland", "Xmessage"))
                self.assertEqual([wid for wid, name in sway.x_windows() if name == "Game_Client1"],
                                 [view.x11_window])
                # sway's X window manager (wlroots') keeps _NET_CLIENT_LIST.
                self.assertEqual(sway.net_client_list(), [view.x11_window])
                click = sway.click if way == "virtual pointer" else sway.xdotool_click
                # A click beside the button does nothing; on it, xmessage ends with the button's own status.
                x, y = xmessage_button(sway, view.x11_window, view.rect)
                click(x + 300, y)
                self.assertIsNone(game.wait(1.0), f"a click beside the button ended xmessage ({way})")
                click(x, y)
                self.assertEqual(game.wait(EXIT_WAIT), QUIT_STATUS, f"{way}: {game.stderr()}")
                sway.wait_gone(lambda v: v.name == "Game_Client1")

    def test_tray_icon_clicked_in_the_bar(self):
        # The tray host draws the item's pixmap in its bar; each button reaches the item as its own call.
        rows = [("swaybar", 1), ("swaybar", 2), ("waybar", 1)]
        calls = {1: "Activate", 2: "SecondaryActivate", 3: "ContextMenu"}
        for bar, scale in rows:
            with self.subTest(bar=bar, scale=scale), DesktopCase(self) as case:
                sway = case.sway(bar=bar, scale=scale)
                self.assertEqual(sway.status_notifier_items(), [])
                item = start_item(sway)
                self.assertEqual(len(sway.status_notifier_items()), 1)
                self.assertIn(f"StatusNotifierItem-{item.pid}-1", sway.status_notifier_items()[0])
                bar_box = sway.bar_rect()
                icon = sway.wait_colour(ITEM_COLOUR)
                self.assertTrue(bar_box[1] <= icon[1] and icon[1] + icon[3] <= bar_box[1] + bar_box[3],
                                f"icon {icon} outside the bar {bar_box}")
                sway.click(bar_box[0] + bar_box[2] // 2, bar_box[1] + bar_box[3] // 2)
                for button in (1, 2, 3):
                    sway.click(*box_centre(icon), button=button)
                    poll_until(lambda: calls[button] in item.stdout(), 30, what=f"{calls[button]} on the item")
                said = [line.split()[0] for line in item.stdout().splitlines()[1:]]
                self.assertEqual(said, ["Activate", "SecondaryActivate", "ContextMenu"])

    def test_native_wayland_client_gets_clicks_and_the_wheel(self):
        # foot runs a shell that turns on the terminal's mouse reports and keeps the first seven: what the
        # terminal received from the compositor, each "ESC [ M" then 32 + the button code, 32 + column and
        # 32 + row. Button codes: 0 left, 2 right, 3 a release, 65 the wheel turned down.
        with DesktopCase(self) as case:
            sway = case.sway(bar=None)
            report = sway.work / "report"
            script = f"stty raw -echo; printf '\\033[?1000h'; head -c 42 > {report}"
            term = sway.spawn("foot", ["foot", "--title", "Game_Client1", "sh", "-c", script])
            # foot's view first has no border, and sway's title bar once foot asked for server-side decorations:
            # its content moves down then.
            view = sway.wait_view(lambda v: v.name == "Game_Client1" and v.border == "normal")
            self.assertEqual((view.shell, view.app_id, view.x11_window), ("xdg_shell", "foot", None))
            self.assertNotIn("Game_Client1", [name for _, name in sway.x_windows()])
            # Near the top-left corner: foot may still be taking on its tiled size, which moves the cell under the
            # window's centre but not the cells next to that corner.
            x, y = view.rect[0] + 60, view.rect[1] + 40
            sway.click(x, y, button=1, count=2)
            sway.click(x, y, button=3)
            sway.wheel(x, y, 1)
            self.assertEqual(term.wait(EXIT_WAIT), 0, term.stderr())
            data = report.read_bytes()
            reports = [data[i:i + 6] for i in range(0, len(data), 6)]
            self.assertTrue(all(r[:3] == b"\x1b[M" for r in reports), data)
            self.assertEqual([r[3] - 32 for r in reports], [0, 3, 0, 3, 2, 3, 65])
            # Every report at the same cell, not the terminal's first row or column.
            self.assertEqual(len({r[4:6] for r in reports}), 1, data)
            self.assertGreater(min(reports[0][4:6]) - 32, 1, data)


@unittest.skipIf(MISSING, f"missing {MISSING}: run scripts/install-deps.sh")
class WestonTest(unittest.TestCase):
    def test_x11_window_on_xwayland(self):
        with DesktopCase(self) as case:
            weston = case.weston()
            game = weston.spawn("game", ["xmessage", "-title", "Game_Client1", "a game window"])
            wid = weston.wait_x_window("Game_Client1")
            self.assertIsNone(game.poll())
            # weston's X window manager keeps no _NET_CLIENT_LIST; the X tree still has the window.
            self.assertIsNone(weston.net_client_list())
            self.assertTrue(poll_until(lambda: mapped(weston.x_env(), wid), 30, what="the window mapped"))
            game.stop()
            poll_until(lambda: "Game_Client1" not in [n for _, n in weston.x_windows()], 30,
                       what="the window to go")


if __name__ == "__main__":
    main()
