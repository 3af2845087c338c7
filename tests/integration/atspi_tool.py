#!/usr/bin/python3
"""Reads and drives a running program through AT-SPI; run by accessibility.py once per query.

A separate process per query because libatspi binds itself to one accessibility bus for the life of a process,
while every test case starts a bus of its own. Output is JSON on standard output. The queries are here; finding
and describing objects is in atspi_objects.py beside it.

    atspi_tool.py tree   --pid PID [--wait S]
    atspi_tool.py press  --pid PID --window TITLE --button NAME [--wait S]
    atspi_tool.py sample --pid PID --regex RE --seconds S [--interval S] [--wait S]
    atspi_tool.py rows   --pid PID [--showing] [--wait S]
    atspi_tool.py sample-rows --pid PID --event NAME... [--regex RE...] --seconds S [--interval S] [--wait S]
    atspi_tool.py extents --pid PID --role ROLE --name NAME [--wait S]
    atspi_tool.py act    --pid PID --role ROLE --name NAME [--action NAME] [--wait S]
    atspi_tool.py text   --pid PID --role ROLE --prefix TEXT [--prune ROLE...] [--wait S]
    atspi_tool.py read   --pid PID --role ROLE [--name NAME] [--prune ROLE...] [--wait S]
    atspi_tool.py boxes  --pid PID --role ROLE... [--prune ROLE...] [--wait S]
"""
import argparse
import json
import re
import sys
import time

from atspi_objects import Atspi, action_names, check_boxes, find, find_app, find_named, labels, node, row_label

MAX_NODES = 5000


def cmd_tree(args):
    app = find_app(args.pid, args.wait)
    if app is None:
        return {"error": "application not found"}
    budget = [MAX_NODES]
    return {"windows": [node(app.get_child_at_index(i), budget) for i in range(app.get_child_count())]}


def cmd_press(args):
    deadline = time.monotonic() + args.wait
    app = find_app(args.pid, args.wait)
    if app is None:
        return {"error": "application not found"}
    while True:
        for i in range(app.get_child_count()):
            window = app.get_child_at_index(i)
            if window is None or window.get_name() != args.window:
                continue
            button = find(window, lambda a: a.get_role_name() == "push button" and
                          (a.get_name() or "").replace("&", "") == args.button)
            if button is not None and "Action" in button.get_interfaces():
                names = action_names(button)
                index = names.index("Press") if "Press" in names else 0
                return {"pressed": Atspi.Action.do_action(button, index)}
        if time.monotonic() >= deadline:
            return {"error": "button not found"}
        time.sleep(0.1)


def cmd_sample(args):
    app = find_app(args.pid, args.wait)
    if app is None:
        return {"error": "application not found"}
    pattern = re.compile(args.regex)
    samples = []
    end = time.time() + args.seconds
    while time.time() < end:
        before = time.time()
        label = find(app, lambda a: a.get_role_name() == "label" and pattern.fullmatch(a.get_name() or ""))
        after = time.time()
        samples.append([before, label.get_name() if label is not None else None, after])
        time.sleep(args.interval)
    return {"samples": samples}


def cmd_rows(args):
    """One reading of the event rows and all label names, bracketed by the wall-clock times it took. The objects
    are found first, then their names are read in one quick pass, so the reading spans as short a time as
    possible. With --showing, only check boxes on screen (not those of other tab pages)."""
    app = find_app(args.pid, args.wait)
    if app is None:
        return {"error": "application not found"}
    boxes = [(box, row_label(box)) for box in check_boxes(app)
             if not args.showing or box.get_state_set().contains(Atspi.StateType.SHOWING)]
    all_labels = labels(app)
    before = time.time()
    rows = []
    for box, label in boxes:
        rows.append([box.get_name() or "", box.get_state_set().contains(Atspi.StateType.CHECKED),
                     label.get_name() if label is not None else None])
    names = [label.get_name() or "" for label in all_labels]
    after = time.time()
    return {"before": before, "after": after, "rows": rows, "labels": names}


def cmd_sample_rows(args):
    """Samples the countdown labels of the named event rows and the labels matching the regexes (each found once,
    before sampling starts): [time before, [names...], time after] per reading."""
    app = find_app(args.pid, args.wait)
    if app is None:
        return {"error": "application not found"}
    targets = []
    boxes = {box.get_name(): box for box in check_boxes(app)}
    for event in args.event or []:
        label = row_label(boxes[event]) if event in boxes else None
        if label is None:
            return {"error": f"no event row {event!r}"}
        targets.append(label)
    for regex in args.regex or []:
        pattern = re.compile(regex)
        hits = [a for a in labels(app) if pattern.fullmatch(a.get_name() or "")]
        if not hits:
            return {"error": f"no label matching {regex!r}"}
        targets.append(hits[0])
    samples = []
    end = time.time() + args.seconds
    while time.time() < end:
        before = time.time()
        names = [t.get_name() for t in targets]
        after = time.time()
        samples.append([before, names, after])
        time.sleep(args.interval)
    return {"samples": samples}


