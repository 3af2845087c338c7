"""Reading and driving the program through AT-SPI, from outside.

Each query runs `atspi_tool.py` with Debian's /usr/bin/python3 (which has the AT-SPI bindings) in a process of its
own: libatspi binds itself to one accessibility bus for the life of a process, while every case has a bus of its
own. Also helpers to search the accessible tree that `tree` returns and to read a text node's lines with colours.

Reading a few dozen objects can take more than a second on a busy machine; the waits here are generous and the
callers wait for the text they expect rather than for a fixed time.
"""
import json
from pathlib import Path

from processes import run

ATSPI_TOOL = Path(__file__).resolve().parent / "atspi_tool.py"
SYSTEM_PYTHON = "/usr/bin/python3"  # Debian's, which has the AT-SPI bindings
WAIT = 30.0  # seconds a query waits for the program's accessible application and the object it looks for
SLACK = 60.0  # seconds a query process may take beyond its own wait before it is stopped


class Accessibility:
    """The AT-SPI queries against process `pid` on the accessibility bus that `env()` leads to. `wrap`, when given,
    turns each query's command into the one to run (e.g. as another user, whose session bus turns others away)."""

    def __init__(self, pid, env, wrap=None, tool=ATSPI_TOOL):
        self.pid = pid
        self.env = env
        self.wrap = wrap or list
        self.tool = tool  # the query script (a copy another user can read, with `wrap`)

    def _query(self, *args, timeout):
        cp = run(self.wrap([SYSTEM_PYTHON, str(self.tool), *args, "--pid", str(self.pid)]), env=self.env(),
                 timeout=timeout)
        try:
            return json.loads(cp.stdout.decode())
        except json.JSONDecodeError:
            return {"error": f"atspi_tool (status {cp.returncode}): {cp.stderr.decode(errors='replace')}"}

    def _checked(self, what, *args, timeout):
        result = self._query(*args, timeout=timeout)
        if "error" in result:
            raise AssertionError(f"{what}: {result['error']}")
        return result

    def tree(self, wait=WAIT):
        """The accessible tree of the program's windows: [{"role", "name", "states", "children", and "text" and
        "runs" for text objects, "actions" for objects with actions}]."""
        return self._checked("accessible tree", "tree", "--wait", str(wait), timeout=wait + SLACK)["windows"]

    def press(self, window_title, button, wait=WAIT):
        self._checked(f"pressing {button!r} in {window_title!r}", "press", "--window", window_title,
                      "--button", button, "--wait", str(wait), timeout=wait + SLACK)

    def sample_label(self, regex, seconds, interval=0.1, wait=WAIT):
        """[(time before, label name, time after)] for the label whose name matches `regex`."""
        return self._checked("sampling label", "sample", "--regex", regex, "--seconds", str(seconds),
                             "--interval", str(interval), "--wait", str(wait),
                             timeout=seconds + wait + SLACK)["samples"]

    def rows(self, showing=False, wait=WAIT):
        """One quick reading of the check boxes and labels: {"before", "after": wall-clock times around the
        reading, "rows": [[check box name, checked, name of the label beside it]], "labels": [label names]}.
        `showing`: only the check boxes on screen (those of the current tab page)."""
        return self._checked("reading the rows", "rows", "--wait", str(wait), *(["--showing"] if showing else []),
                             timeout=wait + SLACK)

    def sample_rows(self, events, regexes, seconds, interval=0.1, wait=WAIT):
        """[(time before, [names], time after)]: the countdown labels of the event rows `events`, then the labels
        matching `regexes`, each found once and then read together on every sample."""
        args = ["sample-rows", "--seconds", str(seconds), "--interval", str(interval), "--wait", str(wait)]
        for event in events:
            args += ["--event", event]
        for regex in regexes:
            args += ["--regex", regex]
        return self._checked("sampling labels", *args, timeout=seconds + wait + SLACK)["samples"]

    def act(self, role, name, action=None, wait=WAIT):
        """Runs an accessible action (the first one when `action` is None) of the object with this role and name."""
        args = ["act", "--role", role, "--name", name, "--wait", str(wait)]
        if action is not None:
            args += ["--action", action]
        return self._checked(f"{action or 'action'} on {role} {name!r}", *args, timeout=wait + SLACK)

    def extents(self, role, name, wait=WAIT):
        """{"extents": [x, y, width, height] on the screen, "states": [...]} of the object with this role and name."""
        return self._checked(f"finding {role} {name!r}", "extents", "--role", role, "--name", name,
                             "--wait", str(wait), timeout=wait + SLACK)

    def read(self, role, name=None, prune=("combo box",), wait=WAIT):
        """{"name", "extents": [x, y, width, height], "states": [...], and "value", "text", "items" where the object
        has them} of the object with this role and name (None: the first of the role), found without looking into
        objects of the `prune` roles (a combo box's list of thousands of voices takes seconds to walk)."""
        args = ["read", "--role", role, "--wait", str(wait)] + (["--name", name] if name is not None else [])
        for pruned in prune:
            args += ["--prune", pruned]
        return self._checked(f"reading {role} {name or ''!r}", *args, timeout=wait + SLACK)

    def boxes(self, roles, prune=(), wait=WAIT):
        """{"window": [x, y, width, height], "objects": [{"role", "name", "box", "shown"}]}: every object of the
        `roles` in the program's window, its box and the part of it on screen (in the window's box's coordinates;
        "shown" is None for one that is not on screen), not looking inside objects of the `prune` roles."""
        args = ["boxes", "--wait", str(wait)]
        for role in roles:
            args += ["--role", role]
        for name in prune:
            args += ["--prune", name]
        return self._checked("reading the boxes", *args, timeout=wait + SLACK)

    def text(self, role, prefix, prune=(), wait=WAIT):
        """The node (as in `tree`, without children) of the first object of `role` whose text starts with
        `prefix`, not looking inside objects of the `prune` roles."""
        args = ["text", "--role", role, "--prefix", prefix, "--wait", str(wait)]
        for name in prune:
            args += ["--prune", name]
        return self._checked(f"{role} starting with {prefix!r}", *args, timeout=wait + SLACK)["node"]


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
