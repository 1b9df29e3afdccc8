#!/usr/bin/env python3
"""`orvane search` and `orvane files` over real Python sources, side by side with ripgrep at
its default threads (`rg -F`, `rg --files`). Goals: both at most 1.0x ripgrep, peak memory
under 50 MB.

The project is made once from the system's own Python sources (three copies of the
standard library and dist-packages, about 9,500 files and 110 MB) with their __pycache__
folders beside them, ignored by a .gitignore, in a Git repository so that ripgrep honours
it too. The commands run in turn, round after round, so each sees the same load; medians,
the 10th to 90th percentile spread and each program's peak memory are printed, then the
same pinned to 1, 2, 4 and all processors (taskset), then where a single-threaded search's
time goes (walk, read, match, and the secret guard's text checks).

    bench/search_vs_ripgrep.py [--tree DIR] [--runs N]
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
QUERY = "ORVANE_NO_SUCH_TEXT_41"
STAMP = ".orvane-python-tree-v1"
SOURCES = ["/usr/lib/python3/dist-packages"] + sorted(
    os.path.join("/usr/lib", d) for d in os.listdir("/usr/lib") if d.startswith("python3."))


def make_tree(root):
    if os.path.exists(os.path.join(root, STAMP)):
        return
    print(f"building the tree in {root} ...", file=sys.stderr)
    shutil.rmtree(root, ignore_errors=True)
    files = size = 0
    for copy in range(3):
        for source in SOURCES:
            for folder, _, names in os.walk(source):
                target = os.path.join(root, f"copy{copy}", os.path.basename(source), os.path.relpath(folder, source))
                for name in names:
                    if name.endswith((".py", ".pyc")):
                        os.makedirs(target, exist_ok=True)
                        shutil.copyfile(os.path.join(folder, name), os.path.join(target, name))
                        if name.endswith(".py"):
                            files += 1
                            size += os.path.getsize(os.path.join(target, name))
    with open(os.path.join(root, ".gitignore"), "w") as f:
        f.write("__pycache__/\n*.pyc\n")
    subprocess.run(["git", "init", "-q", root], check=True)
    with open(os.path.join(root, STAMP), "w") as f:
        f.write(f"{files} Python files, {size / 1e6:.0f} MB\n")


def run_once(argv, cwd):
    """Wall ms, CPU ms and peak resident MiB of one run. GNU time reports the program's own
    peak (a forked child's counter would include the Python parent's); output goes to a pipe,
    not /dev/null, so that no program takes a shortcut."""
    with tempfile.NamedTemporaryFile("r") as report:
        start = time.perf_counter()
        subprocess.run(["/usr/bin/time", "-f", "%M %U %S", "-o", report.name] + argv, cwd=cwd,
                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        wall = (time.perf_counter() - start) * 1000
        peak, user, system = report.read().split()[-3:]
    return wall, (float(user) + float(system)) * 1000, int(peak) / 1024


def compare(pairs, cwd, runs, pin=None):
    prefix = ["taskset", "-c", pin] if pin else []
    samples = {label: [] for pair in pairs for label, _ in pair}
    for _ in range(runs):
        for pair in pairs:
            for label, argv in pair:
                samples[label].append(run_once(prefix + argv, cwd))
    for (ours, _), (theirs, _) in pairs:
        rows = []
        for label in (ours, theirs):
            wall = sorted(s[0] for s in samples[label])
            rows.append((label, statistics.median(wall), wall[len(wall) // 10], wall[-1 - len(wall) // 10],
                         statistics.median(s[1] for s in samples[label]), max(s[2] for s in samples[label])))
        for label, median, low, high, cpu, peak in rows:
            print(f"  {label:<16}{median:9.1f} ms [{low:.1f}-{high:.1f}]  cpu {cpu:7.1f} ms  peak {peak:5.1f} MiB")
        print(f"  ratio {ours} / {theirs}: {rows[0][1] / rows[1][1]:.2f}x wall, {rows[0][4] / rows[1][4]:.2f}x cpu")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tree", default=os.path.join(os.environ.get("TMPDIR", "/tmp"), "orvane-python-tree"))
    parser.add_argument("--runs", type=int, default=11)
    args = parser.parse_args()
    orvane = os.path.join(ROOT, "build", "release", "cli", "orvane")
    bench = os.path.join(ROOT, "build", "release", "bench", "workspace_bench")
    make_tree(args.tree)
    with open(os.path.join(args.tree, STAMP)) as f:
        print(f"tree {args.tree}: {f.read().strip()}; load average {os.getloadavg()[0]:.1f}")

    pairs = [(("orvane search", [orvane, "search", QUERY]), ("rg -F", ["rg", "-F", QUERY])),
             (("orvane files", [orvane, "files"]), ("rg --files", ["rg", "--files"]))]
    print("all processors, ripgrep's default threads:")
    compare(pairs, args.tree, args.runs)
    cores = len(os.sched_getaffinity(0))
    for count in sorted({1, 2, 4, cores}):
        if count <= cores:
            print(f"pinned to {count} processor(s):")
            compare(pairs[:1], args.tree, max(3, args.runs // 2), pin=f"0-{count - 1}")

    env = dict(os.environ, ORVANE_BENCH_TREE=args.tree, ORVANE_BENCH_QUERY=QUERY)
    out = subprocess.run([bench, "--benchmark_filter=BM_SearchPhases", "--benchmark_format=json"], env=env,
                         stdout=subprocess.PIPE, check=True, text=True).stdout
    phases = json.loads(out)["benchmarks"][0]
    print("one thread, phase by phase: " + ", ".join(
        f"{name} {phases[name + '_ms']:.1f} ms" for name in ("walk", "read", "match", "check"))
        + f" (check: the text checks had every file held a hit), {phases['MB']:.0f} MB read")


if __name__ == "__main__":
    main()