def cmd_extents(args):
    """Screen position and size of the named object: x, y, width, height."""
    app = find_app(args.pid, args.wait)
    if app is None:
        return {"error": "application not found"}
    hit = find_named(app, args.role, args.name, args.wait)
    if hit is None:
        return {"error": f"no {args.role} named {args.name!r}"}
    box = Atspi.Component.get_extents(hit, Atspi.CoordType.SCREEN)
    return {"extents": [box.x, box.y, box.width, box.height],
            "states": sorted(Atspi.StateType(s).value_nick for s in hit.get_state_set().get_states())}


def cmd_act(args):
    """Runs an action of the named object (the first one when none is named)."""
    app = find_app(args.pid, args.wait)
    if app is None:
        return {"error": "application not found"}
    hit = find_named(app, args.role, args.name, args.wait)
    if hit is None or "Action" not in hit.get_interfaces():
        return {"error": f"no {args.role} named {args.name!r} with actions"}
    names = action_names(hit)
    if args.action is not None and args.action not in names:
        return {"error": f"no action {args.action!r} among {names}"}
    index = names.index(args.action) if args.action is not None else 0
    return {"done": Atspi.Action.do_action(hit, index), "actions": names}


def cmd_text(args):
    """The first object of the role whose text starts with the prefix, as `tree` gives a node (without its
    children). Objects of the --prune roles are not looked into: a list of thousands of items (a combo box's)
    takes seconds to walk."""
    def wanted(acc):
        if acc.get_role_name() != args.role or "Text" not in acc.get_interfaces():
            return False
        length = Atspi.Text.get_character_count(acc)
        return Atspi.Text.get_text(acc, 0, min(length, len(args.prefix))) == args.prefix
    hit = find_pruned(args, wanted)
    if isinstance(hit, dict):
        return hit
    if hit is None:
        return {"error": f"no {args.role} starting with {args.prefix!r}"}
    found = node(hit, [1])
    found.pop("children", None)
    return {"node": found}


def find_pruned(args, wanted):
    """The first object of the application for which wanted() holds, not looking into objects of the --prune roles
    unless they are the one sought; tried again until --wait has passed. None when there is none by then, or a
    dict with the error when the application is not found."""
    deadline = time.monotonic() + args.wait
    app = find_app(args.pid, args.wait)
    if app is None:
        return {"error": "application not found"}
    prune = set(args.prune or [])

    def walk(acc):
        if wanted(acc):
            return acc
        if acc.get_role_name() in prune:
            return None
        for i in range(acc.get_child_count()):
            child = acc.get_child_at_index(i)
            if child is not None:
                hit = walk(child)
                if hit is not None:
                    return hit
        return None
    while True:
        hit = walk(app)
        if hit is not None or time.monotonic() >= deadline:
            return hit
        time.sleep(0.1)


def cmd_read(args):
    """One object found by role and name (without --name: the first of the role), without looking into objects of
    the --prune roles unless they are the one sought (a combo box's list of thousands of items takes seconds to
    walk): its screen extents, states, current value (Value interface), text (its own Text interface, else that of
    a text child, as an editable combo box has) and, for a combo box, the number of items in its list."""
    def text_of(acc):
        length = Atspi.Text.get_character_count(acc)
        return Atspi.Text.get_text(acc, 0, length)
    hit = find_pruned(args, lambda acc: acc.get_role_name() == args.role and
                      (args.name is None or (acc.get_name() or "") == args.name))
    if isinstance(hit, dict):
        return hit
    if hit is None:
        return {"error": f"no {args.role}" + (f" named {args.name!r}" if args.name is not None else "")}
    box = Atspi.Component.get_extents(hit, Atspi.CoordType.SCREEN)
    out = {"name": hit.get_name() or "", "extents": [box.x, box.y, box.width, box.height],
           "states": sorted(Atspi.StateType(s).value_nick for s in hit.get_state_set().get_states())}
    interfaces = hit.get_interfaces()
    if "Value" in interfaces:
        out["value"] = Atspi.Value.get_current_value(hit)
    if "Text" in interfaces:
        out["text"] = text_of(hit)
    for i in range(hit.get_child_count()):
        child = hit.get_child_at_index(i)
        if child is None:
            continue
        if "text" not in out and "Text" in child.get_interfaces():
            out["text"] = text_of(child)
        if child.get_role_name() == "list":
            out["items"] = child.get_child_count()
    return out


