"""Wayland desktops for one test case, each with XWayland and a session bus of its own: sway (headless, with
swaybar, waybar or no bar) and weston (headless). Programs run inside the session; on sway a virtual pointer
clicks where a test asks.

Who runs what: sway refuses to run as root, Xwayland takes X connections only from the user that runs it, and a
session bus takes connections only from its own user (root included: it is turned away). So the compositor, its
bus and every program a test runs in the session run as one ordinary user, `tavrel-desktop`, made once (when the
tests run as root; otherwise the tests' own user is used). The test process (root) reaches the Wayland socket
and sway's IPC socket directly, and the X display once the session's user has let it in (xhost, done at start);
calls on the session bus go through that user. Every process is started with `setpriv`, which changes the user
and then runs the command in the same process, so a Proc's PID is the command's own.

Files: the desktop lives in FOLDER/desktop, owned by that user and closed to others (HOME, XDG_RUNTIME_DIR, the
working folder `work`, configuration). FOLDER itself is opened for passing through (o+x, not listing) so that the
user can reach it: a `mktemp -d` folder is 0700. Its parents must be passable already (/tmp is).

Stopping: by PID, through the case's ProcessGroup (each process group in turn). The compositor's group holds its
bus, XWayland and the bar; programs it starts with `exec` leave that group and are stopped as orphans (the test
process is a child subreaper). The virtual pointer (pointer.py) is stopped after the compositor.

Readiness: sway's environment file (written by its own `exec`), its outputs over IPC, the virtual pointer's
first round trip, XWayland answering xdpyinfo, and the bar's StatusNotifierWatcher with a registered host;
weston's X display from its log, its Wayland socket, XWayland answering.
"""
import json
import os
import pwd
import re
import shlex
import shutil
import signal
from pathlib import Path

from desktop_views import SwayViews, XViews
from pointer import SwayPointer
from processes import CaseTimeout, poll_until, run

DESKTOP_USER = "tavrel-desktop"
READY_WAIT = 90.0  # seconds for a compositor, XWayland or a bar to be ready on a busy machine
SESSION_PATH = "/usr/local/bin:/usr/bin:/bin"
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def desktop_user():
    """(name, uid, gid) of the user that runs the desktops: `tavrel-desktop`, made here when missing, or the
    tests' own user when they do not run as root."""
    if os.geteuid() != 0:
        entry = pwd.getpwuid(os.geteuid())
        return entry.pw_name, entry.pw_uid, entry.pw_gid

    said = []

    def made():
        try:
            entry = pwd.getpwnam(DESKTOP_USER)
            return entry.pw_name, entry.pw_uid, entry.pw_gid
        except KeyError:
            # Fails while another test run adds the same user or holds the lock on /etc/passwd: look again.
            cp = run(["useradd", "--system", "--user-group", "--no-create-home", "--home-dir", "/nonexistent",
                      "--shell", "/usr/sbin/nologin", DESKTOP_USER], timeout=30)
            said[:] = [cp.stderr.decode(errors="replace").strip()]
            return None
    try:
        return poll_until(made, 60, interval=0.2, what=f"the user {DESKTOP_USER}")
    except CaseTimeout as e:
        raise CaseTimeout(f"{e}; useradd said: {said}") from None


def as_user(uid, gid, argv):
    """`argv` run as uid:gid (without supplementary groups), in the same process."""
    if os.geteuid() == uid:
        return list(argv)
    return ["setpriv", f"--reuid={uid}", f"--regid={gid}", "--clear-groups", "--", *argv]


