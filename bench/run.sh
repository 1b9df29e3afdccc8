#!/usr/bin/env bash
# Builds the release preset and runs every benchmark (extra arguments go to each binary,
# e.g. --benchmark_filter=FindSecret).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
for bench in build/release/bench/*_bench; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench" "$@"
done
echo "== startup (orvane beside git)"
python3 bench/startup.py build/release/cli/orvane
