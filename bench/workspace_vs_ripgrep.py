#!/usr/bin/env python3
"""Listing and search of a large project, side by side with single-threaded ripgrep.

Builds (once) a tree of more than 20,000 files and 200 MB with .gitignore files, then times
list_project_files against `rg --files --no-require-git -j1` and search_project (a query
with few hits) against `rg -F --no-require-git -j1`, and reports both processes' peak
memory. Two projects are measured: the whole tree, where the listing stops at its limit
of 10,000 files and search reads only those, and its part1/ folder of fewer than 10,000
files, where both sides do the same work.

    bench/workspace_vs_ripgrep.py [--tree DIR] [--runs N]
"""
import argparse
import json
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NEEDLE = "ORVANE_BENCH_NEEDLE_7f3a"
STAMP = ".orvane-bench-tree-v1"

WORDS = ("static const int value return struct impl fn let mut self match case break "
         "while for if else auto void char size_t template typename namespace class public "
         "private def import from pass yield async await lambda map filter reduce vector "
         "string result error option some none unwrap expect println format").split()


def make_tree(root):
    if os.path.exists(os.path.join(root, STAMP)):
        return
    print(f"building the tree in {root} ...", file=sys.stderr)
    rng = random.Random(20261217)
    # A pool of source-like lines; files are slices of it, so writing is the only cost.
    lines = []
    for _ in range(60000):
        indent = "    " * rng.randint(0, 3)
        lines.append(indent + " ".join(rng.choice(WORDS) for _ in range(rng.randint(3, 12))) + ";\n")
    pool = "".join(lines)
    total_files = total_bytes = 0

    def write(path, text):
        nonlocal total_files, total_bytes
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
        total_files += 1
        total_bytes += len(text)

    def body(size):
        start = rng.randrange(0, len(pool) - size - 1)
        start = pool.rfind("\n", 0, start) + 1
        return pool[start:start + size]

    needles = 0
    for part, count in (("part1", 9000), ("part2", 12000)):
        for i in range(count):
            folder = os.path.join(root, part, f"mod{i % 60}", f"pkg{(i // 60) % 12}")
            size = min(int(rng.lognormvariate(8.7, 0.9)), 120000)
            text = body(max(size, 200))
            if i % 700 == 3:
                text += f"// {NEEDLE} marks this file\n"
                needles += 1
            ext = rng.choice([".c", ".py", ".rs", ".ts", ".go", ".h"])
            write(os.path.join(folder, f"file{i}{ext}"), text)
            if i % 50 == 0:
                write(os.path.join(folder, f"file{i}.o"), body(4000))   # ignored
            if i % 400 == 0:
                write(os.path.join(folder, f"big{i}.txt"), body(400000))  # over 256 KiB
        for i in range(600):
            write(os.path.join(root, part, "build", f"out{i}.txt"), body(8000))   # ignored
            write(os.path.join(root, part, "generated", f"g{i}.c"), body(8000))  # ignored
    with open(os.path.join(root, ".gitignore"), "w") as f:
        f.write("build/\n*.o\n*.log\n")
    for part in ("part1", "part2"):
        with open(os.path.join(root, part, ".gitignore"), "w") as f:
            f.write("/generated/\n*.tmp\n!keep.tmp\n")
    with open(os.path.join(root, STAMP), "w") as f:
        f.write(f"{total_files} files, {total_bytes} bytes, {needles} needles\n")
    print(f"{total_files} files, {total_bytes / 1e6:.0f} MB", file=sys.stderr)


def run_once(argv, cwd=None, env=None):
    """Wall seconds, peak resident memory in MiB and standard output of one run."""
    with tempfile.NamedTemporaryFile("r") as peak:
        start = time.perf_counter()
        # GNU time reports the peak of the program alone; output goes to a pipe, not
        # /dev/null, so that no program takes a shortcut.
        done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak.name] + argv, cwd=cwd,
                              env=env, stdout=subprocess.PIPE, check=True)
        elapsed = time.perf_counter() - start
        return elapsed, int(peak.read().split()[-1]) / 1024, done.stdout


def ripgrep(argv, cwd, runs):
    run_once(argv, cwd)  # warm-up
    results = [run_once(argv, cwd) for _ in range(runs)]
    return (statistics.median(r[0] for r in results) * 1000,
            max(r[1] for r in results), results[0][2])


def ours(bench, name, project, runs):
    env = dict(os.environ, ORVANE_BENCH_TREE=project, ORVANE_BENCH_QUERY=NEEDLE)
    argv = [bench, f"--benchmark_filter=^{name}/", "--benchmark_format=json",
            f"--benchmark_repetitions={runs}", "--benchmark_report_aggregates_only=true"]
    _, peak, out = run_once(argv, env=env)
    report = json.loads(out)
    median = next(b for b in report["benchmarks"] if b.get("aggregate_name") == "median")
    count = median.get("files", median.get("hits", 0))
    return median["real_time"], peak, int(count)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tree", default=os.path.join(os.environ.get("TMPDIR", "/tmp"), "orvane-bench-tree"))
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()

    subprocess.run(["cmake", "--preset", "release"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", "release", "--target", "workspace_bench"],
                   cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    bench = os.path.join(ROOT, "build", "release", "bench", "workspace_bench")
    make_tree(args.tree)
    with open(os.path.join(args.tree, STAMP)) as f:
        print(f"tree {args.tree}: {f.read().strip()}")

    print(f"{'operation':<8} {'project':<7} {'ours ms':>9} {'rg ms':>9} {'ratio':>6} "
          f"{'ours MiB':>9} {'rg MiB':>7}  counts (ours / rg)")
    for label, project in (("whole", args.tree), ("part1", os.path.join(args.tree, "part1"))):
        t, peak, count = ours(bench, "BM_ListProjectFiles", project, args.runs)
        rt, rpeak, out = ripgrep(["rg", "--files", "--no-require-git", "-j1"], project, args.runs)
        lines = out.count(b"\n")
        print(f"{'list':<8} {label:<7} {t:9.1f} {rt:9.1f} {t / rt:6.2f} {peak:9.1f} {rpeak:7.1f}"
              f"  {count} / {lines} files")
        t, peak, count = ours(bench, "BM_SearchProject", project, args.runs)
        rt, rpeak, out = ripgrep(["rg", "-F", "--no-require-git", "-j1", NEEDLE], project, args.runs)
        lines = out.count(b"\n")
        print(f"{'search':<8} {label:<7} {t:9.1f} {rt:9.1f} {t / rt:6.2f} {peak:9.1f} {rpeak:7.1f}"
              f"  {count} / {lines} hits")


if __name__ == "__main__":
    main()
