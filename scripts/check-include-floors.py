#!/usr/bin/env python3
"""Checks that the library's folders include one another only downwards.

Each folder is a floor; FLOORS names the floors each one may include (its
own is always allowed, and everything reaches the public headers under
include/). The script reads every `#include "..."` line of the library and
the tool, draws the folder graph, and fails on an edge the table does not
allow or on a cycle, printing the files that make it. Tests, benchmarks and
fuzz targets stand outside the floors and are not read.

Usage: check-include-floors.py [SOURCE_DIR]   (prints the graph with -v)
"""
import pathlib
import re
import sys

# floor: the floors below it that it may include
FLOORS = {
    "platform": set(),
    "core": {"platform"},
    "dxfinput": {"core", "platform"},
    "drawing": {"dxfinput", "core", "platform"},
    "dib": {"core", "platform"},
    "colour": {"dib", "core", "platform"},
    "render": {"drawing", "dxfinput", "colour", "dib", "core", "platform"},
    "interface": {"render", "drawing", "dxfinput", "colour", "dib", "core", "platform"},
    "cli": set(),
    # The gdk-pixbuf loader module: a host inside the library's own build,
    # which parses and draws through the floors below the exports.
    "gdkpixbuf": {"render", "drawing", "dxfinput", "colour", "dib", "core", "platform"},
}
# Host-side helpers that a program above the library may include.
HOST_HEADERS = {"colour/fixed_lookup_resources.h", "colour/fixed_lookup_builder.h",
                "colour/colour_tables.h"}
SOURCES = (".cpp", ".h")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folder_of(target, including):
    """The floor an include names: its first path part, or the including
    file's own folder for a bare name."""
    parts = target.split("/")
    if len(parts) == 1:
        return including
    if parts[0] in ("qzdxf", "qzdxf.h") or target.startswith("qzdxf/"):
        return "include"
    return parts[0]


def edges(root):
    found = {}
    for floor in FLOORS:
        for path in sorted((root / floor).rglob("*")):
            if path.suffix not in SOURCES:
                continue
            for target in INCLUDE.findall(path.read_text(errors="replace")):
                to = folder_of(target, floor)
                if target == "qzdxf.h" or to == "include" or to == floor:
                    continue
                if floor == "cli" and target in HOST_HEADERS:
                    continue
                found.setdefault((floor, to), []).append(f"{path.relative_to(root)} -> {target}")
    return found


def cycle(graph):
    """A cycle of the folder graph as a list of floors, or None."""
    state = {}

    def visit(node, trail):
        state[node] = "open"
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == "open":
                return trail[trail.index(nxt):] + [nxt] if nxt in trail else [node, nxt]
            if nxt not in state:
                found = visit(nxt, trail + [nxt])
                if found:
                    return found
        state[node] = "done"
        return None

    for node in sorted(graph):
        if node not in state:
            found = visit(node, [node])
            if found:
                return found
    return None


def main(argv):
    verbose = "-v" in argv
    args = [a for a in argv[1:] if a != "-v"]
    root = pathlib.Path(args[0] if args else pathlib.Path(__file__).resolve().parent.parent)
    found = edges(root)
    graph = {}
    for (a, b) in found:
        graph.setdefault(a, set()).add(b)
    failed = False
    for (a, b), where in sorted(found.items()):
        if b not in FLOORS:
            continue  # a folder outside the floors (e.g. a system-like path)
        if b not in FLOORS[a]:
            failed = True
            print(f"upward or sideways include: {a} -> {b}")
            for w in where:
                print(f"  {w}")
    loop = cycle(graph)
    if loop:
        failed = True
        print("cycle: " + " -> ".join(loop))
    if verbose or failed:
        for a in sorted(graph):
            print(f"{a} -> {', '.join(sorted(graph[a]))}")
    if not failed:
        print(f"include floors: {sum(len(v) for v in found.values())} includes across "
              f"{len(found)} folder edges, none upward, no cycle")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
