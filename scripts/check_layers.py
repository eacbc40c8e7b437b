#!/usr/bin/env python3
"""Checks that the program's areas include one another only downward.

Every `#include "engine/..."`, `#include "game/..."` and `#include "tools/..."` line in the
program's sources (engine/, game/, tools/) is an arrow from the including file's area to the
included file's area. The areas stand in layers, bottom first, in the order docs/layout.md writes
("The areas' order": each numbered line starts with the areas of one layer in backquotes, then a
colon); areas of one layer may include each other. The check fails on

  - an arrow into an area of a higher layer (an upward arrow),
  - an include of an area that has no place in the order (place a new area before including it),
  - an include of a file that does not exist,
  - a circle of files that spans more than one area (files that include each other round a loop),

and on an order it cannot read (no numbered lines under the heading, numbers out of sequence, an
area named twice).

Usage: scripts/check_layers.py [--order FILE] [project root]   (exit status 0 when clean, 1 otherwise;
the order is read from FILE, by default docs/layout.md of the project this script belongs to)
"""
import os
import re
import sys

ORDER_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "docs", "layout.md")
ORDER_HEADING = "## The areas' order"
ORDER_LINE = re.compile(r"^(\d+)\.\s+((?:`[^`]+`,?\s*)+):")


class OrderError(Exception):
    pass


def read_order(path):
    """The layers, bottom first, from the numbered lines under the order's heading of `path`."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    start = text.find(ORDER_HEADING + "\n")
    if start < 0:
        raise OrderError(f"{path}: no heading \"{ORDER_HEADING}\"")
    section = text[start + len(ORDER_HEADING) + 1:]
    following = re.search(r"^#{1,2} ", section, re.MULTILINE)
    if following:
        section = section[:following.start()]
    layers, seen = [], set()
    for line in section.splitlines():
        m = ORDER_LINE.match(line)
        if not m:
            continue
        if int(m.group(1)) != len(layers) + 1:
            raise OrderError(f"{path}: layer {m.group(1)} stands where layer {len(layers) + 1} belongs")
        areas = re.findall(r"`([^`]+)`", m.group(2))
        for area in areas:
            if area in seen:
                raise OrderError(f"{path}: area {area} is named twice")
            seen.add(area)
        layers.append(areas)
    if not layers:
        raise OrderError(f"{path}: no numbered layers under \"{ORDER_HEADING}\"")
    return layers


SOURCE_ROOTS = ["engine", "game", "tools"]
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"((?:engine|game|tools)/[^"]+)"')


def layer_index(layers):
    index = {}
    for level, areas in enumerate(layers):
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
    args = sys.argv[1:]
    order_file = ORDER_FILE
    if len(args) >= 2 and args[0] == "--order":
        order_file, args = args[1], args[2:]
    root = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), ".."))
    try:
        index = layer_index(read_order(order_file))
    except (OSError, OrderError) as error:
        print(f"order: {error}")
        return 1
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
