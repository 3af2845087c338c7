"""What a test sees of a Wayland desktop (desktops.py): the compositor's own view of its windows (sway's tree),
the X windows on its XWayland, screenshots and where a colour is on them, and xdotool's pointer on XWayland.

Coordinates are layout coordinates in logical pixels, as sway's IPC gives them; on XWayland they are the same as
the X root window's (with `scale 2` the compositor doubles XWayland's pixels, X clients see logical sizes).
"""
import subprocess
from dataclasses import dataclass, field

from processes import poll_until, run

VIEW_WAIT = 60.0  # seconds for a window to appear or change in the compositor's view


@dataclass
class View:
    """A window as sway sees it."""
    id: int
    name: str  # the title
    shell: str  # "xdg_shell" or "xwayland"
    app_id: str  # Wayland clients' application id; None for X11 ones
    x11_window: int  # the X window id of an XWayland view; None for Wayland ones
    x11_class: str
    pid: int
    rect: tuple  # (x, y, width, height) of the window's content, absolute
    visible: bool
    focused: bool
    floating: bool
    scratchpad: bool  # in sway's scratchpad (hidden unless shown from there)
    border: str  # "normal" (sway's title bar), "pixel", "none" or "csd" (the client draws its own)
    node: dict = field(repr=False)

    def centre(self):
        x, y, w, h = self.rect
        return x + w // 2, y + h // 2


def _views(node, floating=False, scratchpad=False):
    scratchpad = scratchpad or (node.get("type") == "workspace" and node.get("name") == "__i3_scratch")
    if node.get("type") in ("con", "floating_con") and "shell" in node and node.get("pid") is not None:
        rect = node["rect"]
        inner = node.get("window_rect") or {"x": 0, "y": 0, "width": rect["width"], "height": rect["height"]}
        props = node.get("window_properties") or {}
        yield View(id=node["id"], name=node.get("name") or "", shell=node["shell"], app_id=node.get("app_id"),
                   x11_window=node.get("window"), x11_class=props.get("class"), pid=node["pid"],
                   rect=(rect["x"] + inner["x"], rect["y"] + inner["y"], inner["width"], inner["height"]),
                   visible=bool(node.get("visible")), focused=bool(node.get("focused")),
                   floating=floating or node.get("type") == "floating_con", scratchpad=scratchpad,
                   border=node.get("border"), node=node)
    for child in node.get("nodes", []):
        yield from _views(child, floating, scratchpad)
    for child in node.get("floating_nodes", []):
        yield from _views(child, True, scratchpad)


def parse_tree(tree):
    """Every view (window) in `swaymsg -t get_tree` JSON, in tree order."""
    return list(_views(tree or {}))


class SwayViews:
    """Part of desktops.Sway: its tree, and screenshots."""

    def views(self):
        return parse_tree(self._ipc("get_tree"))

    def wait_view(self, predicate, timeout=VIEW_WAIT, what="a window"):
        """The first view for which `predicate(view)` holds, once there is one."""
        def find():
            self._alive()
            return next((v for v in self.views() if predicate(v)), None)
        return poll_until(find, timeout, interval=0.05, what=f"{what} in sway's tree")

    def wait_gone(self, predicate, timeout=VIEW_WAIT, what="a window"):
        poll_until(lambda: self._alive() or not any(predicate(v) for v in self.views()), timeout, interval=0.05,
                   what=f"{what} to leave sway's tree")

    def bar_rect(self):
        """(x, y, width, height) of the first output's strip that the bar takes: what its workspace leaves."""
        output = self.outputs()[0]
        o = output["rect"]
        ws = next(w["rect"] for w in self._ipc("get_workspaces") or [] if w.get("output") == output["name"])
        if ws["y"] > o["y"]:
            return o["x"], o["y"], o["width"], ws["y"] - o["y"]
        return o["x"], ws["y"] + ws["height"], o["width"], o["y"] + o["height"] - ws["y"] - ws["height"]

    def screenshot(self, path):
        """A PNG of the whole layout (grim), e.g. for a failed case."""
        cp = run(["grim", str(path)], env=self.wayland_env(), timeout=60)
        if cp.returncode != 0:
            raise RuntimeError(f"grim: {cp.stderr.decode(errors='replace')}")
        return path

    def pixels(self):
        """The layout's pixels now: an Image (grim, PPM)."""
        cp = subprocess.run(["grim", "-t", "ppm", "-"], env=self.wayland_env(), capture_output=True, timeout=60,
                            stdin=subprocess.DEVNULL)
        if cp.returncode != 0:
            raise RuntimeError(f"grim: {cp.stderr.decode(errors='replace')}")
        return Image.from_ppm(cp.stdout, self.layout_size()[0])

    def wait_colour(self, rgb, timeout=VIEW_WAIT, within=None):
        """The box (logical pixels) of the pixels of exactly colour `rgb` ((r, g, b)), once some are shown
        (inside `within`, a box, when given)."""
        return poll_until(lambda: self._alive() or self.pixels().find(rgb, within), timeout, interval=0.1,
                          what=f"colour {rgb} on screen")


