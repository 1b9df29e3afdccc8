#!/usr/bin/env bash
# The page's benchmarks in chromium: keystrokes in the comparison panel beside the bare merge
# view, and the page's work per piece of a streamed 1 MB answer. Runs on the built page:
#   bench/page.sh [dist folder]   (default: the dev build's)
# BENCH_KEYS and BENCH_PIECE change the number of keys and the piece size.
set -euo pipefail
cd "$(dirname "$0")/.."
export VELTRA_DIST="$(realpath "${1:-build/dev/desktop/ui/dist}")"
cd desktop/ui
exec node node_modules/vitest/vitest.mjs run --project perf --silent=false --reporter=verbose
