"""Black-box harness for the built program: one test case = one private world.

Each `Case` makes a temporary folder, writes the remote documents, serves them on the base address, starts a
virtual X display with a window manager, a private D-Bus session with an accessibility bus, a recording
`xdg-open`, and then the program with its own working folder, HOME and XDG_RUNTIME_DIR. Helpers find windows,
press buttons, read the accessible tree, and read what the program left behind (error.log, browser calls, the
document requests it made). Tear-down stops exactly the processes the case started, by PID, within time limits.

The whole test process runs in a private network and mount namespace (scripts/testenv/netns.sh): the base
address's host name resolves to 127.0.0.1 there, a throwaway CA is added to the system trust store there, and
the base address's port is free there whatever else runs on the machine.

Command line (the test module hands its arguments to `main`):
    --program PATH    the built program (default: build/tavrel-events)
    --base-url URL    the base address compiled into it (default: https://tavrel-events.example.net/app)
    --images DIR      the program's images folder (default: images/ beside the program)
    --samples DIR     the sample documents (default: samples/ of the work tree)
    --keep            keep every case's folder (failed cases are always kept)
Any other arguments go to unittest (e.g. -v, -k NAME).
"""
import argparse
import ctypes
import datetime
import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
TESTENV = REPO / "scripts" / "testenv"
ATSPI_TOOL = Path(__file__).resolve().parent / "atspi_tool.py"
SYSTEM_PYTHON = "/usr/bin/python3"  # Debian's, which has the AT-SPI bindings

DEFAULT_BASE_URL = "https://tavrel-events.example.net/app"
DOCUMENTS = ("version.txt", "events.json", "config.yaml", "tooltips.yaml")
PROGRAM_TZ = "Europe/Berlin"  # a zone that differs from UTC, so local and UTC times cannot be confused
CASE_LIMIT = 120.0  # seconds; a case still running then is stopped and fails

ERROR_HEADER = re.compile(r"^(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}),(\d{3}) ERROR (\S+) An error occurred:$")


class Settings:
    """Run-wide settings from the command line."""
    program = None
    images = None
    samples = None
    base_url = None
    scheme = host = path = None
    port = None
    keep = False
    certs = None  # folder made by make_certs.sh


class CaseTimeout(Exception):
    pass


# ---------------------------------------------------------------------------------------------------------------
# Processes


def _children(pid):
    """(child PID, state letter) of every process whose parent is `pid` (from /proc)."""
    out = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as f:
                stat = f.read()
        except OSError:
            continue
        # The command name is in parentheses and may hold blanks: fields after the last ')' are fixed.
        fields = stat[stat.rfind(b")") + 2:].split()
        if len(fields) > 1 and int(fields[1]) == pid:
            out.append((int(entry), fields[0]))
    return out


def _children_of(pid):
    """Living children of `pid`."""
    return [child for child, state in _children(pid) if state != b"Z"]


def _zombie_children():
    """Children of this process that have ended and wait to be reaped."""
    return [child for child, state in _children(os.getpid()) if state == b"Z"]


def _become_subreaper():
    """Daemons that the program or the session services spawn and detach (speech-dispatcher, the accessibility
    registry) are handed to this process instead of init, so a case can find and stop them."""
    libc = ctypes.CDLL(None, use_errno=True)
    PR_SET_CHILD_SUBREAPER = 36
    libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)


class Proc:
    """A process started by a case, in its own process group, output to files."""

    def __init__(self, name, argv, *, env, cwd, folder, pass_fds=(), stdout=None):
        self.name = name
        self.stdout_path = Path(folder) / f"{name}.out"
        self.stderr_path = Path(folder) / f"{name}.err"
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.popen = subprocess.Popen(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                                          stdout=stdout if stdout is not None else out, stderr=err,
                                          pass_fds=pass_fds, start_new_session=True)
        self.pid = self.popen.pid

    def poll(self):
        return self.popen.poll()

    def wait(self, timeout):
        try:
            return self.popen.wait(timeout=max(0.0, timeout))
        except subprocess.TimeoutExpired:
            return None

    def stop(self, grace=3.0):
        """SIGTERM to the process (and its own process group), SIGKILL after `grace` seconds."""
        if self.popen.poll() is not None:
            return
        for sig, wait in ((signal.SIGTERM, grace), (signal.SIGKILL, 5.0)):
            try:
                os.killpg(self.pid, sig)
            except ProcessLookupError:
                pass
            if self.wait(wait) is not None:
                return

    def stdout(self):
        return self.stdout_path.read_text(errors="replace")

    def stderr(self):
        return self.stderr_path.read_text(errors="replace")


