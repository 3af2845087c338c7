"""The program in a narrow tile of a tiling desktop, which gives a window the size of its tile whatever minimum size
the window asks for: under sway (headless, one 1280x800 output, no bar) the program opens beside two other windows,
so that its tile is a third of the output's width. Read through AT-SPI from inside the session: no two texts on
screen overlap (the countdowns and the event names above all), the left column's rows are whole and the right
column is scrolled to, not squeezed, and the footer's buttons and labels are whole inside the window. As an X11
client on XWayland and as a native Wayland client.

    python3 tests/integration/test_tiles.py --program build/tavrel-events [-v] [-k PATTERN] [--keep]

Needs root and the packages of scripts/install-deps.sh.
"""
import itertools
import os
import shutil
import unittest
from pathlib import Path

import docserver
from accessibility import ATSPI_TOOL, Accessibility
from command_line import Settings, main
from desktop_case import DesktopCase
from desktops import as_user
from harness import DOCUMENTS
from processes import poll_until
from program_formats import PROGRAM_TZ, main_title

ATSPI_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
TEXT_ROLES = ("label", "check box", "push button", "page tab", "text")
FOOTER = [("push button", "Save Settings"), ("push button", "Minimize Client"), ("push button", "Hide Client"),
          ("label", None), ("label", "Made by Pelmor")]  # None: the server clock, whose text changes
LEFT_COLUMN = ["Tavrels Clash", "Unique Clash", "Carnage Arena", "Ghost Hunt", "BA Random", "BA Party", "BA Flag",
               "BA Job", "BA Guild", "SA Solo", "SA Party", "Clash of the Gods"]
RIGHT_COLUMN = ["Special Trade", "Fence Trade", "Capture the Flag", "Styria Clash", "Anubis & Isis",
                "Selket & Neith", "Haroeris & Seth", "Roc", "Medusa", "Fortress War", "Daily Reset"]
MISSING = [tool for tool in ("sway", "Xwayland", "xmessage", "busctl") if shutil.which(tool) is None]
MISSING += [path for path in (ATSPI_LAUNCHER, "/usr/bin/python3") if not os.access(path, os.X_OK)]


def overlap(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def whole(entry):
    return entry["shown"] == entry["box"]


def serve_documents(case):
    """The four documents on the base address, as the harness serves them: the samples, and the program's version."""
    folder = case.dir / "docs" / Settings.path.strip("/")
    folder.mkdir(parents=True)
    for name in DOCUMENTS:
        data = (Settings.version + "\n").encode() if name == "version.txt" else (Path(Settings.samples) / name).read_bytes()
        (folder / name).write_bytes(data)
    env = {"PATH": "/usr/local/bin:/usr/bin:/bin", "HOME": str(case.dir)}
    return docserver.DocumentServer(case.group, env, root=case.dir / "docs", scheme=Settings.scheme, host=Settings.host,
                                    port=Settings.port, certs=Settings.certs, logs=case.logs, lifetime=case.limit + 60)


@unittest.skipIf(MISSING, f"missing {MISSING}: run scripts/install-deps.sh")
class NarrowTileTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        DesktopCase.keep = Settings.keep

    def test_a_third_of_the_screen(self):
        for qpa in ("xcb", "wayland"):
            with self.subTest(qpa=qpa), DesktopCase(self, limit=240) as case:
                self.check_third(case, qpa)

    def check_third(self, case, qpa):
        sway = case.sway(bar=None, pointer=None)
        serve_documents(case)
        sway.spawn("atspi", [ATSPI_LAUNCHER, "--launch-immediately"])
        poll_until(lambda: "org.a11y.Bus" in sway.bus_names(), 60, what="the accessibility bus")
        # Two windows first; the program's opens to their right, and the three share the width.
        for n in (1, 2):
            sway.spawn(f"filler{n}", ["xmessage", "-title", f"Filler {n}", f"window {n}"])
            sway.wait_view(lambda v, n=n: v.name == f"Filler {n}" and v.visible)
        home = sway.user_folder(case.dir / "program-home")
        work = sway.user_folder(case.dir / "program-work")
        program = sway.spawn("program", [str(sway.shared_copy(Settings.program))], qpa=qpa, cwd=work, env={
            "HOME": str(home), "TZ": PROGRAM_TZ, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"})
        view = sway.wait_view(lambda v: v.name == main_title() and v.visible, what="the program's window")
        self.assertEqual(view.shell, "xwayland" if qpa == "xcb" else "xdg_shell")
        atspi = Accessibility(program.pid, sway.env, lambda argv: as_user(sway.uid, sway.gid, argv),
                              tool=sway.shared_copy(ATSPI_TOOL))

        # The tile is a third of the output; the window takes its size (sway's tree tells the tile, the program
        # its own size), once the program has laid itself out to it.
        width, height = view.rect[2], view.rect[3]
        self.assertLessEqual(width, 1280 // 3, view)

        def laid_out():
            self.assertIsNone(program.poll(), program.stderr()[-3000:])
            read = atspi.boxes(TEXT_ROLES, prune=("combo box",))
            tile = sway.wait_view(lambda v: v.name == main_title()).rect
            return read if read["window"][2:] == [tile[2], tile[3]] else None
        read = poll_until(laid_out, 90, interval=0.5, what=f"the window laid out to its tile ({width}x{height})")
        objects = read["objects"]
        sway.screenshot(case.logs / f"tile-{qpa}.png")  # for a person to look at (kept with --keep)
        shown = [o for o in objects if o["shown"]]
        print(f"\n{qpa}: tile {read['window'][2]}x{read['window'][3]}, {len(shown)} texts on screen", flush=True)

        # No two texts on screen share a pixel.
        for a, b in itertools.combinations(shown, 2):
            self.assertFalse(overlap(a["shown"], b["shown"]), f"{a['role']} {a['name']!r} {a['shown']} over "
                                                              f"{b['role']} {b['name']!r} {b['shown']}")
        # Every row of the left column is whole, its countdown left of its name; the right column lies beyond the
        # tile's edge, cut by the scrolling table rather than squeezed into it.
        boxes = {o["name"]: o for o in objects if o["role"] == "check box"}
        labels = [o for o in objects if o["role"] == "label"]
        for name in LEFT_COLUMN:
            box = boxes[name]
            self.assertTrue(whole(box), box)
            x, y, _, h = box["box"]
            beside = [o for o in labels if o["box"][0] + o["box"][2] <= x and o["box"][1] < y + h and
                      y < o["box"][1] + o["box"][3]]
            self.assertEqual(len(beside), 1, (name, beside))
            self.assertTrue(whole(beside[0]), (name, beside[0]))
        self.assertTrue(any(not whole(boxes[name]) for name in RIGHT_COLUMN),
                        [boxes[name] for name in RIGHT_COLUMN])
        for name in RIGHT_COLUMN:
            self.assertGreater(boxes[name]["box"][0], boxes[LEFT_COLUMN[0]]["box"][0] + boxes[LEFT_COLUMN[0]]["box"][2])

        # The footer whole, inside the window.
        for role, name in FOOTER:
            found = [o for o in objects if o["role"] == role and
                     (o["name"] == name if name else o["name"].startswith("Server Time: "))]
            self.assertEqual(len(found), 1, (role, name))
            self.assertTrue(whole(found[0]), found[0])
            x, y, w, h = found[0]["box"]
            wx, wy, ww, wh = read["window"]
            self.assertTrue(wx <= x and x + w <= wx + ww and wy <= y and y + h <= wy + wh, (found[0], read["window"]))
        self.assertIsNone(program.poll(), program.stderr()[-3000:])


if __name__ == "__main__":
    main()
