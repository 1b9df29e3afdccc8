#!/usr/bin/env python3
"""Memory that `orvane-veltra` keeps after the page sent large calls: 40 calls whose
arguments hold 10 MiB each go through the real bridge (the page builds them, so the
automation socket carries only the script), then the program's resident size is read from
/proc. Goal: under 600 MiB; the freed arguments go back to the system after each call (it
kept 1.7 GB when they stayed in the allocator's arenas).

    bench/bridge_memory.py [build/dev]

Needs a build with test hooks (the dev preset) and Xvfb."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "support"))
os.environ.setdefault("ORVANE_BINARY_DIR", sys.argv[1] if len(sys.argv) > 1 else "build/dev")

import tempfile  # noqa: E402

from veltra import Veltra, XServer  # noqa: E402

CALL = ("try { await window.__ORVANE__.invoke('read_project_notes', {pad: 'a'.repeat(10 << 20)}); }"
        " catch (error) { return error; } return null")


def resident_mib(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def main():
    with tempfile.TemporaryDirectory() as folder, XServer() as x, Veltra(x, folder) as app:
        start = resident_mib(app.proc.pid)
        for _ in range(40):
            app.automation.eval(CALL)
        end = resident_mib(app.proc.pid)
    print(f"{'bridge: resident after 40 calls of 10 MiB (at start %.0f MiB)' % start:<62}"
          f"{end:>8.0f} MiB   goal under 600 MiB")


if __name__ == "__main__":
    main()
