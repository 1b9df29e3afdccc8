#!/usr/bin/env python3
"""Checks that the folders of the desktop back end, or of its page, depend one way.

A folder of desktop/src depends on another when one of its files (headers, sources and
tests, in any of its subfolders) includes a file of the other as "desktop/src/<other>/...".
A folder of the page (desktop/ui/src) depends on another when one of its TypeScript files
imports or re-exports a module of the other by a relative path; type-only imports count,
since a type shared both ways ties the two folders together as much as a function does.
The files beside the entry point (main.cpp, main.tsx) are the composition root: a folder
that uses one of them depends on the root, which depends on every folder it uses. The
check fails when a folder reaches itself through these dependencies: it names every pair
of folders that use each other, then each longer cycle, each step with a file that makes it.

Usage: check_folder_layers.py [--page] [SRC]
  (default: desktop/src beside this script, or desktop/ui/src with --page)
"""
import posixpath
import re
import sys
from pathlib import Path

ROOT = "(root)"
INCLUDE = re.compile(r'^\s*#\s*include\s+"desktop/src/([^"]+)"', re.MULTILINE)
# `import ... from "x"`, `import type ... from "x"`, `export ... from "x"` (over several
# lines too), a bare `import "x"`, and `import("x")`.
IMPORT = re.compile(
    r'^\s*(?:import|export)\b[^;"\']*?\bfrom\s*["\']([^"\']+)["\']'
    r'|^\s*import\s*["\']([^"\']+)["\']'
    r'|\bimport\(\s*["\']([^"\']+)["\']\s*\)',
    re.MULTILINE,
)
PAGE_SUFFIXES = (".ts", ".tsx")


def folder_of(relative):
    parts = Path(relative).parts
    return parts[0] if len(parts) > 1 else ROOT


def include_graph(src):
    """Folder -> folder it includes -> the first include that says so."""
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


def imported_modules(text):
    return [next(group for group in match if group) for match in IMPORT.findall(text)]


def import_graph(src):
    """Folder -> folder it imports from -> the first import that says so. Packages
    (names that do not start with a dot) and paths that leave the tree do not count."""
    graph = {}
    for path in sorted(src.rglob("*")):
        if path.suffix not in PAGE_SUFFIXES or not path.is_file():
            continue
        relative = path.relative_to(src).as_posix()
        owner = folder_of(relative)
        edges = graph.setdefault(owner, {})
        for module in imported_modules(path.read_text(encoding="utf-8", errors="replace")):
            if not module.startswith("."):
                continue
            target_path = posixpath.normpath(posixpath.join(posixpath.dirname(relative), module))
            if target_path.startswith(".."):
                continue
            if (src / target_path).is_dir():  # a folder's index module
                target_path += "/index"
            target = folder_of(target_path)
            if target != owner:
                edges.setdefault(target, f'{relative} imports "{module}"')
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


def mutual_pairs(graph):
    return [
        [here, there, here]
        for here in sorted(graph)
        for there in sorted(graph[here])
        if here < there and here in graph.get(there, {})
    ]


def cycles(graph):
    """Every pair of folders that use each other, then the shortest cycle through each
    folder that is in no such pair."""
    found = {frozenset(pair): pair for pair in mutual_pairs(graph)}
    paired = {folder for pair in found.values() for folder in pair}
    for folder in sorted(graph):
        if folder in paired:
            continue
        cycle = cycle_from(graph, folder)
        if cycle:
            found.setdefault(frozenset(cycle), cycle)
    return list(found.values())


def main(argv):
    page = "--page" in argv[1:]
    args = [arg for arg in argv[1:] if arg != "--page"]
    here = Path(__file__).resolve().parent.parent
    default = here / "desktop" / "ui" / "src" if page else here / "desktop" / "src"
    src = Path(args[0]) if args else default
    graph = import_graph(src) if page else include_graph(src)
    if not graph:
        print(f"no sources under {src}", file=sys.stderr)
        return 2
    verb = "import" if page else "include"
    found = cycles(graph)
    for cycle in found:
        joint = f"{cycle[0]} <-> {cycle[1]}" if len(cycle) == 3 else " -> ".join(cycle)
        print(f"folders {verb} each other: {joint}")
        for step_from, step_to in zip(cycle, cycle[1:]):
            print(f"  {graph[step_from][step_to]}")
    if found:
        return 1
    print(f"{len(graph)} folders of {src} depend one way")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
