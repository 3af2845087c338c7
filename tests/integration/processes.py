"""Process handling for the integration harness: processes a case starts, short helper commands, waits for a
condition, and the time limit that bounds every wait of a case.

Every wait in the harness is a wait for a condition with a generous limit, never a fixed pause: on a busy machine
things take longer, and a test must not fail for that. The running case's limit (`CaseLimit`) caps every such
wait, so a case always ends.
"""
import ctypes
import os
import signal
import subprocess
import threading
import time
from pathlib import Path


class CaseTimeout(AssertionError):
    """A wait for a condition that ran out of time: the expected thing did not happen."""


class CaseLimit:
    """The time limit of the running case. Waits made through `poll_until` and `bounded` never run past it."""
    _active = None
    _lock = threading.Lock()

    def __init__(self, seconds):
        self.seconds = seconds
        self.end = time.monotonic() + seconds
        self.expired = threading.Event()

    def left(self):
        return self.end - time.monotonic()

    def __enter__(self):
        with CaseLimit._lock:
            CaseLimit._active = self
        return self

    def __exit__(self, *exc):
        with CaseLimit._lock:
            if CaseLimit._active is self:
                CaseLimit._active = None
        return False

    @classmethod
    def active(cls):
        return cls._active


def bounded(timeout):
    """`timeout`, cut to what is left of the running case's limit. Raises CaseTimeout when nothing is left."""
    limit = CaseLimit.active()
    if limit is None:
        return timeout
    if limit.expired.is_set() or limit.left() <= 0:
        raise CaseTimeout(f"case time limit of {limit.seconds:.0f} s reached")
    return min(timeout, limit.left())


def poll_until(predicate, timeout, interval=0.05, what="condition"):
    """Calls `predicate` until it returns something true and returns that. Raises CaseTimeout once `timeout`
    seconds (cut to the running case's limit) have passed without it."""
    wanted = timeout
    deadline = time.monotonic() + bounded(timeout)
    while True:
        value = predicate()
        if value:
            return value
        now = time.monotonic()
        if now >= deadline:
            limit = CaseLimit.active()
            if limit is not None and (limit.expired.is_set() or limit.left() <= 0):
                raise CaseTimeout(f"case time limit of {limit.seconds:.0f} s reached waiting for {what}")
            raise CaseTimeout(f"timed out after {wanted:.0f} s waiting for {what}")
        time.sleep(min(interval, deadline - now))