def _run(argv, env=None, timeout=10.0, check=False):
    """A short helper command, bounded in time."""
    try:
        cp = subprocess.run(argv, env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        if check:
            raise
        return subprocess.CompletedProcess(argv, -1, b"", b"timeout")
    if check and cp.returncode != 0:
        raise RuntimeError(f"{argv[0]} failed: {cp.stderr.decode(errors='replace')}")
    return cp


def poll_until(predicate, timeout, interval=0.05, what="condition"):
    """Calls `predicate` until it returns something true; returns that, or raises CaseTimeout at the deadline."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise CaseTimeout(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


# ---------------------------------------------------------------------------------------------------------------
# Error log


def parse_error_log(text):
    """Splits error-log text into records: a list of (header match, description lines)."""
    records = []
    for line in text.splitlines():
        m = ERROR_HEADER.match(line)
        if m:
            records.append((m, []))
        elif records:
            records[-1][1].append(line)
    return records


# ---------------------------------------------------------------------------------------------------------------
# One test case


class Case:
    """One run of the program in a world of its own. Use as a context manager.

    docs:      {document name: text or bytes or None}; names not given come from the samples folder,
               None leaves the document out (the server answers 404).
    statuses:  {document name: status number, "hang" or "drop"} (see serve.py --status).
    server:    False: nothing listens on the base address.
    hang:      the server accepts connections and never answers.
    remove_image: run a copy of the program whose images folder lacks this file.
    error_log: text written into error.log in the working folder before the program starts.
    """

    def __init__(self, test, *, docs=None, statuses=None, server=True, hang=False, remove_image=None,
                 error_log=None, limit=CASE_LIMIT):
        self.test = test
        self.docs = dict(docs or {})
        self.statuses = dict(statuses or {})
        self.server_wanted = server
        self.hang = hang
        self.remove_image = remove_image
        self.error_log_prefill = error_log
        self.limit = limit
        self.procs = []
        self.program = None
        self.titles_seen = set()
        self._watch_stop = threading.Event()
        self._watcher = None
        self._expired = False
        self._timer = None
        self.display = None
        self.bus_address = None
        self.launched_at = None
        self.exited_at = None
        self._children_before = set()

    # -- set-up --------------------------------------------------------------------------------------------------

    def __enter__(self):
        self._children_before = set(_children_of(os.getpid()))
        self.dir = Path(tempfile.mkdtemp(prefix="tavrel-it-"))
        for sub in ("docs", "work", "home", "run", "bin", "logs"):
            (self.dir / sub).mkdir()
        os.chmod(self.dir / "run", 0o700)
        self.work = self.dir / "work"
        self.logs = self.dir / "logs"
        self.request_log = self.logs / "requests.log"
        self.browser_log = self.logs / "xdg-open.log"
        self._timer = threading.Timer(self.limit, self._expire)
        self._timer.daemon = True
        self._timer.start()
        try:
            self._write_documents()
            self._write_browser()
            if self.error_log_prefill is not None:
                (self.work / "error.log").write_text(self.error_log_prefill)
            if self.server_wanted:
                self._start_server()
            self._start_display()
            self._start_session_bus()
        except BaseException:
            self.__exit__(*sys.exc_info())
            raise
        return self

    def _env(self):
        env = {
            "PATH": f"{self.dir / 'bin'}:/usr/local/bin:/usr/bin:/bin",
            "HOME": str(self.dir / "home"),
            "XDG_RUNTIME_DIR": str(self.dir / "run"),
            "LANG": "C.UTF-8",
            "TZ": PROGRAM_TZ,
        }
        if self.display:
            env["DISPLAY"] = self.display
        if self.bus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        return env

    def _write_documents(self):
        folder = self.dir / "docs" / Settings.path.strip("/")
        folder.mkdir(parents=True, exist_ok=True)
        for name in DOCUMENTS:
            content = self.docs[name] if name in self.docs else self._sample(name)
            if content is None:
                continue
            data = content.encode("utf-8") if isinstance(content, str) else content
            (folder / name).write_bytes(data)

    def _sample(self, name):
        path = Path(Settings.samples) / name
        if not path.is_file():
            raise RuntimeError(f"sample document {path} is missing")
        return path.read_bytes()

    def _write_browser(self):
        # The program opens addresses through xdg-open; this one only records its arguments, one call per line,
        # arguments separated by tabs.
        script = self.dir / "bin" / "xdg-open"
        script.write_text("#!/bin/sh\n"
                          f"log='{self.browser_log}'\n"
                          "first=1\n"
                          "for a in \"$@\"; do [ $first = 1 ] || printf '\\t' >> \"$log\"; first=0; "
                          "printf '%s' \"$a\" >> \"$log\"; done\n"
                          "printf '\\n' >> \"$log\"\n")
        script.chmod(0o755)

    def _start_server(self):
        argv = [sys.executable, str(TESTENV / "serve.py"), "--dir", str(self.dir / "docs"),
                "--host", _bind_address(Settings.host), "--port", str(Settings.port),
                "--request-log", str(self.request_log)]
        if Settings.scheme == "https":
            argv += ["--tls-cert", str(Path(Settings.certs) / "server.pem"),
                     "--tls-key", str(Path(Settings.certs) / "server.key")]
        if self.hang:
            argv.append("--hang")
        prefix = Settings.path.strip("/")
        for name, code in self.statuses.items():
            argv += ["--status", f"{prefix + '/' if prefix else ''}{name}={code}"]
        server = self._spawn("server", argv)
        poll_until(lambda: server.stdout().strip() or server.poll() is not None, 10, what="the document server")
        if server.poll() is not None:
            raise RuntimeError(f"document server failed: {server.stderr()}")

    def _start_display(self):
        read_fd, write_fd = os.pipe()
        try:
            # -noreset: otherwise the server resets whenever its last client leaves (each short-lived helper
            # such as xprop), and a client that connects during a reset is turned away.
            self._spawn("xvfb", ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x800x24",
                                 "-nolisten", "tcp", "-noreset"],
                        pass_fds=(write_fd,))
            os.close(write_fd)
            write_fd = None
            number = b""
            deadline = time.monotonic() + 15
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([read_fd], [], [], left)[0]:
                    raise CaseTimeout("Xvfb did not report its display")
                chunk = os.read(read_fd, 64)
                if not chunk:
                    raise RuntimeError("Xvfb ended before reporting its display")
                number += chunk
        finally:
            os.close(read_fd)
            if write_fd is not None:
                os.close(write_fd)
        self.display = ":" + number.decode().strip()
        wm = self._spawn("openbox", ["openbox", "--sm-disable"])
        try:
            poll_until(lambda: b"window id" in _run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                                    env=self._env()).stdout, 15, what="the window manager")
        except CaseTimeout as e:
            xvfb = self.procs[-2]
            raise CaseTimeout(f"{e} on display {self.display} (Xvfb {'running' if xvfb.poll() is None else 'ended'}"
                              f"); openbox: {wm.stdout()} {wm.stderr()}") from None
        self._watcher = threading.Thread(target=self._watch_windows, daemon=True)
        self._watcher.start()

    def _start_session_bus(self):
        bus = self._spawn("dbus", ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                   f"--address=unix:path={self.dir / 'run' / 'bus'}", "--print-address=1"])
        address = poll_until(lambda: bus.stdout().strip() or bus.poll() is not None, 10, what="the session bus")
        if bus.poll() is not None:
            raise RuntimeError(f"dbus-daemon failed: {bus.stderr()}")
        self.bus_address = address.splitlines()[0]
        # The accessibility bus; the program's accessibility bridge asks the session bus for it.
        self._spawn("atspi", ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        poll_until(lambda: b"true" in _run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
             "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"], env=self._env()).stdout,
            10, what="the accessibility bus")

    def _spawn(self, name, argv, *, env=None, cwd=None, pass_fds=()):
        if self._expired:
            raise CaseTimeout("case time limit reached")
        proc = Proc(name, argv, env=env or self._env(), cwd=cwd or self.dir, folder=self.logs, pass_fds=pass_fds)
        self.procs.append(proc)
        return proc

    # -- the program ---------------------------------------------------------------------------------------------

    def launch(self, extra_env=None):
        """Starts the program (a copy without `remove_image` when asked) in the working folder."""
        program = Path(Settings.program)
        images = Path(Settings.images)
        if self.remove_image is not None:
            app = self.dir / "app"
            (app / "images").mkdir(parents=True)
            shutil.copy2(program, app / program.name)
            for f in images.iterdir():
                if f.name != self.remove_image and f.is_file():
                    shutil.copy2(f, app / "images" / f.name)
            if not (images / self.remove_image).exists():
                raise RuntimeError(f"{images / self.remove_image} does not exist, so removing it proves nothing")
            program = app / program.name
        env = self._env()
        env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        env["QT_QPA_PLATFORM"] = "xcb"
        env.update(extra_env or {})
        self.launched_at = time.time()
        self.program = self._spawn("program", [str(program)], env=env, cwd=self.work)
        return self.program

    def wait_exit(self, timeout=30.0):
        """The program's exit status, waiting at most `timeout` seconds (None: still running)."""
        status = self.program.wait(timeout)
        if status is not None and self.exited_at is None:
            self.exited_at = time.time()
        if self._expired:
            raise CaseTimeout("case time limit reached")
        return status

    def stderr(self):
        return self.program.stderr()

    def stdout(self):
        return self.program.stdout()

    # -- windows -------------------------------------------------------------------------------------------------

    def windows(self):
        """[(window id, title)] of the managed top-level windows, in mapping order."""
        cp = _run(["wmctrl", "-l"], env=self._env(), timeout=5)
        out = []
        for line in cp.stdout.decode("utf-8", "replace").splitlines():
            parts = line.split(None, 3)
            if len(parts) >= 3:
                out.append((parts[0], parts[3] if len(parts) == 4 else ""))
        return out

    def _watch_windows(self):
        while not self._watch_stop.is_set():
            for _, title in self.windows():
                self.titles_seen.add(title)
            self._watch_stop.wait(0.03)

    def wait_window(self, title, timeout=30.0):
        """Id of the window titled `title`, once it is shown."""
        def find():
            if self._expired:
                raise CaseTimeout("case time limit reached")
            for wid, t in self.windows():
                if t == title:
                    return wid
            return None
        return poll_until(find, timeout, what=f"window {title!r}")

    def ever_shown(self, title):
        """Whether a window with this title was seen at any time since the display started."""
        for _, t in self.windows():
            self.titles_seen.add(t)
        return title in self.titles_seen

    def close_window(self, wid):
        """The title bar's close button: a close request through the window manager."""
        _run(["wmctrl", "-i", "-c", wid], env=self._env(), check=True)

    def screenshot(self, path, wid=None):
        xwd = ["xwd", "-silent"] + (["-id", wid] if wid else ["-root"])
        with open(path, "wb") as out:
            p1 = subprocess.Popen(xwd, env=self._env(), stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
            p2 = subprocess.Popen(["/usr/bin/convert", "xwd:-", "png:-"], stdin=p1.stdout, stdout=out)
            p1.stdout.close()
            try:
                p2.wait(timeout=20)
                p1.wait(timeout=5)
            except subprocess.TimeoutExpired:
                p1.kill()
                p2.kill()
                p1.wait()
                p2.wait()
        return path

    # -- accessibility -------------------------------------------------------------------------------------------

    def _atspi(self, *args, timeout=30.0):
        cp = _run([SYSTEM_PYTHON, str(ATSPI_TOOL), *args, "--pid", str(self.program.pid)],
                  env=self._env(), timeout=timeout)
        try:
            return json.loads(cp.stdout.decode())
        except json.JSONDecodeError:
            return {"error": f"atspi_tool: {cp.stderr.decode(errors='replace')}"}

    def tree(self, wait=15.0):
        """The accessible tree of the program's windows (see atspi_tool.py)."""
        result = self._atspi("tree", "--wait", str(wait), timeout=wait + 30)
        if "error" in result:
            raise AssertionError(f"accessible tree: {result['error']}")
        return result["windows"]

    def press(self, window_title, button, wait=15.0):
        result = self._atspi("press", "--window", window_title, "--button", button, "--wait", str(wait),
                             timeout=wait + 30)
        if "error" in result:
            raise AssertionError(f"pressing {button!r} in {window_title!r}: {result['error']}")

    def sample_label(self, regex, seconds, interval=0.1):
        """[(time before, label name, time after)] for the label whose name matches `regex`."""
        result = self._atspi("sample", "--regex", regex, "--seconds", str(seconds), "--interval", str(interval),
                             timeout=seconds + 40)
        if "error" in result:
            raise AssertionError(f"sampling label: {result['error']}")
        return result["samples"]

    def rows(self, wait=15.0):
        """One quick reading of the program's check boxes and labels: {"before", "after": wall-clock times around
        the reading, "rows": [[check box name, checked, name of the label beside it]], "labels": [label names]}."""
        result = self._atspi("rows", "--wait", str(wait), timeout=wait + 30)
        if "error" in result:
            raise AssertionError(f"reading the rows: {result['error']}")
        return result

    def sample_rows(self, events, regexes, seconds, interval=0.1):
        """[(time before, [names], time after)]: the countdown labels of the event rows `events`, then the labels
        matching `regexes`, each found once and then read together on every sample."""
        args = ["sample-rows", "--seconds", str(seconds), "--interval", str(interval)]
        for event in events:
            args += ["--event", event]
        for regex in regexes:
            args += ["--regex", regex]
        result = self._atspi(*args, timeout=seconds + 40)
        if "error" in result:
            raise AssertionError(f"sampling labels: {result['error']}")
        return result["samples"]

    def act(self, role, name, action=None, wait=15.0):
        """Runs an accessible action (the first one when `action` is None) of the object with this role and name."""
        args = ["act", "--role", role, "--name", name, "--wait", str(wait)]
        if action is not None:
            args += ["--action", action]
        result = self._atspi(*args, timeout=wait + 30)
        if "error" in result:
            raise AssertionError(f"{action or 'action'} on {role} {name!r}: {result['error']}")
        return result

    def click(self, role, name, wait=15.0):
        """A real click of the first mouse button at the centre of the object with this role and name."""
        result = self._atspi("extents", "--role", role, "--name", name, "--wait", str(wait), timeout=wait + 30)
        if "error" in result:
            raise AssertionError(f"finding {role} {name!r}: {result['error']}")
        x, y, width, height = result["extents"]
        if width <= 0 or height <= 0 or "showing" not in result["states"]:
            raise AssertionError(f"{role} {name!r} is not on screen: {result}")
        _run(["xdotool", "mousemove", "--sync", str(x + width // 2), str(y + height // 2), "click", "1"],
             env=self._env(), check=True)

    # -- what the program left behind ----------------------------------------------------------------------------

    def error_log_text(self):
        path = self.work / "error.log"
        return path.read_text(errors="replace") if path.exists() else None

    def requests(self):
        """Paths the program requested from the document server, in order."""
        if not self.request_log.exists():
            return []
        return [line.split(" ", 1)[1] for line in self.request_log.read_text().splitlines() if " " in line]

    def requested(self, name):
        return any(p.rstrip("/").endswith("/" + name) for p in self.requests())

    def browser_calls(self):
        if not self.browser_log.exists():
            return []
        return [line.split("\t") for line in self.browser_log.read_text().splitlines()]

    def document_url(self, name):
        return Settings.base_url.rstrip("/") + "/" + name

    # -- tear-down -----------------------------------------------------------------------------------------------

    def _expire(self):
        self._expired = True
        for proc in reversed(self.procs):
            proc.stop(grace=1.0)

    def __exit__(self, exc_type, exc, tb):
        if self._timer:
            self._timer.cancel()
        failed = exc_type is not None
        if failed and self.display and not self._expired:
            try:
                self.screenshot(self.logs / "failure.png")
            except OSError:
                pass
        self._watch_stop.set()
        if self._watcher:
            self._watcher.join(timeout=10)
        # The program first, then the services, in reverse order of start.
        for proc in reversed(self.procs):
            proc.stop()
        self._stop_orphans()
        if failed or Settings.keep:
            print(f"\n[case folder kept: {self.dir}]", file=sys.stderr)
        else:
            shutil.rmtree(self.dir, ignore_errors=True)
        if self._expired and not failed:
            raise CaseTimeout(f"case exceeded its limit of {self.limit:.0f} s")
        return False

    def _stop_orphans(self):
        """Stops detached daemons that this case's processes left behind; they were reparented to this process
        (a child subreaper). Only children that appeared during this case are touched."""
        ours = {p.pid for p in self.procs}
        for _ in range(10):
            strays = [pid for pid in _children_of(os.getpid())
                      if pid not in self._children_before and pid not in ours]
            if not strays:
                break
            for pid in strays:
                try:
                    os.kill(pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
            deadline = time.monotonic() + 3
            while time.monotonic() < deadline and any(_alive(pid) for pid in strays):
                self._reap()
                time.sleep(0.05)
            for pid in strays:
                if _alive(pid):
                    try:
                        os.kill(pid, signal.SIGKILL)
                    except ProcessLookupError:
                        pass
            time.sleep(0.05)
            self._reap()
        self._reap()

    def _reap(self):
        ours = {p.pid for p in self.procs}
        for pid in _zombie_children():
            if pid in ours:
                continue
            try:
                os.waitpid(pid, os.WNOHANG)
            except ChildProcessError:
                pass


def _alive(pid):
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            stat = f.read()
    except OSError:
        return False
    return stat[stat.rfind(b")") + 2:].split()[0] != b"Z"


def _bind_address(host):
    """Where the document server listens for `host`: the address itself, or loopback for a name (the private
    hosts file maps every name to 127.0.0.1)."""
    if re.fullmatch(r"\d+(\.\d+){3}", host) or ":" in host:
        return host
    return "127.0.0.1"


# ---------------------------------------------------------------------------------------------------------------
# Entry


def _parse(argv):
    p = argparse.ArgumentParser(add_help=False)
    p.add_argument("--program", default=str(REPO / "build" / "tavrel-events"))
    p.add_argument("--base-url", default=DEFAULT_BASE_URL)
    p.add_argument("--images")
    p.add_argument("--samples", default=str(REPO / "samples"))
    p.add_argument("--keep", action="store_true")
    return p.parse_known_args(argv)


def _enter_namespace(argv, host):
    """Re-runs this test process inside a private network and mount namespace (the PID stays the same)."""
    certs = tempfile.mkdtemp(prefix="tavrel-it-certs-")
    hosts = [host] if not re.fullmatch(r"\d+(\.\d+){3}", host) and ":" not in host else []
    subprocess.run([str(TESTENV / "make_certs.sh"), certs, host], check=True, timeout=60,
                   stdin=subprocess.DEVNULL)
    cmd = [str(TESTENV / "netns.sh"), "--private-x11", "--certs", os.path.join(certs, "certs")]
    for h in hosts:
        cmd += ["--host", h]
    if hosts == [] and re.fullmatch(r"\d+(\.\d+){3}", host) and not host.startswith("127."):
        cmd += ["--addr", host]
    cmd += ["--", sys.executable, *argv]
    env = dict(os.environ, TAVREL_IT_NAMESPACE=str(os.getpid()), TAVREL_IT_CERTS=certs)
    sys.stdout.flush()
    sys.stderr.flush()
    os.execve(cmd[0], cmd, env)


def main(argv=None):
    argv = list(sys.argv if argv is None else argv)
    opts, rest = _parse(argv[1:])
    url = urllib.parse.urlsplit(opts.base_url)
    if url.scheme not in ("http", "https") or not url.hostname:
        sys.exit(f"--base-url must be an http or https address, not {opts.base_url!r}")
    if os.environ.get("TAVREL_IT_NAMESPACE") != str(os.getpid()):
        _enter_namespace([os.path.abspath(argv[0]), *argv[1:]], url.hostname)
    Settings.program = os.path.abspath(opts.program)
    Settings.images = os.path.abspath(opts.images or os.path.join(os.path.dirname(Settings.program), "images"))
    Settings.samples = os.path.abspath(opts.samples)
    Settings.base_url = opts.base_url.rstrip("/")
    Settings.scheme = url.scheme
    Settings.host = url.hostname
    Settings.port = url.port or (443 if url.scheme == "https" else 80)
    Settings.path = url.path or "/"
    Settings.keep = opts.keep
    Settings.certs = os.environ["TAVREL_IT_CERTS"]
    if not os.access(Settings.program, os.X_OK):
        sys.exit(f"program {Settings.program} not found; build it first or pass --program")
    _become_subreaper()
    try:
        prog = unittest.main(module="__main__", argv=[argv[0], *rest], exit=False)
    finally:
        shutil.rmtree(Settings.certs, ignore_errors=True)
    sys.exit(0 if prog.result.wasSuccessful() else 1)


# ---------------------------------------------------------------------------------------------------------------
# Reading the activity log


def find_nodes(nodes, pred):
    """Every node of an accessible tree (list of windows) for which `pred` holds, depth first."""
    out = []
    stack = list(reversed(nodes))
    while stack:
        n = stack.pop()
        if pred(n):
            out.append(n)
        stack.extend(reversed(n.get("children", [])))
    return out


def text_lines(node):
    """[(line text, set of fg-color values over the line)] of a text node, from its attribute runs. A character
    without an fg-color attribute counts as "default"."""
    text = node["text"]
    colour_at = ["default"] * len(text)
    for start, end, attrs in node.get("runs", []):
        for i in range(max(0, start), min(end, len(text))):
            colour_at[i] = attrs.get("fg-color", "default")
    lines = []
    offset = 0
    for line in text.split("\n"):
        colours = set(colour_at[offset:offset + len(line)])
        lines.append((line, colours))
        offset += len(line) + 1
    return lines


def log_entries(lines):
    """Groups activity-log lines (from `text_lines`, banner first) into entries: [(stamp, text, colours)], where a
    line that starts with "[HH:MM:SS] " opens an entry and any other line continues the one before."""
    entries = []
    for line, colours in lines[1:]:
        if re.match(r"^\[\d\d:\d\d:\d\d\] ", line):
            entries.append((line[:10], line[11:], set(colours)))
        elif entries:
            stamp, text, seen = entries[-1]
            entries[-1] = (stamp, text + "\n" + line, seen | colours)
        else:
            entries.append((None, line, set(colours)))
    return entries


def local_stamps(since, until, tz=PROGRAM_TZ):
    """The "[HH:MM:SS]" stamps that a local clock in `tz` shows between two instants (inclusive, whole seconds)."""
    from zoneinfo import ZoneInfo
    zone = ZoneInfo(tz)
    out = set()
    t = int(since)
    while t <= int(until) + 1:
        out.add(datetime.datetime.fromtimestamp(t, zone).strftime("[%H:%M:%S]"))
        t += 1
    return out
