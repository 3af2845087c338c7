"""What a test reads and does through a running case: the windows on its display (display.py), the program's
accessible objects (accessibility.py, with real pointer clicks at their centres), and what the program left behind
(the error log, its requests to the document server, the addresses it opened)."""
from command_line import Settings

WINDOW_WAIT = 90.0  # seconds for a window to appear: generous, like every limit of the harness


class CaseViews:
    """Part of `harness.Case`: these read its `display`, `program`, `atspi`, `server`, `work` and `browser_log`."""

    # -- windows -------------------------------------------------------------------------------------------------

    def windows(self):
        return self.display.windows()

    def wait_window(self, title, timeout=WINDOW_WAIT):
        """Id of the window titled `title`, once it is shown. Fails at once when the program has ended."""
        return self.display.wait_window(title, timeout, program=self.program)

    def ever_shown(self, title):
        return self.display.ever_shown(title)

    @property
    def titles_seen(self):
        return set(self.display.titles_seen)

    def close_window(self, wid):
        self.display.close_window(wid)

    def screenshot(self, path, wid=None):
        return self.display.screenshot(path, wid)

    # -- accessibility -------------------------------------------------------------------------------------------

    def tree(self, **kw):
        return self.atspi.tree(**kw)

    def press(self, window_title, button, **kw):
        self.atspi.press(window_title, button, **kw)

    def sample_label(self, regex, seconds, interval=0.1):
        return self.atspi.sample_label(regex, seconds, interval)

    def rows(self, **kw):
        return self.atspi.rows(**kw)

    def sample_rows(self, events, regexes, seconds, interval=0.1):
        return self.atspi.sample_rows(events, regexes, seconds, interval)

    def act(self, role, name, action=None, **kw):
        return self.atspi.act(role, name, action, **kw)

    def _centre(self, role, name, **kw):
        result = self.atspi.extents(role, name, **kw)
        x, y, width, height = result["extents"]
        if width <= 0 or height <= 0 or "showing" not in result["states"]:
            raise AssertionError(f"{role} {name!r} is not on screen: {result}")
        return x + width // 2, y + height // 2

    def click(self, role, name, **kw):
        """A real click of the first mouse button at the centre of the object with this role and name."""
        self.display.click_at(*self._centre(role, name, **kw))

    def hover(self, role, name, **kw):
        """Moves the pointer onto the centre of the object with this role and name."""
        self.display.pointer_to(*self._centre(role, name, **kw))

    # -- what the program left behind ----------------------------------------------------------------------------

    def error_log_text(self):
        path = self.work / "error.log"
        return path.read_text(errors="replace") if path.is_file() else None

    def requests(self):
        """Paths the program requested from the document server, in order."""
        return self.server.requests() if self.server else []

    def requested(self, name):
        return any(p.rstrip("/").endswith("/" + name) for p in self.requests())

    def answers(self):
        """The server's shaped answers (see docserver.DocumentServer.answers)."""
        return self.server.answers() if self.server else []

    def browser_calls(self):
        if not self.browser_log.exists():
            return []
        return [line.split("\t") for line in self.browser_log.read_text().splitlines()]

    @staticmethod
    def document_url(name):
        return Settings.base_url.rstrip("/") + "/" + name