def run(argv, env=None, timeout=30.0, check=False):
    """A short helper command, bounded in time. On time-out: an empty result with return code -1 (or
    TimeoutExpired when `check`)."""
    try:
        cp = subprocess.run(argv, env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        if check:
            raise
        return subprocess.CompletedProcess(argv, -1, b"", b"timeout")
    if check and cp.returncode != 0:
        raise RuntimeError(f"{argv[0]} failed: {cp.stderr.decode(errors='replace')}")
    return cp


class Proc:
    """A process started by a case, in its own process group, output to files `NAME.out` and `NAME.err` (or
    `stdout`, e.g. a pipe; `stdin`: a pipe to send it commands, else nothing)."""

    def __init__(self, name, argv, *, env, cwd, folder, pass_fds=(), stdout=None, stdin=None):
        self.name = name
        self.argv = list(argv)
        self.stdout_path = Path(folder) / f"{name}.out"
        self.stderr_path = Path(folder) / f"{name}.err"
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.popen = subprocess.Popen(argv, env=env, cwd=cwd,
                                          stdin=stdin if stdin is not None else subprocess.DEVNULL,
                                          stdout=stdout if stdout is not None else out, stderr=err,
                                          pass_fds=pass_fds, start_new_session=True)
        self.pid = self.popen.pid

    def poll(self):
        return self.popen.poll()

    def wait(self, timeout):
        """Exit status, or None when still running after `timeout` seconds."""
        try:
            return self.popen.wait(timeout=max(0.0, timeout))
        except subprocess.TimeoutExpired:
            return None

    def signal(self, sig):
        """Sends `sig` to the process alone (not its group)."""
        if self.popen.poll() is None:
            try:
                os.kill(self.pid, sig)
            except ProcessLookupError:
                pass

    def stop(self, grace=5.0):
        """SIGTERM to the process's group, SIGKILL after `grace` seconds; then closes the pipes to it."""
        if self.popen.poll() is None:
            for sig, wait in ((signal.SIGTERM, grace), (signal.SIGKILL, 10.0)):
                try:
                    os.killpg(self.pid, sig)
                except ProcessLookupError:
                    pass
                if self.wait(wait) is not None:
                    break
        for pipe in (self.popen.stdin, self.popen.stdout):
            if pipe is not None and self.popen.poll() is not None:
                pipe.close()

    def stdout(self):
        return self.stdout_path.read_text(errors="replace")

    def stderr(self):
        return self.stderr_path.read_text(errors="replace")

    def status_text(self):
        """How the process stands, for failure messages."""
        code = self.popen.poll()
        if code is None:
            return f"{self.name} (PID {self.pid}) is running, state {proc_state(self.pid)}"
        if code < 0:
            return f"{self.name} (PID {self.pid}) was ended by signal {signal.Signals(-code).name}"
        return f"{self.name} (PID {self.pid}) ended with status {code}"


def proc_state(pid):
    """The state letter and kernel wait channel of a process, e.g. "S (poll_schedule_timeout)"."""
    try:
        stat = Path(f"/proc/{pid}/stat").read_bytes()
        state = stat[stat.rfind(b")") + 2:].split()[0].decode()
        wchan = Path(f"/proc/{pid}/wchan").read_text().strip()
    except OSError:
        return "gone"
    return f"{state} ({wchan or '-'})"


def proc_status_kib(pid, field):
    """A "kB" field of /proc/PID/status (e.g. VmHWM, VmRSS) in KiB, or None when the process is gone."""
    try:
        for line in Path(f"/proc/{pid}/status").read_text().splitlines():
            if line.startswith(field + ":"):
                return int(line.split()[1])
    except (OSError, ValueError, IndexError):
        pass
    return None


class ProcessGroup:
    """The processes of one case: started in order, stopped in reverse order, plus any detached daemons they
    left behind (see `become_subreaper`)."""

    def __init__(self, folder):
        self.folder = folder
        self.procs = []
        self._children_before = set(children_of(os.getpid()))

    def spawn(self, name, argv, *, env, cwd, pass_fds=()):
        limit = CaseLimit.active()
        if limit is not None and limit.expired.is_set():
            raise CaseTimeout("case time limit reached")
        proc = Proc(name, argv, env=env, cwd=cwd, folder=self.folder, pass_fds=pass_fds)
        self.procs.append(proc)
        return proc

    def stop_all(self, grace=5.0):
        for proc in reversed(self.procs):
            proc.stop(grace=grace)
        self._stop_orphans()

    def _stop_orphans(self):
        """Stops detached daemons that this group's processes left behind; they were reparented to this process.
        Only children that appeared since the group was made are touched."""
        ours = {p.pid for p in self.procs}
        for _ in range(10):
            strays = [pid for pid in children_of(os.getpid())
                      if pid not in self._children_before and pid not in ours]
            if not strays:
                break
            for sig, grace in ((signal.SIGTERM, 5.0), (signal.SIGKILL, 5.0)):
                for pid in strays:
                    try:
                        os.kill(pid, sig)
                    except ProcessLookupError:
                        pass
                deadline = time.monotonic() + grace
                while time.monotonic() < deadline and any(alive(pid) for pid in strays):
                    self._reap(ours)
                    time.sleep(0.05)
                if not any(alive(pid) for pid in strays):
                    break
            self._reap(ours)
        self._reap(ours)

    @staticmethod
    def _reap(ours):
        for pid in zombie_children():
            if pid in ours:
                continue
            try:
                os.waitpid(pid, os.WNOHANG)
            except ChildProcessError:
                pass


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


def children_of(pid):
    """Living children of `pid`."""
    return [child for child, state in _children(pid) if state != b"Z"]


def zombie_children():
    """Children of this process that have ended and wait to be reaped."""
    return [child for child, state in _children(os.getpid()) if state == b"Z"]


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            stat = f.read()
    except OSError:
        return False
    return stat[stat.rfind(b")") + 2:].split()[0] != b"Z"


def become_subreaper():
    """Daemons that the program or the session services spawn and detach (the accessibility registry, speech
    services) are handed to this process instead of init, so a case can find and stop them."""
    libc = ctypes.CDLL(None, use_errno=True)
    PR_SET_CHILD_SUBREAPER = 36
    libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
