#!/usr/bin/env python3
"""Start-up time of `orvane`, side by side with `git --version`: each command is run many
times in turn and the median and 90th percentile of its wall time are printed. Goal:
`orvane --version` no slower than `git --version`.

    bench/startup.py [path/to/orvane] [--runs N]

`orvane files` lists a small generated project (40 files in a few folders) in a private
HOME, so nothing of the developer's is read."""
import argparse
import os
import statistics
import subprocess
import tempfile
import time


def timed(argv, runs, cwd, env):
    samples = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(argv, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        samples.append((time.perf_counter() - start) * 1000)
    samples.sort()
    return statistics.median(samples), samples[int(len(samples) * 0.9) - 1]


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
        env = dict(os.environ, HOME=work, XDG_DATA_HOME=os.path.join(work, "data"))
        env.pop("ORVANE_API_KEY", None)
        commands = [("git --version", ["git", "--version"]),
                    ("orvane --version", [args.orvane, "--version"]),
                    ("orvane files (40 files)", [args.orvane, "files"])]
        for _ in range(10):  # warm the page cache
            for _, argv in commands:
                subprocess.run(argv, cwd=project, env=env, stdout=subprocess.DEVNULL)
        print(f"{'command':<26}{'median ms':>10}{'p90 ms':>10}   ({args.runs} runs each, {args.orvane})")
        for name, argv in commands:
            median, p90 = timed(argv, args.runs, project, env)
            print(f"{name:<26}{median:>10.2f}{p90:>10.2f}")


if __name__ == "__main__":
    main()
