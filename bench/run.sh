#!/usr/bin/env bash
# Builds the release preset, runs every benchmark (extra arguments go to each binary, e.g.
# --benchmark_filter=FindSecret), then prints the goals' ratios against their peers:
# start-up beside git, search and listing beside ripgrep, the outline cache's hit beside a
# parse, the daemon's ping beside the bare socket and a routed ask beside a direct one, and the
# desktop's review diff beside a script of the same Git commands, the browser's file save
# beside curl, the secret guard on source code and on long runs of letters, and the memory the
# desktop keeps after large page calls.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
results=build/release/bench/results
mkdir -p "$results"
for bench in build/release/bench/*_bench; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench" --benchmark_out="$results/$(basename "$bench").json" --benchmark_out_format=json "$@"
done
echo "== start-up (orvane beside git)"
python3 bench/startup.py build/release/cli/orvane
echo "== search and listing (orvane beside ripgrep)"
python3 bench/search_vs_ripgrep.py
echo "== page (chromium): keystrokes beside the bare merge view, a streamed answer"
bench/page.sh build/release/desktop/ui/dist
echo "== memory kept after large page calls (the dev build's automation socket)"
python3 bench/bridge_memory.py build/dev || echo "(needs the dev build and Xvfb)"
echo "== outline cache, daemon, review diff, site file save and secret guard"
python3 bench/ratios.py "$results"
