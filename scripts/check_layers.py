#!/usr/bin/env python3
"""Checks that the program's areas include one another only downward.

Every `#include "engine/..."`, `#include "game/..."` and `#include "tools/..."` line in the
program's sources (engine/, game/, tools/) is an arrow from the including file's area to the
included file's area. The areas stand in layers, bottom first (LAYERS below, the same order as the
README's Layout section); areas on one line may include each other. The check fails on

  - an arrow into an area of a higher layer (an upward arrow),
  - an include of an area that has no place in the order (place a new area before including it),
  - an include of a file that does not exist,
  - a circle of files that spans more than one area (files that include each other round a loop).

Usage: scripts/check_layers.py [project root]   (exit status 0 when clean, 1 otherwise)
"""
import os
import re
import sys

# Bottom first. One entry per layer; the areas of a layer may include each other.
LAYERS = [
    ["engine/base", "engine/platform"],
    ["engine/core"],
    ["engine/storage"],
    ["engine/input", "engine/net", "engine/audio"],
    ["engine/gpu"],
    ["engine/sequence", "engine/physics", "engine/particles", "engine/skeleton"],
    ["engine/world"],
    ["engine/render"],
    ["engine/library"],
    ["engine/services"],
    ["engine/debug"],
    ["engine/app"],
    ["game"],
    ["tools"],
]

SOURCE_ROOTS = ["engine", "game", "tools"]
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"((?:engine|game|tools)/[^"]+)"')


def layer_index():
    index = {}
    for level, areas in enumerate(LAYERS):
        for area in areas:
            index[area] = level
    return index


def area_of(path, index):
    """The area a project-relative path belongs to: the longest listed prefix, or its first two
    parts for an engine path that no layer names (so that it is reported)."""
    best = None
    for area in index:
        if path == area or path.startswith(area + "/"):
            if best is None or len(area) > len(best):
                best = area
    if best is not None:
        return best
    parts = path.split("/")
    return "/".join(parts[:2]) if parts[0] == "engine" and len(parts) > 2 else parts[0]


def source_files(root):
    for top in SOURCE_ROOTS:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, top)):
            dirnames.sort()
            for name in sorted(filenames):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/")


def module_of(path):
    """A header and its source file are one module: the node of the circle check."""
    return os.path.splitext(path)[0]


def read_includes(root, path):
    found = []
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m:
                found.append((number, m.group(1)))
    return found


def strongly_connected(graph):
    """Tarjan's algorithm without recursion; yields each component of more than one file."""
    counter = 0
    order, low, on_stack, stack = {}, {}, set(), []
    for start in sorted(graph):
        if start in order:
            continue
        work = [(start, iter(sorted(graph[start])))]
        order[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in graph:
                    continue
                if child not in order:
                    order[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph[child]))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], order[child])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == order[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    yield sorted(component)


def shortest_loop(graph, members):
    """One loop through the component, for the report: from its first file back to itself."""
    inside = set(members)
    start = members[0]
    previous = {start: None}
    queue = [start]
    while queue:
        node = queue.pop(0)
        for child in sorted(graph[node]):
            if child == start:
                path = [node]
                while previous[path[-1]] is not None:
                    path.append(previous[path[-1]])
                return list(reversed(path)) + [start]
            if child in inside and child not in previous:
                previous[child] = node
                queue.append(child)
    return members


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), ".."))
    index = layer_index()
    graph = {}
    upward, unplaced, missing = [], [], []
    unplaced_sources = set()
    for path in source_files(root):
        graph.setdefault(module_of(path), set())
        source_area = area_of(path, index)
        if source_area not in index and source_area not in unplaced_sources:
            unplaced_sources.add(source_area)
            unplaced.append(f"{path}: area {source_area} has no place in the order")
        for number, target in read_includes(root, path):
            if not os.path.isfile(os.path.join(root, target)):
                missing.append(f"{path}:{number}: includes {target}, which does not exist")
                continue
            if module_of(target) != module_of(path):
                graph[module_of(path)].add(module_of(target))
            target_area = area_of(target, index)
            if source_area not in index:
                continue
            if target_area not in index:
                unplaced.append(f"{path}:{number}: includes {target}: area {target_area} has no "
                                "place in the order")
            elif index[target_area] > index[source_area]:
                upward.append(f"{path}:{number}: {source_area} -> {target_area} ({target})")

    circles = []
    for component in strongly_connected(graph):
        areas = sorted({area_of(p, index) for p in component})
        if len(areas) > 1:
            loop = shortest_loop(graph, component)
            circles.append(f"{len(component)} modules of {', '.join(areas)} include each other, "
                           f"for example {' -> '.join(loop)}")

    for title, lines in (("upward include", upward), ("unplaced area", unplaced),
                         ("missing file", missing), ("circle across areas", circles)):
        for line in lines:
            print(f"{title}: {line}")
    total = len(upward) + len(unplaced) + len(missing) + len(circles)
    print(f"layers: {len(upward)} upward arrows, {len(circles)} circles across areas, "
          f"{len(unplaced)} unplaced, {len(missing)} missing")
    return 1 if total else 0


if __name__ == "__main__":
    sys.exit(main())
