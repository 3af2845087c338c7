"""A virtual X display with a window manager for one case: Xvfb, openbox, window lookup and screenshots.

The display counts as ready only once the window manager manages a window mapped after it started: openbox sets
_NET_SUPPORTING_WM_CHECK early in its start-up, and a window mapped between then and the end of its start-up is
never managed (its map request is lost and it stays unmapped for good). A probe window is mapped, and mapped
again, until openbox lists it; only then may the program start.
"""
import os
import select
import subprocess
import threading
import time
from pathlib import Path

from processes import CaseTimeout, bounded, poll_until, run

PROBE_TITLE = "tavrel-harness-probe"
READY_WAIT = 90.0  # seconds for Xvfb and the window manager to be ready on a busy machine


class Display:
    """Xvfb plus openbox, started through `group` (a processes.ProcessGroup) with environment `env()`."""

    def __init__(self, group, env, wm_config=None):
        """`wm_config`: the text of an openbox rc.xml to run with instead of the system's."""
        self.group = group
        self._base_env = env
        self.wm_config = wm_config
        self.name = None
        self.titles_seen = set()  # every title of a managed window since the display became ready
        self._ids_seen = set()
        self._spy = None
        self._spy_thread = None
        self._lock = threading.Lock()

    def env(self):
        env = self._base_env()
        if self.name:
            env["DISPLAY"] = self.name
        return env

    # -- start-up -------------------------------------------------------------------------------------------------

    def start(self, window_manager=True):
        """Xvfb, then openbox and the watch on the windows it manages (unless `window_manager` is false: a bare X
        server)."""
        self._start_xvfb()
        if window_manager:
            self._start_window_manager()
            self._start_watch()

    def _start_xvfb(self):
        read_fd, write_fd = os.pipe()
        try:
            # -noreset: otherwise the server resets whenever its last client leaves (each short-lived helper
            # such as wmctrl), and a client that connects during a reset is turned away.
            self.xvfb = self.group.spawn("xvfb", ["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
                                                  "1280x800x24", "-nolisten", "tcp", "-noreset"],
                                         env=self.env(), cwd=self.group.folder, pass_fds=(write_fd,))
            os.close(write_fd)
            write_fd = None
            number = b""
            deadline = time.monotonic() + bounded(READY_WAIT)
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([read_fd], [], [], left)[0]:
                    raise CaseTimeout("Xvfb did not report its display")
                chunk = os.read(read_fd, 64)
                if not chunk:
                    raise RuntimeError(f"Xvfb ended before reporting its display: {self.xvfb.stderr()}")
                number += chunk
        finally:
            os.close(read_fd)
            if write_fd is not None:
                os.close(write_fd)
        self.name = ":" + number.decode().strip()

    def _start_window_manager(self):
        argv = ["openbox", "--sm-disable"]
        if self.wm_config is not None:
            path = Path(self.group.folder) / "openbox-rc.xml"
            path.write_text(self.wm_config)
            argv += ["--config-file", str(path)]
        self.wm = self.group.spawn("openbox", argv, env=self.env(), cwd=self.group.folder)
        probe = self.group.spawn("probe", ["xmessage", "-title", PROBE_TITLE, "-name", PROBE_TITLE, "probe"],
                                 env=self.env(), cwd=self.group.folder)

        def managed():
            if self.wm.poll() is not None or probe.poll() is not None:
                raise RuntimeError(f"{self.wm.status_text()}; {probe.status_text()}: {self.wm.stderr()} "
                                   f"{probe.stderr()}")
            if any(title == PROBE_TITLE for _, title in self.windows()):
                return True
            # Not managed yet: ask again. A request that openbox received during its start-up is lost; one
            # that reaches it afterwards is served. A second request for a window it manages does no harm.
            for wid in run(["xdotool", "search", "--name", f"^{PROBE_TITLE}$"], env=self.env(),
                           timeout=10).stdout.split():
                run(["xdotool", "windowmap", wid.decode()], env=self.env(), timeout=10)
            return False

        try:
            poll_until(managed, READY_WAIT, interval=0.1, what="the window manager to manage a window")
        except CaseTimeout as e:
            raise CaseTimeout(f"{e} on display {self.name}: {self.xvfb.status_text()}; {self.wm.status_text()}; "
                              f"openbox said: {self.wm.stdout()} {self.wm.stderr()}") from None
        probe.stop()
        poll_until(lambda: all(title != PROBE_TITLE for _, title in self.windows()), READY_WAIT,
                   what="the probe window to go")

    def _start_watch(self):
        """Follows _NET_CLIENT_LIST with `xprop -spy`: every window the manager takes on is seen, with the title
        it has then (a window gone before its title could be read is recorded as "<window ID>")."""
        self._spy = subprocess.Popen(["xprop", "-spy", "-root", "_NET_CLIENT_LIST"], env=self.env(),
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     start_new_session=True)
        self._spy_thread = threading.Thread(target=self._watch, daemon=True)
        self._spy_thread.start()

    def _watch(self):
        for line in self._spy.stdout:
            ids = {w.strip().lower() for w in line.decode("ascii", "replace").partition("#")[2].split(",")
                   if w.strip()}
            with self._lock:
                new = ids - self._ids_seen
                self._ids_seen |= ids
            if new:
                titles = {int(wid, 16): title for wid, title in self.windows()}
                with self._lock:
                    for wid in new:
                        try:
                            self.titles_seen.add(titles.get(int(wid, 16), f"<window {wid}>"))
                        except ValueError:
                            pass

    def stop_watch(self):
        if self._spy is not None and self._spy.poll() is None:
            self._spy.terminate()
            try:
                self._spy.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self._spy.kill()
                self._spy.wait()
        if self._spy_thread is not None:
            self._spy_thread.join(timeout=10)
        if self._spy is not None:
            self._spy.stdout.close()

    # -- windows --------------------------------------------------------------------------------------------------

    def windows(self):
        """[(window id, title)] of the managed top-level windows, in mapping order."""
        cp = run(["wmctrl", "-l"], env=self.env(), timeout=20)
        out = []
        for line in cp.stdout.decode("utf-8", "replace").splitlines():
            parts = line.split(None, 3)
            if len(parts) >= 3:
                out.append((parts[0], parts[3] if len(parts) == 4 else ""))
        return out

    def wait_window(self, title, timeout, program=None):
        """Id of the window titled `title`, once it is managed. Gives up early when `program` (a Proc) ends."""
        def find():
            for wid, t in self.windows():
                if t == title:
                    return wid
            if program is not None and program.poll() is not None:
                raise AssertionError(f"no window {title!r}: {program.status_text()}; windows "
                                     f"{sorted(self.titles_seen)}; stderr:\n{program.stderr()[-2000:]}")
            return None
        try:
            return poll_until(find, timeout, interval=0.1, what=f"window {title!r}")
        except CaseTimeout as e:
            state = program.status_text() if program is not None else ""
            raise CaseTimeout(f"{e}; {state}; managed windows {self.windows()}; "
                              f"unmanaged: {self.unmanaged_windows()}") from None

    def ever_shown(self, title):
        """Whether a window with this title was managed at any time since the display became ready."""
        with self._lock:
            seen = set(self.titles_seen)
        if title in seen:
            return True
        titles = {t for _, t in self.windows()}
        with self._lock:
            self.titles_seen |= titles
        return title in titles

    def unmanaged_windows(self):
        """Named top-level windows that the window manager did not take on (for failure messages)."""
        cp = run(["xwininfo", "-root", "-children"], env=self.env(), timeout=20)
        out = []
        for line in cp.stdout.decode("utf-8", "replace").splitlines():
            parts = line.strip().split(None, 1)
            if len(parts) == 2 and parts[0].startswith("0x") and parts[1].startswith('"') \
                    and not parts[1].startswith('"Openbox"'):
                out.append(line.strip())
        return out

    def close_window(self, wid):
        """The title bar's close button: a close request through the window manager."""
        run(["wmctrl", "-i", "-c", wid], env=self.env(), check=True)

    def pointer_to(self, x, y):
        run(["xdotool", "mousemove", "--sync", str(x), str(y)], env=self.env(), check=True)

    def click_at(self, x, y):
        run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], env=self.env(), check=True)

    def press_at(self, x, y, button=1, repeat=1):
        """Moves the pointer to x, y and presses `button` `repeat` times, 60 ms apart: within the double-click
        interval, so two presses make a double click. The move is not synchronised (a move to where the pointer
        already is sends no motion event); the pointer's place is read back instead."""
        env = self.env()
        run(["xdotool", "mousemove", str(x), str(y)], env=env, check=True)
        poll_until(lambda: f"x:{x} y:{y} " in run(["xdotool", "getmouselocation"], env=env,
                                                   timeout=20).stdout.decode(), 30, what=f"the pointer at {x},{y}")
        run(["xdotool", "click", "--repeat", str(repeat), "--delay", "60", str(button)], env=env, check=True)

    def keys(self, *names):
        """Presses keys (xdotool key names, such as Right or Prior) on the real keyboard: they go to the window
        that has the input focus."""
        run(["xdotool", "key", "--delay", "60", *names], env=self.env(), check=True)

    def type_text(self, text):
        """Types text on the real keyboard, 30 ms between keys."""
        run(["xdotool", "type", "--delay", "30", text], env=self.env(), check=True)

    def screenshot(self, path, wid=None):
        xwd = ["xwd", "-silent"] + (["-id", wid] if wid else ["-root"])
        with open(path, "wb") as out:
            p1 = subprocess.Popen(xwd, env=self.env(), stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
            p2 = subprocess.Popen(["/usr/bin/convert", "xwd:-", "png:-"], stdin=p1.stdout, stdout=out)
            p1.stdout.close()
            try:
                p2.wait(timeout=60)
                p1.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p1.kill()
                p2.kill()
                p1.wait()
                p2.wait()
        return path


# -- a window's state, from outside -----------------------------------------------------------------------------


def xprop(env, *args):
    return run(["xprop", *args], env=env, timeout=20).stdout.decode("utf-8", "replace")


def client_list(env):
    """The window manager's _NET_CLIENT_LIST, in order, as integers."""
    out = xprop(env, "-root", "_NET_CLIENT_LIST")
    return [int(w.strip(), 16) for w in out.partition("#")[2].split(",") if w.strip()]


def mapped(env, wid):
    return "IsViewable" in run(["xwininfo", "-id", str(wid)], env=env, timeout=20).stdout.decode(errors="replace")


def window_state(env, wid):
    """"normal", "minimised" or "withdrawn", from _NET_CLIENT_LIST, WM_STATE, _NET_WM_STATE and the map state."""
    listed = wid in client_list(env)
    wm_state = xprop(env, "-id", str(wid), "WM_STATE")
    net_state = xprop(env, "-id", str(wid), "_NET_WM_STATE")
    is_mapped = mapped(env, wid)
    if listed and ("Iconic" in wm_state or "_NET_WM_STATE_HIDDEN" in net_state):
        return "minimised"
    if listed and is_mapped and "Normal" in wm_state:
        return "normal"
    if not listed and not is_mapped:
        return "withdrawn"
    return f"in between (listed {listed}, mapped {is_mapped}, {wm_state.strip()!r}, {net_state.strip()!r})"
