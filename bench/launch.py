"""The launched parts of the side-by-side benchmark (bench.py): a measured program and its figures, one run of it
in a fresh working folder, a private Xvfb that reports when a window is mapped, and the document server."""
import json
import os
import shutil
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPO / "tests" / "integration"))
from processes import children_of  # noqa: E402

TICKED = ["Ghost Hunt", "BA Flag", "Capture the Flag", "Roc", "Medusa", "Fortress War"]
CLK_TCK = os.sysconf("SC_CLK_TCK")


class Program:
    def __init__(self, name, path, title):
        self.name, self.path, self.title = name, path, title
        self.display = None
        self.figures = {}  # figure name -> list of values

    def add(self, figure, value):
        self.figures.setdefault(figure, []).append(value)


class Run:
    """One launch of a program in a fresh working folder, on its display, optionally under callgrind."""

    def __init__(self, scratch, program, ticked, valgrind_out=None, lang="C.UTF-8", prepare=None):
        self.program = program
        self.dir = Path(scratch) / f"run-{program.name}-{time.monotonic_ns()}"
        for sub in ("work", "home", "run"):
            (self.dir / sub).mkdir(parents=True)
        os.chmod(self.dir / "run", 0o700)
        if ticked:
            config = {"Sound Alerts": True, **{name: True for name in TICKED}}
            (self.dir / "work" / "config.txt").write_text(json.dumps(config))
        env = {"PATH": "/usr/local/bin:/usr/bin:/bin", "HOME": str(self.dir / "home"),
               "XDG_RUNTIME_DIR": str(self.dir / "run"), "LANG": lang, "TZ": "Europe/Berlin",
               "DISPLAY": program.display.name, "QT_QPA_PLATFORM": "xcb"}
        # `prepare`: extra environment, or a function of the environment that readies the run and returns some.
        if callable(prepare):
            env.update(prepare(env))
        elif prepare:
            env.update(prepare)
        argv = [program.path]
        if valgrind_out is not None:
            argv = ["valgrind", "--tool=callgrind", "--instr-atstart=no",
                    f"--callgrind-out-file={valgrind_out}/callgrind.{program.name}.%p"] + argv
        self.mapped = program.display.watch_map(program.title)
        self.started = time.monotonic()
        self.proc = subprocess.Popen(argv, env=env, cwd=self.dir / "work", stdin=subprocess.DEVNULL,
                                     stdout=open(self.dir / "out", "wb"), stderr=open(self.dir / "err", "wb"),
                                     start_new_session=True)

    def wait_window(self, timeout):
        """Seconds from launch to the window being mapped."""
        deadline = time.monotonic() + timeout
        while not self.mapped.wait(0.1) and self.proc.poll() is None and time.monotonic() < deadline:
            pass
        if not self.mapped.is_set() or self.proc.poll() is not None:
            raise RuntimeError(f"{self.program.name}: no window within {timeout} s; "
                               f"stderr: {(self.dir / 'err').read_text(errors='replace')[-2000:]}")
        return self.mapped.at - self.started

    def tree(self):
        pids, todo = [], [self.proc.pid]
        while todo:
            pid = todo.pop()
            pids.append(pid)
            todo += children_of(pid)
        return pids

    def cpu_seconds(self):
        total = 0
        for pid in self.tree():
            try:
                stat = Path(f"/proc/{pid}/stat").read_bytes()
            except OSError:
                continue
            fields = stat[stat.rfind(b")") + 2:].split()
            total += int(fields[11]) + int(fields[12])  # utime, stime
        return total / CLK_TCK

    def settle(self, least, busy_share, limit):
        """Waits at least `least` seconds, then until the program has used less than `busy_share` of a core in each of
        three consecutive seconds (start-up work such as the speech engine listing its voices has ended), or
        `limit` seconds have passed."""
        time.sleep(least)
        deadline = time.monotonic() + limit
        quiet = 0
        while quiet < 3 and time.monotonic() < deadline:
            before = self.cpu_seconds()
            time.sleep(1.0)
            quiet = quiet + 1 if self.cpu_seconds() - before < busy_share else 0

    def memory_kib(self):
        """RSS and PSS of the program and its child processes together (the speech host is one)."""
        rss = pss = 0
        for pid in self.tree():
            try:
                text = Path(f"/proc/{pid}/smaps_rollup").read_text()
            except OSError:
                continue
            for line in text.splitlines():
                if line.startswith("Rss:"):
                    rss += int(line.split()[1])
                elif line.startswith("Pss:"):
                    pss += int(line.split()[1])
        return rss, pss

    def stop(self):
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


class Display:
    """A private Xvfb; `watch_map` reports when a top-level window with a given title is mapped."""

    def __init__(self, scratch):
        fd_read, fd_write = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(fd_write), "-screen", "0", "1280x800x24",
                                      "-nolisten", "tcp"], pass_fds=[fd_write], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(fd_write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(fd_read, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(fd_read)
        self.name = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.name)

    def watch_map(self, title):
        """An event set once a window titled `title` is mapped; its `at` is the monotonic time of the map. Returns
        once the watcher is seen listening: it has reported the map of a probe window of its own."""
        event = threading.Event()
        listening = threading.Event()
        probe_title = f"bench-probe-{time.monotonic_ns()}"
        xev = subprocess.Popen(["stdbuf", "-oL", "xev", "-root", "-event", "substructure"], env=self.env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)

        def follow():
            for line in xev.stdout:
                if line.startswith(b"MapNotify"):
                    at = time.monotonic()
                    detail = xev.stdout.readline()
                    wid = detail.split(b"window ")[-1].split(b",")[0].strip().decode()
                    name = subprocess.run(["xprop", "-id", wid, "WM_NAME"], env=self.env,
                                          capture_output=True).stdout.decode(errors="replace")
                    if f'"{probe_title}"' in name:
                        listening.set()
                    elif f'"{title}"' in name:
                        event.at = at
                        event.set()
                        break
            xev.kill()
            xev.wait()
        threading.Thread(target=follow, daemon=True).start()
        # xev prints nothing when it starts listening: a probe window is mapped until xev reports it.
        deadline = time.monotonic() + 60
        while not listening.is_set() and time.monotonic() < deadline:
            probe = subprocess.Popen(["xmessage", "-title", probe_title, "probe"], env=self.env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            listening.wait(1.0)
            probe.kill()
            probe.wait()
        if not listening.is_set():
            raise RuntimeError("xev did not start listening within 60 s")
        return event

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


class Server:
    def __init__(self, scratch, docs, base, certs, delay):
        argv = [sys.executable, str(REPO / "scripts" / "testenv" / "serve.py"), "--dir", str(docs),
                "--host", "127.0.0.1", "--port", str(base["port"]), "--answer-limit", "60"]
        if base["scheme"] == "https":
            argv += ["--tls-cert", f"{certs}/server.pem", "--tls-key", f"{certs}/server.key"]
        if delay > 0:
            argv += ["--delay", f"*={delay}"]
        self.proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        if not self.proc.stdout.readline().strip():
            raise RuntimeError("the document server did not start")

    def stop(self):
        self.proc.terminate()
        self.proc.wait()
