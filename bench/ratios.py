#!/usr/bin/env python3
"""Prints the outline cache's, the daemon's, the review diff's, the site file save's and the
secret guard's goals from the JSON reports that bench/run.sh keeps of outline_bench,
daemon_bench, git_review_bench, site_download_bench and secret_guard_bench.

    bench/ratios.py build/release/bench/results"""
import json
import os
import sys


def load(folder, name):
    try:
        with open(os.path.join(folder, name + ".json")) as f:
            report = json.load(f)
    except (OSError, ValueError):
        return {}
    return {b["name"].split("/")[0]: b for b in report.get("benchmarks", [])}


def load_runs(folder, name):
    """Like load, keeping each argument's run apart ("Name/arg")."""
    try:
        with open(os.path.join(folder, name + ".json")) as f:
            report = json.load(f)
    except (OSError, ValueError):
        return {}
    return {b["name"]: b for b in report.get("benchmarks", [])}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "build/release/bench/results"
    outline = load(folder, "outline_bench")
    daemon = load(folder, "daemon_bench")
    review = load(folder, "git_review_bench")
    save = load(folder, "site_download_bench")
    guard = load_runs(folder, "secret_guard_bench")
    rows = []
    if "FindSecretSourceCode" in guard:
        rows.append(("secret guard: 256 KiB of source code",
                     f"{guard['FindSecretSourceCode']['bytes_per_second'] / 1e6:.0f} MB/s", "260 MB/s or more"))
    short, long = guard.get("FindSecretRunOfLetters/10000000"), guard.get("FindSecretRunOfLetters/50000000")
    if short and long:
        rows.append((f"secret guard: 50 M letters {long['bytes_per_second'] / 1e6:.0f} MB/s "
                     f"/ 10 M {short['bytes_per_second'] / 1e6:.0f} MB/s",
                     f"{long['bytes_per_second'] / short['bytes_per_second']:.2f}x", "at least 0.7x (linear)"))
    if "BM_HitAgainstParse" in outline:
        b = outline["BM_HitAgainstParse"]
        rows.append((f"outline: parse {b['parse_ms']:.1f} ms / hit {b['hit_ms']:.2f} ms (wall medians, paired)",
                     f"{b['ratio_wall']:.1f}x", "at least 30x"))
    if "BM_ParseTree" in outline:
        b = outline["BM_ParseTree"]
        rows.append((f"outline: cold parse over {b['files']:.0f} files", f"{b['bytes_per_second'] / 1e6:.1f} MB/s",
                     "at least 10 MB/s"))
    if "BM_PingRoundTrip" in daemon and "BM_BareSocketRoundTrip" in daemon:
        ping, bare = daemon["BM_PingRoundTrip"], daemon["BM_BareSocketRoundTrip"]
        rows.append((f"daemon: ping median {ping['median_us']:.0f} us / bare socket {bare['median_us']:.0f} us",
                     f"{ping['median_us'] / bare['median_us']:.2f}x", "at most 1.3x"))
    for name, what in (("BM_AskRoutedAgainstDirect", "ask"), ("BM_RefusedAskRoutedAgainstDirect", "refused ask")):
        if name in daemon:
            b = daemon[name]
            rows.append((f"daemon: routed {what} {b['routed_ms']:.2f} ms - direct {b['direct_ms']:.2f} ms",
                         f"{b['added_ms']:.2f} ms", "under 1 ms"))
    if "BM_ReviewAgainstScript" in review:
        b = review["BM_ReviewAgainstScript"]
        rows.append((f"git review: {b['review_ms']:.0f} ms / script of its Git runs {b['script_ms']:.0f} ms",
                     f"{b['ratio']:.2f}x", "at most 1.2x"))
    if "BM_SaveAgainstCurl" in save:
        b = save["BM_SaveAgainstCurl"]
        rows.append((f"site file save: 64 MiB {b['save_ms']:.0f} ms / curl -o {b['curl_ms']:.0f} ms",
                     f"{b['ratio']:.2f}x", "at most 1.25x"))
        rows.append((f"site file save / curl -o and a flush of its file ({b['flush_ms']:.0f} ms)",
                     f"{b['ratio_flushed']:.2f}x", "none (curl does not flush)"))
        rows.append(("site file save: peak resident growth", f"{b['rss_growth_mib']:.1f} MiB", "under 16 MiB"))
    print(f"load average {os.getloadavg()[0]:.1f}")
    for what, value, goal in rows:
        print(f"{what:<62}{value:>12}   goal {goal}")
    if not rows:
        print("no outline, daemon, review, site save or secret guard results in " + folder)


if __name__ == "__main__":
    main()
