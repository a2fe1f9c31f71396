#!/usr/bin/env bash
# The bench command (bench/bench.py): installs what it needs, then builds the release programs
# and their floors, measures them on one Xvfb with openbox and prints one table of medians with
# ratios to the floors; arguments go to the Google Benchmark of the remaining-time text. The
# settings are in the environment (BENCH_RUNS, BENCH_STARTS, ...: see bench/README.md).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/deps.sh "${BENCH_PACKAGES[@]}"
exec python3 bench/bench.py "$@"
