#!/usr/bin/env python3
"""Checks that the folders of the desktop back end depend one way.

A folder of desktop/src depends on another when one of its files (headers, sources and
tests, in any of its subfolders) includes a file of the other as "desktop/src/<other>/...".
The files beside main.cpp are the composition root: a folder that includes one of them
depends on the root, which depends on every folder it includes. The check fails, naming
each cycle, when a folder reaches itself through these dependencies.

Usage: check_folder_layers.py [DESKTOP_SRC]   (default: desktop/src beside this script)
"""
import re
import sys
from pathlib import Path

ROOT = "(root)"
INCLUDE = re.compile(r'^\s*#\s*include\s+"desktop/src/([^"]+)"', re.MULTILINE)


def folder_of(relative):
    parts = Path(relative).parts
    return parts[0] if len(parts) > 1 else ROOT


def folder_graph(src):
    graph = {}
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".cpp", ".hpp") or not path.is_file():
            continue
        owner = folder_of(path.relative_to(src))
        edges = graph.setdefault(owner, {})
        for included in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
            target = folder_of(included)
            if target != owner:
                edges.setdefault(target, f"{path.relative_to(src)} includes desktop/src/{included}")
    return graph


def cycle_from(graph, start):
    """The shortest path start -> ... -> start, or None."""
    paths = {start: [start]}
    queue = [start]
    while queue:
        here = queue.pop(0)
        for there in sorted(graph.get(here, {})):
            if there == start:
                return paths[here] + [start]
            if there not in paths:
                paths[there] = paths[here] + [there]
                queue.append(there)
    return None


def main(argv):
    src = Path(argv[1]) if len(argv) > 1 else Path(__file__).resolve().parent.parent / "desktop" / "src"
    graph = folder_graph(src)
    if not graph:
        print(f"no sources under {src}", file=sys.stderr)
        return 2
    cycles = {}
    for folder in sorted(graph):
        cycle = cycle_from(graph, folder)
        if cycle:
            cycles.setdefault(frozenset(cycle), cycle)
    for cycle in cycles.values():
        print("folders include each other: " + " -> ".join(cycle))
        for here, there in zip(cycle, cycle[1:]):
            print(f"  {graph[here][there]}")
    if cycles:
        return 1
    print(f"{len(graph)} folders of {src} depend one way")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
