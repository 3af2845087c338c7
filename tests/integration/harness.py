"""Black-box harness for the built program: one test case = one private world.

A `Case` composes the parts of that world, each in a module of its own so that other tests can reuse them:
- processes.py: the processes a case starts, helper commands, waits for a condition, the case's time limit;
- docserver.py: the document host (scripts/testenv/serve.py), certificates, the private network namespace;
- display.py: Xvfb, openbox, window lookup, screenshots;
- accessibility.py: reading and driving the program through AT-SPI.
The harness's own parts are modules as well:
- command_line.py: the command line (documented there), the run-wide `Settings`, and `main`, which runs a test
  module's cases;
- case_views.py: what a test reads and does through a running case (its windows, the program's accessible objects,
  what the program left behind);
- program_formats.py: the program's own formats (error-log records, activity-log entries and their stamps, the main
  window's title).
Test modules import all they need from here: the names in `__all__`, and `Settings`.

A case makes a temporary folder, writes the remote documents, serves them on the base address, starts a virtual X
display with a window manager, a private D-Bus session with an accessibility bus, a recording `xdg-open`, and then
the program with its own working folder, HOME and XDG_RUNTIME_DIR. Tear-down stops exactly the processes the case
started, by PID. A case has a time limit: every wait inside it is cut to that limit, and at the limit its
processes are stopped and it fails.
"""
import os
import shutil
import signal
import sys
import tempfile
import threading
import time
from pathlib import Path

import docserver
from accessibility import Accessibility, find_nodes, text_lines
from case_views import WINDOW_WAIT, CaseViews
from command_line import Settings, main
from display import Display
from processes import CaseLimit, CaseTimeout, ProcessGroup, poll_until, proc_status_kib, run
from program_formats import ERROR_HEADER, PROGRAM_TZ, local_stamps, log_entries, main_title, parse_error_log

# What test modules import from here; all but Case and the limits below live in the modules named above and are
# offered here as well.
__all__ = ["Case", "Settings", "main", "main_title", "parse_error_log", "log_entries", "local_stamps", "find_nodes",
           "text_lines", "poll_until", "CaseTimeout", "DOCUMENTS", "PROGRAM_TZ", "CASE_LIMIT", "WINDOW_WAIT",
           "EXIT_WAIT", "ERROR_HEADER", "NormalClose"]

DOCUMENTS = ("version.txt", "events.json", "config.yaml", "tooltips.yaml")

# Seconds. Limits are generous: they bound a case that goes wrong, and a busy machine must not reach them.
CASE_LIMIT = 180.0  # a case still running then is stopped and fails
EXIT_WAIT = 90.0  # for the program to end (WINDOW_WAIT, for a window to appear, is in case_views.py)
MEMORY_GUARD_KIB = 2 * 1024 * 1024  # the program is stopped once its resident memory passes this (2 GiB)


class NormalClose:
    """For a test case class: closing the program's window ends it with status 0 within `close_limit` seconds,
    with no error log written."""
    close_limit = 20.0

    def close(self, case, wid):
        case.close_window(wid)
        status = case.wait_exit(self.close_limit)
        self.assertEqual(status, 0, f"the program did not end with status 0 within {self.close_limit:.0f} s of "
                                    f"closing ({case.program.status_text()}); stderr:\n{case.stderr()}")
        self.assertIsNone(case.error_log_text(), "error.log written")


