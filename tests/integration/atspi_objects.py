"""Finding and describing the program's accessible objects through libatspi, for atspi_tool.py (run with Debian's
/usr/bin/python3, which has the bindings; Python puts the tool's folder first on its path, so it finds this module
beside it). Every object found is read live: the application's cache is off.
"""
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

warnings.simplefilter("ignore", DeprecationWarning)  # get_action_name: its replacement is missing in 2.46


def find_app(pid, wait):
    """The application object of process `pid` once it shows at least one window, or None."""
    deadline = time.monotonic() + wait
    while True:
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            try:
                if app is not None and app.get_process_id() == pid and app.get_child_count() > 0:
                    app.set_cache_mask(Atspi.Cache.NONE)
                    return app
            except gi.repository.GLib.Error:
                continue
        if time.monotonic() >= deadline:
            return None
        time.sleep(0.1)


def text_runs(acc, length):
    """Attribute runs of a Text object: [start, end, {attribute: value}] over the whole text."""
    runs = []
    offset = 0
    while offset < length:
        attrs, start, end = Atspi.Text.get_attribute_run(acc, offset, False)
        if end <= offset:  # no progress: stop rather than loop
            break
        runs.append([start, end, dict(attrs)])
        offset = end
    return runs


def node(acc, budget):
    budget[0] -= 1
    if budget[0] < 0:
        return None
    out = {"role": acc.get_role_name(), "name": acc.get_name() or ""}
    states = acc.get_state_set()
    out["states"] = sorted(Atspi.StateType(s).value_nick for s in states.get_states())
    interfaces = acc.get_interfaces()
    if "Text" in interfaces:
        length = Atspi.Text.get_character_count(acc)
        out["text"] = Atspi.Text.get_text(acc, 0, length)
        out["runs"] = text_runs(acc, length)
    if "Action" in interfaces:
        out["actions"] = action_names(acc)
    children = []
    for i in range(acc.get_child_count()):
        child = acc.get_child_at_index(i)
        if child is not None:
            n = node(child, budget)
            if n is not None:
                children.append(n)
    out["children"] = children
    return out


def action_names(acc):
    return [Atspi.Action.get_action_name(acc, i) for i in range(Atspi.Action.get_n_actions(acc))]


def find(acc, pred):
    if pred(acc):
        return acc
    for i in range(acc.get_child_count()):
        child = acc.get_child_at_index(i)
        if child is not None:
            hit = find(child, pred)
            if hit is not None:
                return hit
    return None

def with_role(app, role):
    """Every object of the program with the given role, in tree order (not looking inside a match)."""
    out = []

    def walk(acc):
        if acc.get_role_name() == role:
            out.append(acc)
            return
        for i in range(acc.get_child_count()):
            child = acc.get_child_at_index(i)
            if child is not None:
                walk(child)
    walk(app)
    return out


def check_boxes(app):
    return with_role(app, "check box")


def row_label(box):
    """The label beside a check box in its row (the countdown of an event row), or None."""
    parent = box.get_parent()
    if parent is None:
        return None
    for i in range(parent.get_child_count()):
        child = parent.get_child_at_index(i)
        if child is not None and child.get_role_name() == "label":
            return child
    return None


def labels(app):
    return with_role(app, "label")


def find_named(app, role, name, wait):
    deadline = time.monotonic() + wait
    while True:
        hit = find(app, lambda a: a.get_role_name() == role and (a.get_name() or "") == name)
        if hit is not None or time.monotonic() >= deadline:
            return hit
        time.sleep(0.1)
