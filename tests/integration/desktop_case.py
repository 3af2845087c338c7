"""One test case on a Wayland desktop (desktops.py) without the program's other surroundings: a temporary folder,
the case's processes, its time limit, and on failure a screenshot and the kept folder.

    with DesktopCase(self) as case:
        sway = case.sway(bar="swaybar")
        item = sway.spawn("item", [...])

`main` runs a test module's cases in a private network and mount namespace of their own (scripts/testenv/netns.sh
with a private /tmp/.X11-unix, so that XWayland's sockets cannot clash with other X servers'), with the test
process as a child subreaper. It takes and ignores the options CTest gives every integration test (--program,
--base-url, --version), and --keep.
"""
import argparse
import os
import shutil
import sys
import tempfile
import threading
import time
import unittest
from pathlib import Path

from desktops import Sway, Weston
from processes import CaseLimit, CaseTimeout, ProcessGroup, become_subreaper

REPO = Path(__file__).resolve().parents[2]
NETNS = REPO / "scripts" / "testenv" / "netns.sh"
NAMESPACE_MARK = "TAVREL_DESKTOP_NAMESPACE"
CASE_LIMIT = 120.0  # seconds


def pointer_tool():
    """The virtual_pointer tool: TAVREL_VIRTUAL_POINTER (CTest sets it), else the default build folder's; None
    when it was not built."""
    path = os.environ.get("TAVREL_VIRTUAL_POINTER") or str(REPO / "build" / "tests" / "virtual_pointer")
    return path if os.access(path, os.X_OK) else None


class DesktopCase:
    keep = False  # keep every case's folder (--keep); failed cases' folders are always kept

    def __init__(self, test, limit=CASE_LIMIT):
        self.test = test
        self.limit = limit
        self.desktops = []

    def __enter__(self):
        self.entered_at = time.monotonic()
        self.case_limit = CaseLimit(self.limit).__enter__()
        self.dir = Path(tempfile.mkdtemp(prefix="tavrel-desktop-"))
        self.logs = self.dir / "logs"
        self.logs.mkdir()
        self.group = ProcessGroup(self.logs)
        self._timer = threading.Timer(self.limit, self._expire)
        self._timer.daemon = True
        self._timer.start()
        return self

    def sway(self, **options):
        """A started sway (desktops.Sway options); with the virtual pointer unless `pointer=None` is given."""
        options.setdefault("pointer", pointer_tool())
        return self._start(Sway(self.group, self.dir, **options))

    def weston(self, **options):
        return self._start(Weston(self.group, self.dir, **options))

    def _start(self, desktop):
        self.desktops.append(desktop)
        return desktop.start()

    def _expire(self):
        self.case_limit.expired.set()
        for proc in reversed(self.group.procs):
            proc.stop(grace=2.0)

    def __exit__(self, exc_type, exc, tb):
        self._timer.cancel()
        failed = exc_type is not None
        if failed and not self.case_limit.expired.is_set():
            self._record_failure()
        self.group.stop_all()
        self.case_limit.__exit__(None, None, None)
        if failed or self.keep:
            print(f"\n[case folder kept: {self.dir}]", file=sys.stderr)
        else:
            shutil.rmtree(self.dir, ignore_errors=True)
        if self.case_limit.expired.is_set() and not failed:
            raise CaseTimeout(f"case exceeded its limit of {self.limit:.0f} s")
        return False

    def _record_failure(self):
        """logs/failure.png (sway) and logs/failure.txt: the compositor's view and the X windows."""
        notes = []
        for desktop in self.desktops:
            try:
                if isinstance(desktop, Sway) and desktop.vars:
                    desktop.screenshot(self.logs / "failure.png")
                    notes.append(f"sway views: {desktop.views()}")
                if desktop.vars.get("DISPLAY"):
                    notes.append(f"X windows: {desktop.x_windows()}")
            except (OSError, RuntimeError, ValueError) as e:
                notes.append(f"{desktop.kind}: {e}")
            notes.append(desktop.compositor.status_text() if desktop.compositor else f"{desktop.kind}: not started")
        (self.logs / "failure.txt").write_text("\n".join(notes) + "\n")


def main(argv=None):
    argv = list(sys.argv if argv is None else argv)
    parser = argparse.ArgumentParser(add_help=False)
    for ignored in ("--program", "--base-url", "--version"):
        parser.add_argument(ignored)
    parser.add_argument("--keep", action="store_true")
    opts, rest = parser.parse_known_args(argv[1:])
    if os.geteuid() == 0 and os.environ.get(NAMESPACE_MARK) != str(os.getpid()):
        env = dict(os.environ, **{NAMESPACE_MARK: str(os.getpid())})
        sys.stdout.flush()
        sys.stderr.flush()
        os.execve(str(NETNS), [str(NETNS), "--private-x11", "--", sys.executable, os.path.abspath(argv[0]),
                               *argv[1:]], env)
    DesktopCase.keep = opts.keep
    become_subreaper()
    prog = unittest.main(module="__main__", argv=[argv[0], *rest], exit=False)
    sys.exit(0 if prog.result.wasSuccessful() else 1)
