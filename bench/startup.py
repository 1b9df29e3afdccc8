#!/usr/bin/env python3
"""Start-up time of `orvane`, side by side with `git --version`: the commands run in turn,
round after round, so each sees the same load; the median and 90th percentile of each
one's wall and CPU time are printed, with its ratio to `git --version` (goals: at most 1.2x
for --version and status, 1.5x for files, read and search) and the number of shared
libraries the program maps (`ldd | wc -l`).

    bench/startup.py [path/to/orvane] [--runs N]

The project is a small generated one (40 files in a few folders) in a private HOME, and
status looks for a daemon in a private runtime folder, so nothing of the developer's is
read."""
import argparse
import os
import resource
import statistics
import subprocess
import tempfile
import time


def run_once(argv, cwd, env):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(argv, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    wall = (time.perf_counter() - start) * 1000
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime) * 1000
    return wall, cpu


def summary(samples):
    samples = sorted(samples)
    return statistics.median(samples), samples[max(0, int(len(samples) * 0.9) - 1)]


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    default = next((p for p in (os.path.join(root, "build", b, "cli", "orvane") for b in ("release", "dev"))
                    if os.path.exists(p)), None)
    parser = argparse.ArgumentParser()
    parser.add_argument("orvane", nargs="?", default=default)
    parser.add_argument("--runs", type=int, default=200)
    args = parser.parse_args()
    args.orvane = os.path.abspath(args.orvane)

    with tempfile.TemporaryDirectory(prefix="orvane-startup-") as work:
        project = os.path.join(work, "project")
        for folder in range(4):
            os.makedirs(os.path.join(project, f"pkg{folder}"))
            for n in range(10):
                with open(os.path.join(project, f"pkg{folder}", f"m{n}.py"), "w") as f:
                    f.write(f"def f{n}():\n    return {n}\n")
        runtime = os.path.join(work, "run")
        os.mkdir(runtime, 0o700)
        env = dict(os.environ, HOME=work, XDG_DATA_HOME=os.path.join(work, "data"), XDG_RUNTIME_DIR=runtime)
        env.pop("ORVANE_API_KEY", None)
        commands = [("git --version", ["git", "--version"]),
                    ("orvane --version", [args.orvane, "--version"]),
                    ("orvane status (no daemon)", [args.orvane, "status"]),
                    ("orvane files (40 files)", [args.orvane, "files"]),
                    ("orvane read", [args.orvane, "read", "pkg0/m1.py"]),
                    ("orvane search (40 files)", [args.orvane, "search", "return"])]
        for _ in range(10):  # warm the page cache
            for _, argv in commands:
                subprocess.run(argv, cwd=project, env=env, stdout=subprocess.DEVNULL)
        samples = {name: [] for name, _ in commands}
        for _ in range(args.runs):
            for name, argv in commands:
                samples[name].append(run_once(argv, project, env))
        libraries = subprocess.run(["ldd", args.orvane], stdout=subprocess.PIPE, text=True).stdout.count("\n")
        print(f"{args.orvane}: {libraries} lines of ldd; load average {os.getloadavg()[0]:.1f}; {args.runs} rounds")
        print(f"{'command':<26}{'wall ms':>9}{'p90':>8}{'cpu ms':>9}{'p90':>8}{'ratio wall':>12}{'ratio cpu':>11}")
        git_wall, _ = summary(s[0] for s in samples["git --version"])
        git_cpu, _ = summary(s[1] for s in samples["git --version"])
        for name, _ in commands:
            wall, wall90 = summary(s[0] for s in samples[name])
            cpu, cpu90 = summary(s[1] for s in samples[name])
            print(f"{name:<26}{wall:>9.2f}{wall90:>8.2f}{cpu:>9.2f}{cpu90:>8.2f}"
                  f"{wall / git_wall:>11.2f}x{cpu / max(git_cpu, 0.01):>10.2f}x")


if __name__ == "__main__":
    main()
