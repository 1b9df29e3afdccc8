#!/usr/bin/env python3
"""Memory that `orvane-veltra` keeps after the page sent large calls: 800 calls whose
arguments hold 10 MiB each go through the real bridge (the page builds them, so the
automation socket carries only the script). Printed from /proc: the resident size at the
start, its peak, what stays after the calls and one idle second, and the difference.
Goal: at most 64 MiB above the start.

    bench/bridge_memory.py [build/dev] [--calls N] [--detail]

--detail adds where the resident memory lies at each step (/proc/PID/smaps_rollup) and the
sizes of the largest anonymous mappings, which tell the allocator's arenas from the
script engine's heap.

Needs a build with test hooks (the dev preset) and Xvfb."""
import argparse
import functools
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "support"))

CALL = ("try { await window.__ORVANE__.invoke('read_project_notes', {pad: 'a'.repeat(10 << 20)}); }"
        " catch (error) { return String(error); } return null")
GOAL_MIB = 64
print = functools.partial(print, flush=True)  # noqa: A001 (a long run shows its steps as they come)


def status_mib(pid, field):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1]) / 1024
    return 0.0


def rollup(pid):
    """The resident memory by kind, in MiB."""
    kinds = {}
    with open("/proc/%d/smaps_rollup" % pid) as lines:
        for line in lines:
            parts = line.split()
            if len(parts) == 3 and parts[2] == "kB":
                kinds[parts[0].rstrip(":")] = int(parts[1]) / 1024
    return {k: kinds.get(k, 0.0) for k in ("Rss", "Anonymous", "Pss_File", "Shared_Clean")}


def largest_anonymous(pid, count=6):
    """The resident sizes (MiB) of the largest anonymous mappings."""
    found, current = [], None
    with open("/proc/%d/smaps" % pid) as lines:
        for line in lines:
            first = line.split()[0]
            if "-" in first and not first.endswith(":"):
                fields = line.split()
                current = fields[5] if len(fields) > 5 else "[anon]"
            elif first == "Rss:" and current in ("[anon]", "[heap]"):
                found.append((int(line.split()[1]) / 1024, current))
    return sorted(found, reverse=True)[:count]


def show_detail(label, pid):
    kinds = rollup(pid)
    biggest = ", ".join("%.0f %s" % size for size in largest_anonymous(pid))
    print("  %-22s rss %6.0f  anonymous %6.0f  files %5.0f   largest anonymous: %s"
          % (label, kinds["Rss"], kinds["Anonymous"], kinds["Pss_File"], biggest))


def call_through_socket(app):
    """The call as a test sends it: the arguments travel in the script the page runs."""
    return app.automation.call("read_project_notes", {"pad": "a" * (10 << 20)}).get("error")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build/dev")
    parser.add_argument("--calls", type=int, default=800)
    parser.add_argument("--detail", action="store_true")
    parser.add_argument("--socket", action="store_true",
                        help="send each call's arguments through the automation socket instead")
    args = parser.parse_args()
    os.environ.setdefault("ORVANE_BINARY_DIR", args.build)
    from veltra import Veltra, XServer, page_shown

    with tempfile.TemporaryDirectory() as folder, XServer() as x, Veltra(x, folder) as app:
        pid = app.proc.pid
        page_shown(app)
        time.sleep(1)
        start = status_mib(pid, "VmRSS")
        if args.detail:
            show_detail("start", pid)
        answer = None
        for n in range(args.calls):
            answer = call_through_socket(app) if args.socket else app.automation.eval(CALL)
            if args.detail and (n + 1) % 100 == 0:
                show_detail("after %d calls" % (n + 1), pid)
        peak = status_mib(pid, "VmHWM")
        time.sleep(1)
        after = status_mib(pid, "VmRSS")
        if args.detail:
            show_detail("after an idle second", pid)
            print("  the last call answered: %s" % answer)
    title = "bridge: %d calls of 10 MiB, resident MiB" % args.calls
    print(f"{title:<44}start {start:.0f}   peak {peak:.0f}   after an idle second {after:.0f}")
    print(f"{'bridge: kept above the start':<44}{after - start:>8.0f} MiB   goal at most {GOAL_MIB} MiB")


if __name__ == "__main__":
    main()
