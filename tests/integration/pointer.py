"""The pointer of a headless sway: the virtual_pointer tool (virtual_pointer.c), started with the desktop and
driven through its standard input, one command and one answer at a time.

Part of desktops.Sway. The device lives as long as the desktop: clients bind a seat's pointer when the seat gains
one, and sway 1.7 (wlroots 0.15) dies when a pointer device disappears while XWayland is still setting up its
relative pointer for it. So the tool starts before the test's clients and is stopped after the compositor.
"""
import os
import select
import subprocess
import time

from processes import CaseTimeout, Proc, bounded

REPLY_WAIT = 30.0  # seconds for the virtual pointer to answer a command


class SwayPointer:
    """Part of desktops.Sway: `move`, `click`, `press`, `release`, `wheel` on the seat's virtual pointer, in layout
    coordinates (logical pixels)."""

    def _start_pointer(self):
        width, height = self.layout_size()
        proc = Proc("pointer", [str(self.pointer_tool), str(width), str(height)], env=self.wayland_env(),
                    cwd=str(self.work), folder=self.group.folder, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        # Stopped after the compositor: the group stops its processes in reverse order.
        self.group.procs.insert(self.group.procs.index(self.compositor), proc)
        self.pointer = VirtualPointer(proc)
        if self.pointer.reply() != "ready":
            raise RuntimeError(f"the virtual pointer did not start: {proc.stderr()}")

    def _need_pointer(self):
        if self.pointer is None:
            raise RuntimeError("this sway runs without the virtual pointer")
        return self.pointer

    def move(self, x, y):
        """The seat's pointer to x, y (layout coordinates, logical pixels)."""
        self._need_pointer().command(f"move {int(x)} {int(y)}")

    def click(self, x, y, button=1, count=1):
        """Moves to x, y and presses `button` (1 left, 2 middle, 3 right) `count` times, 60 ms apart (two make a
        double click)."""
        self.move(x, y)
        self._need_pointer().command(f"click {int(button)} {int(count)}")

    def press(self, button=1):
        self._need_pointer().command(f"press {int(button)}")

    def release(self, button=1):
        self._need_pointer().command(f"release {int(button)}")

    def wheel(self, x, y, steps):
        self.move(x, y)
        self._need_pointer().command(f"wheel {int(steps)}")


class VirtualPointer:
    """The virtual_pointer tool's command line: one command in, one answer out."""

    def __init__(self, proc):
        self.proc = proc
        self._buffer = b""

    def reply(self, timeout=REPLY_WAIT):
        fd = self.proc.popen.stdout.fileno()
        deadline = time.monotonic() + bounded(timeout)
        while b"\n" not in self._buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([fd], [], [], left)[0]:
                raise CaseTimeout(f"the virtual pointer did not answer within {timeout:.0f} s")
            chunk = os.read(fd, 4096)
            if not chunk:
                raise RuntimeError(f"the virtual pointer ended: {self.proc.status_text()} {self.proc.stderr()}")
            self._buffer += chunk
        line, self._buffer = self._buffer.split(b"\n", 1)
        return line.decode(errors="replace")

    def command(self, text):
        self.proc.popen.stdin.write(text.encode() + b"\n")
        self.proc.popen.stdin.flush()
        answer = self.reply()
        if answer != "ok":
            raise RuntimeError(f"virtual pointer: {text!r}: {answer}")