class Case(CaseViews):
    """One run of the program in a world of its own. Use as a context manager.

    docs:      {document name: text or bytes or None}; names not given come from the samples folder, except
               version.txt, which holds the program's version; None leaves the document out (the server answers
               404).
    statuses:  {document name: status number, "hang" or "drop"}: answered instead of the document.
    codes:     {document name: status number}: the document, sent with that status.
    trickle:   {document name: seconds}: the document, one byte every so many seconds.
    endless:   document names whose body never ends.
    sizes:     {document name: bytes}: the document over and over, cut at that size.
    delays:    {document name: seconds}: the answer (whichever the options above make it) comes that much later.
    server:    False: nothing listens on the base address.
    hang:      the server accepts connections and never answers.
    answer_limit: seconds after which the server cuts off any answer.
    remove_image: run a copy of the program whose images folder lacks this file.
    error_log: text written into error.log in the working folder before the program starts.
    wm_config: the text of an openbox rc.xml for the case's window manager, instead of the system's.
    limit:     the case's time limit in seconds.
    """

    def __init__(self, test, *, docs=None, statuses=None, codes=None, trickle=None, endless=(), sizes=None,
                 delays=None, server=True, hang=False, answer_limit=60.0, remove_image=None, error_log=None,
                 wm_config=None, limit=CASE_LIMIT):
        self.test = test
        self.wm_config = wm_config
        self.docs = dict(docs or {})
        self.serving = dict(statuses=dict(statuses or {}), codes=dict(codes or {}), trickle=dict(trickle or {}),
                            endless=list(endless), sizes=dict(sizes or {}), delays=dict(delays or {}), hang=hang,
                            answer_limit=answer_limit)
        self.server_wanted = server
        self.remove_image = remove_image
        self.error_log_prefill = error_log
        self.limit = limit
        self.program = None
        self.server = None
        self.display = None
        self.atspi = None
        self.bus_address = None
        self.launched_at = None
        self.exited_at = None
        self.peak_kib = None  # the program's highest VmHWM seen while it ran, in KiB
        self.notes = []  # measurements a test wants in the times log
        self.memory_guard_tripped = False
        self._mounts = []
        self._timer = None
        self._memory_stop = threading.Event()
        self._memory_thread = None

    # -- set-up --------------------------------------------------------------------------------------------------

    def __enter__(self):
        self.entered_at = time.monotonic()
        self.case_limit = CaseLimit(self.limit).__enter__()
        self.dir = Path(tempfile.mkdtemp(prefix="tavrel-it-"))
        for sub in ("docs", "work", "home", "run", "bin", "logs"):
            (self.dir / sub).mkdir()
        os.chmod(self.dir / "run", 0o700)
        self.work = self.dir / "work"
        self.logs = self.dir / "logs"
        self.browser_log = self.logs / "xdg-open.log"
        self.group = ProcessGroup(self.logs)
        self._timer = threading.Timer(self.limit, self._expire)
        self._timer.daemon = True
        self._timer.start()
        try:
            self._write_documents()
            self._write_browser()
            if self.error_log_prefill is not None:
                (self.work / "error.log").write_text(self.error_log_prefill)
            if self.server_wanted:
                self.server = docserver.DocumentServer(
                    self.group, self._env(), root=self.dir / "docs", scheme=Settings.scheme, host=Settings.host,
                    port=Settings.port, certs=Settings.certs, logs=self.logs, lifetime=self.limit + 60,
                    **{key: self._prefixed(value) for key, value in self.serving.items()})
            self.display = Display(self.group, self._env, self.wm_config)
            self.display.start()
            self._start_session_bus()
        except BaseException:
            self.__exit__(*sys.exc_info())
            raise
        return self

    def _prefixed(self, value):
        """Document names turned into paths under the base address's path, for the server."""
        prefix = Settings.path.strip("/")

        def path(name):
            return f"{prefix}/{name}" if prefix else name
        if isinstance(value, dict):
            return {path(name): v for name, v in value.items()}
        if isinstance(value, list):
            return [path(name) for name in value]
        return value

    def _env(self):
        env = {
            "PATH": f"{self.dir / 'bin'}:/usr/local/bin:/usr/bin:/bin",
            "HOME": str(self.dir / "home"),
            "XDG_RUNTIME_DIR": str(self.dir / "run"),
            "LANG": "C.UTF-8",
            "TZ": PROGRAM_TZ,
        }
        if self.display is not None and self.display.name:
            env["DISPLAY"] = self.display.name
        if self.bus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        return env

    def _write_documents(self):
        folder = self.dir / "docs" / Settings.path.strip("/")
        folder.mkdir(parents=True, exist_ok=True)
        for name in DOCUMENTS:
            if name in self.docs:
                content = self.docs[name]
            elif name == "version.txt":
                content = Settings.version + "\n"
            else:
                content = self._sample(name)
            if content is None:
                continue
            data = content.encode("utf-8") if isinstance(content, str) else content
            (folder / name).write_bytes(data)

    @staticmethod
    def _sample(name):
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

    def _start_session_bus(self):
        bus = self._spawn("dbus", ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                   f"--address=unix:path={self.dir / 'run' / 'bus'}", "--print-address=1"])
        address = poll_until(lambda: bus.stdout().strip() or bus.poll() is not None, 60, what="the session bus")
        if bus.poll() is not None:
            raise RuntimeError(f"dbus-daemon failed: {bus.stderr()}")
        self.bus_address = address.splitlines()[0]
        # The accessibility bus; the program's accessibility bridge asks the session bus for it.
        self._spawn("atspi", ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        poll_until(lambda: b"true" in run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
             "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"], env=self._env()).stdout,
            60, interval=0.1, what="the accessibility bus")

    def _spawn(self, name, argv, *, env=None, cwd=None):
        return self.group.spawn(name, argv, env=env or self._env(), cwd=cwd or self.dir)

    def spawn(self, name, argv, *, env=None):
        """Starts a helper process of this case, stopped with the others at the end (e.g. an audio server)."""
        return self._spawn(name, argv, env=env)

    def env(self):
        """The environment of the case's processes: its HOME, XDG_RUNTIME_DIR, display, session bus and zone."""
        return self._env()

    # -- the working folder --------------------------------------------------------------------------------------

    def _mount(self, *argv):
        run(["mount", *argv], check=True)
        self._mounts.append(str(self.work))

    def read_only_work(self):
        """Makes the working folder read-only for everyone, root included (a read-only bind mount; the tests run
        in a private mount namespace)."""
        self._mount("--bind", str(self.work), str(self.work))
        run(["mount", "-o", "remount,bind,ro", str(self.work)], check=True)

    def small_work(self, size):
        """Puts a tmpfs of `size` bytes on the working folder."""
        self._mount("-t", "tmpfs", "-o", f"size={size},mode=755", "tavrel-it-work", str(self.work))

    # -- the program ---------------------------------------------------------------------------------------------

    def launch(self, extra_env=None, argv=None, cwd=None):
        """Starts the program (a copy without `remove_image` when asked) in the working folder; given `argv` (a
        command and its arguments, found through the PATH of the case's environment and `extra_env`), that
        instead, and given `cwd`, in that folder."""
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
        self.program = self._spawn("program", list(argv) if argv else [str(program)], env=env, cwd=cwd or self.work)
        self.atspi = Accessibility(self.program.pid, self._env)
        self._memory_thread = threading.Thread(target=self._watch_memory, daemon=True)
        self._memory_thread.start()
        return self.program

    def _watch_memory(self):
        """Follows the program's peak resident memory; stops the program when it passes MEMORY_GUARD_KIB, so that
        a document that expands without bound cannot starve the machine."""
        while not self._memory_stop.is_set() and self.program.poll() is None:
            kib = proc_status_kib(self.program.pid, "VmHWM")
            if kib is not None:
                self.peak_kib = max(self.peak_kib or 0, kib)
                if kib > MEMORY_GUARD_KIB:
                    self.memory_guard_tripped = True
                    self.program.signal(signal.SIGKILL)
                    return
            self._memory_stop.wait(0.02)

    def wait_exit(self, timeout=EXIT_WAIT):
        """The program's exit status (negative: ended by that signal), waiting at most `timeout` seconds (None:
        still running)."""
        status = self.program.wait(min(timeout, max(0.0, self.case_limit.left())))
        if status is not None and self.exited_at is None:
            self.exited_at = time.time()
        if self.case_limit.expired.is_set():
            raise CaseTimeout("case time limit reached")
        if self.memory_guard_tripped:
            raise AssertionError(f"the harness stopped the program: its resident memory passed "
                                 f"{MEMORY_GUARD_KIB // 1024} MiB")
        return status

    def signal(self, sig):
        self.program.signal(sig)

    def stderr(self):
        return self.program.stderr()

    def stdout(self):
        return self.program.stdout()

    # -- tear-down -----------------------------------------------------------------------------------------------

    def _expire(self):
        self.case_limit.expired.set()
        for proc in reversed(self.group.procs):
            proc.stop(grace=2.0)

    def __exit__(self, exc_type, exc, tb):
        if self._timer:
            self._timer.cancel()
        failed = exc_type is not None
        if failed:
            self._record_failure()
        self._memory_stop.set()
        if self.display is not None:
            self.display.stop_watch()
        # The program first, then the services, in reverse order of start.
        self.group.stop_all()
        if self._memory_thread is not None:
            self._memory_thread.join(timeout=10)
        for mount in reversed(self._mounts):
            run(["umount", "-l", mount])
        self.case_limit.__exit__(None, None, None)
        self._log_time(failed)
        if failed or Settings.keep:
            print(f"\n[case folder kept: {self.dir}]", file=sys.stderr)
        else:
            shutil.rmtree(self.dir, ignore_errors=True)
        if self.case_limit.expired.is_set() and not failed:
            raise CaseTimeout(f"case exceeded its limit of {self.limit:.0f} s")
        return False

    def note(self, text):
        """Adds a measurement to this case's line in the times log."""
        self.notes.append(text)

    def _log_time(self, failed):
        """With TAVREL_IT_TIMES=FILE: one line per case, tab-separated: test (and sub-test), seconds from launch to
        the program's end (or "-"), seconds for the whole case, "ok" or "failed", the program's peak resident
        memory, then the case's notes."""
        path = os.environ.get("TAVREL_IT_TIMES")
        if not path:
            return
        subtest = getattr(self.test, "_subtest", None)
        name = str(subtest) if subtest is not None else self.test.id()
        ran = f"{self.exited_at - self.launched_at:.1f}" if self.exited_at and self.launched_at else "-"
        peak = f"peak {self.peak_kib // 1024} MiB" if self.peak_kib else "peak -"
        with open(path, "a", encoding="utf-8") as f:
            f.write("\t".join([name, ran, f"{time.monotonic() - self.entered_at:.1f}", "failed" if failed else "ok",
                               peak, *self.notes]) + "\n")

    def _record_failure(self):
        """logs/failure.png and logs/failure.txt: the screen, the program's state, the windows nobody manages,
        and the program's threads' stacks when it still runs (gdb, if installed)."""
        if self.display is None or self.display.name is None or self.case_limit.expired.is_set():
            return
        notes = []
        try:
            self.screenshot(self.logs / "failure.png")
        except OSError as e:
            notes.append(f"screenshot: {e}")
        if self.program is not None:
            notes.append(self.program.status_text())
            notes.append(f"managed windows: {self.display.windows()}")
            notes.append("unmanaged windows:\n  " + "\n  ".join(self.display.unmanaged_windows()))
            if self.program.poll() is None and shutil.which("gdb"):
                cp = run(["gdb", "-p", str(self.program.pid), "-batch", "-ex", "thread apply all bt 30"],
                         timeout=120)
                notes.append(cp.stdout.decode(errors="replace"))
        (self.logs / "failure.txt").write_text("\n".join(notes) + "\n")