class Image:
    """An RGB screenshot; `scale`: pixels per logical pixel."""

    def __init__(self, width, height, data, scale):
        self.width, self.height, self.data, self.scale = width, height, data, scale

    @classmethod
    def from_ppm(cls, blob, logical_width):
        # "P6\n<width> <height>\n<max>\n" then the pixels, 3 bytes each.
        fields, offset = [], 0
        while len(fields) < 4:
            while blob[offset:offset + 1].isspace():
                offset += 1
            end = offset
            while not blob[end:end + 1].isspace():
                end += 1
            fields.append(blob[offset:end])
            offset = end
        if fields[0] != b"P6" or fields[3] != b"255":
            raise ValueError("not an 8-bit PPM image")
        width, height = int(fields[1]), int(fields[2])
        data = blob[offset + 1:offset + 1 + width * height * 3]
        return cls(width, height, data, width / logical_width)

    def pixel(self, x, y):
        """The colour at logical x, y."""
        i = (int(y * self.scale) * self.width + int(x * self.scale)) * 3
        return tuple(self.data[i:i + 3])

    def differs(self, other, within):
        """(x, y, width, height) in logical pixels around every pixel inside `within` (a box) whose colour differs in
        `other` (a screenshot of the same size), or None."""
        bx, by, bw, bh = (int(v * self.scale) for v in within)
        left = top = 1 << 30
        right = bottom = -1
        for y in range(max(by, 0), min(by + bh, self.height)):
            start, end = (y * self.width + max(bx, 0)) * 3, (y * self.width + min(bx + bw, self.width)) * 3
            a, b = self.data[start:end], other.data[start:end]
            if a == b:
                continue
            changed = [i // 3 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3]]
            left, right = min(left, max(bx, 0) + changed[0]), max(right, max(bx, 0) + changed[-1])
            top, bottom = min(top, y), max(bottom, y)
        if right < 0:
            return None
        s = self.scale
        return (int(left / s), int(top / s), int((right - left + 1) / s), int((bottom - top + 1) / s))

    def find(self, rgb, within=None):
        """(x, y, width, height) in logical pixels around every pixel of exactly colour `rgb`, or None."""
        needle = bytes(rgb)
        left = top = 1 << 30
        right = bottom = -1
        at = self.data.find(needle)
        while at >= 0:
            if at % 3 == 0:
                y, x = divmod(at // 3, self.width)
                if within is None or _inside(x / self.scale, y / self.scale, within):
                    left, right, top, bottom = min(left, x), max(right, x), min(top, y), max(bottom, y)
                at = self.data.find(needle, at + 3)
            else:
                at = self.data.find(needle, at + 1)
        if right < 0:
            return None
        s = self.scale
        return (int(left / s), int(top / s), int((right - left + 1) / s), int((bottom - top + 1) / s))


def _inside(x, y, box):
    bx, by, bw, bh = box
    return bx <= x < bx + bw and by <= y < by + bh


def box_centre(box):
    x, y, w, h = box
    return x + w // 2, y + h // 2


class XViews:
    """Part of desktops.DesktopSession: the X windows on its XWayland, as the test process sees them."""

    def x_windows(self):
        """[(window id, name)] of every named window in the X tree (`xwininfo -root -tree`), top-level or not."""
        cp = run(["xwininfo", "-root", "-tree"], env=self.x_env(), timeout=20)
        out = []
        for line in cp.stdout.decode("utf-8", "replace").splitlines():
            parts = line.strip().split(None, 1)
            if len(parts) == 2 and parts[0].startswith("0x") and parts[1].startswith('"'):
                out.append((int(parts[0], 16), parts[1][1:].partition('"')[0]))
        return out

    def wait_x_window(self, name, timeout=VIEW_WAIT):
        def find():
            self._alive()
            return next((wid for wid, n in self.x_windows() if n == name), None)
        return poll_until(find, timeout, interval=0.05, what=f"X window {name!r}")

    def net_client_list(self):
        """The X window manager's _NET_CLIENT_LIST as integers, or None when the root window has none."""
        out = run(["xprop", "-root", "_NET_CLIENT_LIST"], env=self.x_env(), timeout=20).stdout.decode(errors="replace")
        if "#" not in out:
            return None
        return [int(w.strip(), 16) for w in out.partition("#")[2].split(",") if w.strip()]

    def x_descendants(self, wid):
        """[(window id, (x, y, width, height) relative to the root, number of children, depth)] of every window
        below `wid` (`xwininfo -tree`; depth 1: its children), in the order xwininfo lists them."""
        cp = run(["xwininfo", "-tree", "-id", str(wid)], env=self.x_env(), timeout=20)
        lines = cp.stdout.decode("utf-8", "replace").splitlines()
        out = []
        indents = sorted({len(line) - len(line.lstrip()) for line in lines if line.strip().startswith("0x")})
        for i, line in enumerate(lines):
            words = line.split()
            if not words or not words[0].startswith("0x") or len(words) < 3:
                continue
            # "0x400032 (has no name): ()  42x25+4+719  +6+744": size and place in the parent, then absolute.
            size, absolute = words[-2], words[-1]
            try:
                width, height = (int(v) for v in size.split("+")[0].split("x"))
                x, y = (int(v) for v in absolute.split("+")[1:])
            except ValueError:
                continue
            following = lines[i + 1].split() if i + 1 < len(lines) else []
            children = int(following[0]) if len(following) == 2 and following[1].startswith("child") else 0
            depth = indents.index(len(line) - len(line.lstrip())) + 1
            out.append((int(words[0], 16), (x, y, width, height), children, depth))
        return out

    def x_geometry(self, wid):
        """(x, y, width, height) of an X window, relative to the root."""
        out = run(["xwininfo", "-id", str(wid)], env=self.x_env(), timeout=20).stdout.decode(errors="replace")
        values = {}
        for line in out.splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]), int(values["Width"]),
                int(values["Height"]))

    def x_pointer(self):
        """Where XWayland's pointer is: (x, y)."""
        out = run(["xdotool", "getmouselocation"], env=self.x_env(), timeout=20).stdout.decode(errors="replace")
        words = dict(w.split(":", 1) for w in out.split() if ":" in w)
        return int(words["x"]), int(words["y"])

    def xdotool_click(self, x, y, button=1, count=1, window=None):
        """XTEST on XWayland: reaches X11 clients only (the compositor never sees these events).
        The pointer is moved by relative steps: an absolute move (a pointer warp) crashes XWayland 22.1 under
        headless weston, whose seat has no pointer. XWayland puts its pointer back where the compositor's is
        whenever the compositor sends it a pointer event (sway does when a window maps or changes size under its
        pointer), so the move is made again until it holds.
        With `window` (an X window id) the click is sent to that window as events (XSendEvent) at the pointer's
        place instead: XWayland routes XTEST's clicks by the compositor's pointer focus, which headless weston
        never gives, so there only a click sent to the window reaches it."""
        env = self.x_env()

        def there():
            at = self.x_pointer()
            if at == (int(x), int(y)):
                return True
            run(["xdotool", "mousemove_relative", "--", str(int(x) - at[0]), str(int(y) - at[1])], env=env,
                check=True)
            return False
        poll_until(there, 30, interval=0.05, what=f"the X pointer at {x},{y}")
        target = ["--window", str(window)] if window is not None else []
        run(["xdotool", "click", *target, "--repeat", str(count), "--delay", "60", str(button)], env=env, check=True)
