#!/usr/bin/env python3
"""Checks the quoted #include lines of the source tree for three faults and prints each one it finds:

- a source file that lies outside its layer's own folder: each layer's folder (src/core/) is its include root and
  must hold nothing but that layer's folder (src/core/core/), or an include that points upwards could build;
- an include that points up a layer (core -> platform -> gui -> app, arrows down only);
- an include cycle: a module (name.h with name.cpp) that includes, directly or through others, a header whose
  module includes it back.

Usage: check-includes.py [SOURCE_FOLDER]   (default: src beside this script's folder)
Exit status 0 when there are none, 1 otherwise."""

import os
import re
import sys

LAYERS = ["core", "platform", "gui", "app"]
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE = re.compile(r"\.(h|cpp|h\.in)$")


def module_of(path):
    """The module of a file, relative to its layer's include root: "core/config_manager" for its .h and .cpp."""
    folder, name = os.path.split(path)
    return os.path.join(folder, name.split(".")[0])


def misplaced(source):
    """The source files of the tree that lie outside their layer's own folder, relative to the source folder."""
    found = []
    for folder, _, names in os.walk(source):
        for name in sorted(names):
            path = os.path.relpath(os.path.join(folder, name), source)
            parts = path.split(os.sep)
            if SOURCE.search(name) and not (len(parts) > 2 and parts[0] in LAYERS and parts[1] == parts[0]):
                found.append(path)
    return found


def resolve(source, including, target):
    """The included file relative to its layer's include root, or None when it is not in the tree (Qt, the C
    library). As the compiler does, the name is looked up beside the including file first, then in the roots."""
    beside = os.path.join(source, including.split(os.sep)[0], os.path.dirname(including))
    for folder in [beside] + [os.path.join(source, layer) for layer in LAYERS]:
        candidate = os.path.normpath(os.path.join(folder, target))
        if os.path.isfile(candidate) or os.path.isfile(candidate + ".in"):
            parts = os.path.relpath(candidate, source).split(os.sep)
            return os.path.join(*parts[1:]) if len(parts) > 1 and parts[0] in LAYERS else None
    return None


def read_edges(source):
    """Module -> {included module: [files that include it]}, over the layers' own folders."""
    edges = {}
    for layer in LAYERS:
        root = os.path.join(source, layer)
        for folder, _, names in os.walk(os.path.join(root, layer)):
            for name in sorted(names):
                if SOURCE.search(name):
                    read_includes(source, os.path.relpath(os.path.join(folder, name), root), edges)
    return edges


def read_includes(source, path, edges):
    """Adds the includes of one file, named relative to its layer's include root, to the edges."""
    module = module_of(path)
    edges.setdefault(module, {})
    with open(os.path.join(source, path.split(os.sep)[0], path), encoding="utf-8") as text:
        for line in text:
            found = INCLUDE.match(line)
            target = found and resolve(source, path, found.group(1))
            if target and module_of(target) != module:
                edges[module].setdefault(module_of(target), []).append(os.path.basename(path))


def cycles(edges):
    """The strongly connected groups of more than one module (Tarjan's algorithm, without recursion)."""
    index, low, on_stack, stack, groups = {}, {}, set(), [], []
    for start in sorted(edges):
        if start in index:
            continue
        work = [(start, iter(sorted(edges.get(start, {}))))]
        index[start] = low[start] = len(index)
        stack.append(start)
        on_stack.add(start)
        while work:
            node, successors = work[-1]
            advanced = False
            for successor in successors:
                if successor not in index:
                    index[successor] = low[successor] = len(index)
                    stack.append(successor)
                    on_stack.add(successor)
                    work.append((successor, iter(sorted(edges.get(successor, {})))))
                    advanced = True
                    break
                if successor in on_stack:
                    low[node] = min(low[node], index[successor])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == node:
                        break
                if len(group) > 1:
                    groups.append(sorted(group))
    return groups


def layer_of(module):
    top = module.split(os.sep)[0]
    return LAYERS.index(top) if top in LAYERS else None


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    source = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, os.pardir, "src")
    faults = 0
    for path in misplaced(source):
        print(f"outside its layer's folder: {path}")
        faults += 1
    edges = read_edges(source)
    for module in sorted(edges):
        for target, files in sorted(edges[module].items()):
            below, above = layer_of(module), layer_of(target)
            if below is not None and above is not None and above > below:
                print(f"upwards: {module} -> {target} ({', '.join(files)})")
                faults += 1
    for group in cycles(edges):
        print("cycle: " + " ".join(group))
        members = set(group)
        for module in group:
            for target, files in sorted(edges[module].items()):
                if target in members:
                    print(f"  {module} -> {target} ({', '.join(files)})")
        faults += 1
    count = sum(len(targets) for targets in edges.values())
    print(f"{len(edges)} modules, {count} includes between them, {faults} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