def cmd_boxes(args):
    """Where the objects of the --role roles lie (window coordinates, which Qt on X11 gives as screen coordinates),
    and the part of each that is on screen: its box cut by every ancestor's, the window's included (a scroll pane
    cuts what is scrolled away), empty when it is not showing. One entry per object: {"role", "name", "box": [x, y, w, h], "shown": [x, y, w, h] or None}; also
    "window": the window's own box. Objects of the --prune roles are not looked into."""
    app = find_app(args.pid, args.wait)
    if app is None:
        return {"error": "application not found"}
    roles = set(args.role)
    prune = set(args.prune or [])
    out = []
    budget = [MAX_NODES]

    def extents(acc):
        box = Atspi.Component.get_extents(acc, Atspi.CoordType.WINDOW)
        return [box.x, box.y, box.width, box.height]

    def cut(a, b):
        if a is None or b is None:
            return None
        x1, y1 = max(a[0], b[0]), max(a[1], b[1])
        x2, y2 = min(a[0] + a[2], b[0] + b[2]), min(a[1] + a[3], b[1] + b[3])
        return [x1, y1, x2 - x1, y2 - y1] if x2 > x1 and y2 > y1 else None

    def walk(acc, clip):
        budget[0] -= 1
        if budget[0] < 0:
            return
        box = extents(acc)
        showing = acc.get_state_set().contains(Atspi.StateType.SHOWING)
        shown = cut(box, clip) if showing else None
        role = acc.get_role_name()
        if role in roles:
            out.append({"role": role, "name": acc.get_name() or "", "box": box, "shown": shown})
        if role in prune:
            return
        for i in range(acc.get_child_count()):
            child = acc.get_child_at_index(i)
            if child is not None:
                walk(child, shown)

    windows = []
    for i in range(app.get_child_count()):
        window = app.get_child_at_index(i)
        if window is None or not window.get_state_set().contains(Atspi.StateType.SHOWING):
            continue
        box = extents(window)
        windows.append(box)
        walk(window, box)
    if not windows:
        return {"error": "no window on screen"}
    return {"window": windows[0], "objects": out}


def main(argv):
    p = argparse.ArgumentParser()
    sub = p.add_subparsers(dest="cmd", required=True)
    t = sub.add_parser("tree")
    t.add_argument("--pid", type=int, required=True)
    t.add_argument("--wait", type=float, default=10)
    b = sub.add_parser("press")
    b.add_argument("--pid", type=int, required=True)
    b.add_argument("--window", required=True)
    b.add_argument("--button", required=True)
    b.add_argument("--wait", type=float, default=10)
    s = sub.add_parser("sample")
    s.add_argument("--pid", type=int, required=True)
    s.add_argument("--regex", required=True)
    s.add_argument("--seconds", type=float, required=True)
    s.add_argument("--interval", type=float, default=0.1)
    s.add_argument("--wait", type=float, default=10)
    r = sub.add_parser("rows")
    r.add_argument("--pid", type=int, required=True)
    r.add_argument("--wait", type=float, default=10)
    r.add_argument("--showing", action="store_true")
    m = sub.add_parser("sample-rows")
    m.add_argument("--pid", type=int, required=True)
    m.add_argument("--event", action="append")
    m.add_argument("--regex", action="append")
    m.add_argument("--seconds", type=float, required=True)
    m.add_argument("--interval", type=float, default=0.1)
    m.add_argument("--wait", type=float, default=10)
    for name in ("extents", "act"):
        x = sub.add_parser(name)
        x.add_argument("--pid", type=int, required=True)
        x.add_argument("--role", required=True)
        x.add_argument("--name", required=True)
        x.add_argument("--wait", type=float, default=10)
        if name == "act":
            x.add_argument("--action")
    x = sub.add_parser("read")
    x.add_argument("--pid", type=int, required=True)
    x.add_argument("--role", required=True)
    x.add_argument("--name")
    x.add_argument("--prune", action="append")
    x.add_argument("--wait", type=float, default=10)
    x = sub.add_parser("boxes")
    x.add_argument("--pid", type=int, required=True)
    x.add_argument("--role", action="append", required=True)
    x.add_argument("--prune", action="append")
    x.add_argument("--wait", type=float, default=10)
    x = sub.add_parser("text")
    x.add_argument("--pid", type=int, required=True)
    x.add_argument("--role", required=True)
    x.add_argument("--prefix", required=True)
    x.add_argument("--prune", action="append")
    x.add_argument("--wait", type=float, default=10)
    args = p.parse_args(argv)
    result = {"tree": cmd_tree, "press": cmd_press, "sample": cmd_sample, "rows": cmd_rows,
              "sample-rows": cmd_sample_rows, "extents": cmd_extents, "act": cmd_act,
              "text": cmd_text, "read": cmd_read, "boxes": cmd_boxes}[args.cmd](args)
    json.dump(result, sys.stdout)
    return 1 if "error" in result else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
