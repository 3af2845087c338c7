"""The built program on a Wayland desktop (desktops.py), for a test module run by the harness's `main` (its private
network namespace, certificates and command line): the document host on the base address, an accessibility bus in
the desktop's session, and the program started in the session as the session's user, with what a test reads and
does through it: standard output, the activity log and the buttons' places through AT-SPI (run as that user, as
the session bus turns others away), a press with sway's pointer or, where the compositor offers no pointer
(weston), a press sent to the program's X window.

    with DesktopCase(self) as case:
        sway = case.sway(bar="swaybar")
        program = DesktopProgram(case, sway)
        program.launch("wayland")
        program.press("Hide Client")
"""
import re
from pathlib import Path

import docserver
from accessibility import ATSPI_TOOL, Accessibility, text_lines
from command_line import Settings
from desktops import SESSION_PATH, Sway, as_user
from harness import DOCUMENTS
from processes import CaseLimit, CaseTimeout, poll_until, run
from program_formats import PROGRAM_TZ, log_entries, main_title

BANNER = "~~~ Tavrel Events ~~~"  # the activity log's first line
WAIT = 60.0  # seconds for the program or the desktop to react; generous for a loaded machine
PRESS_TRIES = 3
LINE_WAIT = 10.0  # seconds for a press sent to the program's X window to write its line


class DesktopProgram:
    def __init__(self, case, desktop):
        self.case = case
        self.desktop = desktop
        self.proc = None
        self.atspi = None
        self._serve_documents()
        self._start_accessibility_bus()

    def _serve_documents(self):
        root = self.case.dir / "docs"
        folder = root / Settings.path.strip("/")
        folder.mkdir(parents=True, exist_ok=True)
        for name in DOCUMENTS:
            data = (Settings.version + "\n").encode() if name == "version.txt" else \
                (Path(Settings.samples) / name).read_bytes()
            (folder / name).write_bytes(data)
        self.server = docserver.DocumentServer(
            self.case.group, {"PATH": SESSION_PATH}, root=root, scheme=Settings.scheme, host=Settings.host,
            port=Settings.port, certs=Settings.certs, logs=self.case.logs, lifetime=self.case.limit + 60)

    def _start_accessibility_bus(self):
        self.desktop.spawn("atspi", ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        poll_until(lambda: "org.a11y.Bus" in self.desktop.bus_names(), WAIT, interval=0.1,
                   what="the accessibility bus")

    # -- the program ---------------------------------------------------------------------------------------------

    def launch(self, qpa):
        """Starts the program on Qt's platform `qpa` ("wayland" or "xcb") in a working folder of its own, and waits
        until its footer's buttons can be read."""
        work = self.desktop.user_folder(self.desktop.dir / "program")
        program = self.desktop.shared_copy(Settings.program)
        self.proc = self.desktop.spawn("program", [str(program)], qpa=qpa, cwd=work, env={
            "TZ": PROGRAM_TZ, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"})
        self.atspi = Accessibility(self.proc.pid, self.desktop.env,
                                   wrap=lambda argv: as_user(self.desktop.uid, self.desktop.gid, argv),
                                   tool=self.desktop.shared_copy(ATSPI_TOOL))
        self.atspi.extents("push button", "Hide Client", wait=WAIT)
        return self.proc

    def lines(self):
        """The program's standard output so far, without the settings file's lines."""
        return [line for line in self.proc.stdout().splitlines() if not line.startswith("[INFO]")]

    def wait_lines(self, before, count):
        """The lines after the first `before`, once there are `count` of them."""
        poll_until(lambda: len(self.lines()) >= before + count or self._ended(), WAIT,
                   what=f"{count} line(s) of output; so far {self.lines()[before:]}")
        return self.lines()[before:]

    def _ended(self):
        if self.proc.poll() is not None:
            raise AssertionError(f"the program ended: {self.proc.status_text()}: {self.proc.stderr()[-3000:]}")
        return False

    def log(self):
        """The activity log's entries: [(stamp, text, colours)]."""
        return log_entries(text_lines(self.atspi.text("text", BANNER, prune=["combo box"])))

    def wait_log(self, text):
        """The entries once one of them is `text`."""
        return poll_until(lambda: (entries := self.log()) and any(t == text for _, t, _ in entries) and entries,
                          WAIT, interval=0.3, what=f"the activity log entry {text!r}")

    # -- pressing the footer's buttons ---------------------------------------------------------------------------

    def button_centre(self, name):
        """The button's centre in the program's window: its place on the screen less its window's, both as the
        program reports them. Where the program believes its window to be can be wrong (a Wayland client knows
        nothing of it; weston moves X windows and tells them a place off by some pixels, differently from run to
        run), but both places are wrong alike."""
        x, y, width, height = self.atspi.extents("push button", name, wait=WAIT)["extents"]
        window_x, window_y = self.atspi.read("filler", main_title(), wait=WAIT)["extents"][:2]
        return x - window_x + width // 2, y - window_y + height // 2

    def button_on_screen(self, name):
        """The button's centre on sway's screen: its place in the window added to where sway has the window."""
        x, y = self.button_centre(name)
        view = self.desktop.wait_view(lambda v: v.name == main_title() and v.pid == self.proc.pid)
        return view.rect[0] + x, view.rect[1] + y

    def press(self, name):
        """A press of the first mouse button on the button with sway's pointer."""
        self.desktop.click(*self.button_on_screen(name))

    def press_on_x(self, name):
        """A press sent to the program's X window (the program on XWayland) at the button's place in the window,
        where the compositor offers no pointer to press with (weston). A window laid out anew between reading that
        place and the press makes the press miss (a press beside the button does nothing): then the place is read
        again and the press made again, until one writes a line."""
        lines = len(self.lines())
        for _ in range(PRESS_TRIES):
            x, y = self.button_centre(name)
            window = self.x_window()
            origin_x, origin_y = self.desktop.x_geometry(window)[:2]
            self.desktop.xdotool_click(origin_x + x, origin_y + y, window=window)
            try:
                poll_until(lambda: len(self.lines()) > lines or self._ended(), LINE_WAIT, what="a line")
                return
            except CaseTimeout:
                limit = CaseLimit.active()
                if limit is not None and limit.expired.is_set():
                    raise
        raise AssertionError(f"no press on {name!r} reached the program in {PRESS_TRIES} tries")

    def x_window(self):
        """The X window of the program's main window (on XWayland)."""
        out = run(["xdotool", "search", "--name", f"^{re.escape(main_title())}$"], env=self.desktop.x_env(),
                  timeout=20).stdout.decode().split()
        if not out:
            raise AssertionError(f"no X window titled {main_title()!r}")
        return int(out[0])