class DesktopSession(XViews):
    """What sway and weston share: the user's folders, the session's environment, programs run in it."""

    kind = "desktop"

    def __init__(self, group, folder, size=(1280, 800)):
        self.group = group
        self.size = size
        self.user, self.uid, self.gid = desktop_user()
        folder = Path(folder)
        mode = folder.stat().st_mode
        if os.geteuid() != self.uid and not mode & 0o001:
            os.chmod(folder, (mode & 0o7777) | 0o711)
        self.dir = folder / "desktop"
        self.run_dir = self.dir / "run"
        self.home = self.dir / "home"
        self.work = self.dir / "work"
        for path in (self.dir, self.run_dir, self.home, self.work):
            self.user_folder(path)
        self.bus_socket = self.run_dir / "bus"
        self.vars = {}  # the session's WAYLAND_DISPLAY, DISPLAY, DBUS_SESSION_BUS_ADDRESS (and SWAYSOCK)
        self.compositor = None

    def user_folder(self, path):
        """A folder that the session's user owns and only it may enter (e.g. a program's working folder)."""
        path = Path(path)
        path.mkdir(parents=True, exist_ok=True)
        os.chown(path, self.uid, self.gid)
        os.chmod(path, 0o700)
        return path

    def shared_copy(self, source):
        """A copy of file `source`, for the session's user to read or run, in a folder that others may enter:
        the work tree may lie in a folder that only its owner may enter (a fresh clone in a `mktemp -d` folder).
        A program's `images/` and a script's modules beside it (`*.py`) come along. Copied once a session."""
        source = Path(source)
        shared = self.dir / "shared" / source.parent.name
        copy = shared / source.name
        if not copy.exists():
            shared.mkdir(parents=True, exist_ok=True)
            for folder in (self.dir / "shared", shared):
                os.chmod(folder, 0o755)
            beside = sorted(source.parent.glob("*.py")) if source.suffix == ".py" else [source]
            for path in beside:
                shutil.copy2(path, shared / path.name)
                os.chmod(shared / path.name, 0o755 if os.access(path, os.X_OK) else 0o644)
            images = source.parent / "images"
            if source.suffix != ".py" and images.is_dir():
                shutil.copytree(images, shared / "images", dirs_exist_ok=True)
                for root, dirs, files in os.walk(shared / "images"):
                    for name in dirs:
                        os.chmod(Path(root) / name, 0o755)
                    for name in files:
                        os.chmod(Path(root) / name, 0o644)
        return copy

    def user_file(self, path, text, mode=0o600):
        path = Path(path)
        path.write_text(text)
        os.chown(path, self.uid, self.gid)
        os.chmod(path, mode)
        return path

    def _bus_wrapped(self, argv):
        """`argv` under a session bus of its own that offers no services by activation (only what the test
        starts is on it)."""
        config = self.user_file(self.dir / "bus.conf", BUS_CONFIG.format(socket=self.bus_socket))
        return ["dbus-run-session", f"--config-file={config}", "--", *argv]

    def base_env(self):
        return {"PATH": SESSION_PATH, "HOME": str(self.home), "XDG_RUNTIME_DIR": str(self.run_dir),
                "LANG": "C.UTF-8"}

    def env(self, qpa=None, extra=None):
        """The environment of a program in the session; `qpa`: Qt's platform ("wayland" or "xcb"), or None."""
        env = self.base_env()
        env.update(self.vars)
        env["XDG_SESSION_TYPE"] = "wayland"
        env["XDG_CURRENT_DESKTOP"] = self.kind
        if qpa:
            env["QT_QPA_PLATFORM"] = qpa
        env.update(extra or {})
        return env

    def x_env(self):
        """For the test process's own X requests (xprop, xwininfo, xdotool) on the session's XWayland."""
        return {"PATH": SESSION_PATH, "DISPLAY": self.vars["DISPLAY"], "HOME": str(self.home)}

    def wayland_env(self):
        """For the test process's own Wayland clients (grim, the virtual pointer)."""
        return {"PATH": SESSION_PATH, "XDG_RUNTIME_DIR": str(self.run_dir),
                "WAYLAND_DISPLAY": self.vars["WAYLAND_DISPLAY"], "HOME": str(self.home)}

    def spawn(self, name, argv, *, qpa=None, env=None, cwd=None):
        """Starts `argv` in the session as its user (a Proc in the case's group, stopped with the case).
        `env` adds to or overrides the session's environment (e.g. a fresh HOME made with `user_folder`); `cwd`
        defaults to the user's working folder. Files the user must read (a program, a script) are passed through
        `shared_copy`."""
        return self.group.spawn(name, as_user(self.uid, self.gid, argv), env=self.env(qpa, env),
                                cwd=str(cwd or self.work))

    def run(self, argv, *, timeout=30.0, qpa=None, env=None):
        """A short command in the session as its user, bounded in time (processes.run)."""
        return run(as_user(self.uid, self.gid, argv), env=self.env(qpa, env), timeout=timeout)

    # -- readiness ------------------------------------------------------------------------------------------------

    def _alive(self):
        if self.compositor.poll() is not None:
            raise RuntimeError(f"{self.compositor.status_text()}: {self.compositor.stderr()[-3000:]}")

    def _wait_x(self):
        """XWayland answers (its first client may start it), then lets the test process in."""
        def answers():
            self._alive()
            return self.run(["xdpyinfo"], timeout=20).returncode == 0
        poll_until(answers, READY_WAIT, interval=0.1, what=f"XWayland on {self.vars.get('DISPLAY')}")
        if os.geteuid() != self.uid:
            cp = self.run(["xhost", "+si:localuser:root"], timeout=20)
            if cp.returncode != 0:
                raise RuntimeError(f"xhost failed: {cp.stderr.decode(errors='replace')}")

    # -- the session bus ------------------------------------------------------------------------------------------

    def bus_property(self, service, path, interface, name):
        """A property's value read with busctl (JSON), or None when it cannot be read."""
        cp = self.run(["busctl", "--user", "--json=short", "get-property", service, path, interface, name],
                      timeout=20)
        if cp.returncode != 0:
            return None
        try:
            return json.loads(cp.stdout.decode())["data"]
        except (ValueError, KeyError):
            return None

    def bus_names(self):
        cp = self.run(["busctl", "--user", "--json=short", "list", "--no-legend"], timeout=20)
        try:
            return sorted(entry["name"] for entry in json.loads(cp.stdout.decode() or "[]"))
        except (ValueError, KeyError, TypeError):
            return []

    def status_notifier_items(self):
        """The items registered with the StatusNotifierWatcher (e.g. ":1.7/StatusNotifierItem" or a service
        name), or None when no watcher answers."""
        return self.bus_property("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                 "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems")

    def tray_host_ready(self):
        return self.bus_property("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                 "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered") is True


class Sway(DesktopSession, SwayViews, SwayPointer):
    """sway, headless, one output at `scale` whose layout is `size` logical pixels (its mode: `size` times
    `scale`), XWayland on. `bar`: "swaybar" (with a tray on every output, the StatusNotifierItem host), "waybar"
    (its tray module) or None. `pointer`: the virtual_pointer tool (None: no pointer; the seat then has none)."""

    kind = "sway"

    def __init__(self, group, folder, *, bar="swaybar", size=(1280, 800), scale=1, pointer=None):
        super().__init__(group, folder, size)
        if bar not in ("swaybar", "waybar", None):
            raise ValueError(f"unknown bar {bar!r}")
        self.bar = bar
        self.scale = scale
        self.pointer_tool = pointer
        self.pointer = None

    def start(self):
        env_file = self.dir / "session.env"
        config = self.user_file(self.dir / "sway.config", self._config(env_file))
        env = self.base_env()
        env.update(WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman")
        self.compositor = self.group.spawn(
            "sway", as_user(self.uid, self.gid, self._bus_wrapped(["sway", "-c", str(config)])), env=env,
            cwd=str(self.work))

        def session_vars():
            self._alive()
            try:
                text = env_file.read_text()
            except FileNotFoundError:
                return None
            found = dict(line.split("=", 1) for line in text.splitlines() if "=" in line)
            return {k: found[k] for k in ("WAYLAND_DISPLAY", "DISPLAY", "SWAYSOCK", "DBUS_SESSION_BUS_ADDRESS")
                    if k in found}
        self.vars = poll_until(session_vars, READY_WAIT, interval=0.05, what="sway's environment")
        missing = {"WAYLAND_DISPLAY", "DISPLAY", "SWAYSOCK", "DBUS_SESSION_BUS_ADDRESS"} - set(self.vars)
        if missing:
            raise RuntimeError(f"sway's session lacks {sorted(missing)}")
        poll_until(lambda: self._alive() or self.outputs(), READY_WAIT, interval=0.05, what="sway's outputs")
        if "Error(s) loading config" in self.compositor.stderr():
            raise RuntimeError(f"sway rejected its configuration: {self.compositor.stderr()[-3000:]}")
        if self.pointer_tool:
            self._start_pointer()
        self._wait_x()
        if self.bar:
            poll_until(lambda: self._alive() or self.tray_host_ready(), READY_WAIT, interval=0.1,
                       what=f"{self.bar}'s StatusNotifierWatcher with a host")
        return self

    def _config(self, env_file):
        width, height = (int(v * self.scale) for v in self.size)
        lines = [f"output * resolution {width}x{height} position 0 0 scale {self.scale}",
                 "xwayland force",
                 "swaynag_command -",
                 # The session's environment, written whole before the test reads it.
                 f"exec sh -c {shlex.quote(f'env > {env_file}.part && mv {env_file}.part {env_file}')}"]
        if self.bar == "swaybar":
            lines += ["bar {", "    position bottom", "    tray_output *", "}"]
        elif self.bar == "waybar":
            lines += ["bar {", f"    swaybar_command {self._waybar_launcher()}", "}"]
        return "\n".join(lines) + "\n"

    def _waybar_launcher(self):
        """sway starts the bar command with "-b BAR_ID" only: a script adds waybar's configuration."""
        config = self.user_file(self.dir / "waybar.json", json.dumps({
            "layer": "top", "position": "bottom", "height": 30, "modules-left": ["sway/workspaces"],
            "modules-right": ["tray"], "tray": {"icon-size": 22, "spacing": 6}}))
        style = self.user_file(self.dir / "waybar.css", "* { font-family: monospace; font-size: 12px; }\n"
                                                         "window#waybar { background: #202020; }\n")
        return self.user_file(self.dir / "waybar.sh", f"#!/bin/sh\nexec waybar -c {shlex.quote(str(config))} "
                                                       f"-s {shlex.quote(str(style))} \"$@\"\n", mode=0o700)

    def bar_pids(self):
        """PIDs of this sway's bars (sway starts them apart from its own process group): the processes named after
        the bar whose environment holds this sway's IPC socket."""
        wanted = f"SWAYSOCK={self.vars['SWAYSOCK']}".encode()
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/comm", "rb") as f:
                    name = f.read().strip().decode(errors="replace")
                with open(f"/proc/{entry}/environ", "rb") as f:
                    environ = f.read().split(b"\0")
            except OSError:
                continue
            if name == self.bar and wanted in environ:
                found.append(int(entry))
        return found

    def stop_bar(self):
        """Ends the bar, and with it the notification area (swaybar is also the StatusNotifierWatcher)."""
        for pid in self.bar_pids():
            os.kill(pid, signal.SIGTERM)
        poll_until(lambda: self._alive() or not self.tray_host_ready(), READY_WAIT, interval=0.1,
                   what=f"{self.bar}'s notification area to go")

    def start_bar(self):
        """Starts the bar again (sway starts its bars anew when it reloads its configuration)."""
        self.swaymsg("reload")
        poll_until(lambda: self._alive() or self.tray_host_ready(), READY_WAIT, interval=0.1,
                   what=f"{self.bar}'s StatusNotifierWatcher with a host")

    def swaymsg(self, *args, check=True):
        env = dict(self.wayland_env(), SWAYSOCK=self.vars["SWAYSOCK"])
        cp = run(["swaymsg", *args], env=env, timeout=20)
        if check and cp.returncode != 0:
            raise RuntimeError(f"swaymsg {' '.join(args)}: {cp.stdout.decode(errors='replace')} "
                               f"{cp.stderr.decode(errors='replace')}")
        return cp.stdout.decode(errors="replace")

    def _ipc(self, kind):
        try:
            return json.loads(self.swaymsg("-r", "-t", kind, check=False) or "null")
        except ValueError:
            return None

    def outputs(self):
        """Active outputs as sway reports them (name, rect in logical pixels, scale)."""
        return [o for o in (self._ipc("get_outputs") or []) if o.get("active")]

    def layout_size(self):
        outputs = self.outputs()
        return (max(o["rect"]["x"] + o["rect"]["width"] for o in outputs),
                max(o["rect"]["y"] + o["rect"]["height"] for o in outputs))

class Weston(DesktopSession):
    """weston, headless, desktop shell, XWayland on (it starts with its first X client). weston has no
    virtual-pointer protocol; xdotool (XTEST) on its XWayland reaches X11 clients (see desktop_views.XViews)."""

    kind = "weston"

    def start(self):
        log = self.dir / "weston.log"
        width, height = self.size
        argv = ["weston", "--backend=headless-backend.so", "--xwayland", "--socket=wayland-1", f"--width={width}",
                f"--height={height}", "--idle-time=0", "--no-config", f"--log={log}"]
        self.compositor = self.group.spawn("weston", as_user(self.uid, self.gid, self._bus_wrapped(argv)),
                                           env=self.base_env(), cwd=str(self.work))

        def display():
            # weston announces the X display it took in its log: "xserver listening on display :N".
            self._alive()
            try:
                found = re.search(r"xserver listening on display (:\d+)", log.read_text(errors="replace"))
            except FileNotFoundError:
                return None
            return found and found.group(1)
        name = poll_until(display, READY_WAIT, interval=0.05, what="weston's X display")
        self.vars = {"WAYLAND_DISPLAY": "wayland-1", "DISPLAY": name,
                     "DBUS_SESSION_BUS_ADDRESS": f"unix:path={self.bus_socket}"}
        poll_until(lambda: self._alive() or (self.run_dir / "wayland-1").exists(), READY_WAIT,
                   what="weston's Wayland socket")
        self._wait_x()
        return self
