#!/usr/bin/env bash
# Builds the release preset and runs the benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/deps.sh "${BENCH_PACKAGES[@]}"
cmake --preset linux-release >/dev/null
cmake --build --preset linux-release --target remaining_text_bench
build/linux-release/bench/remaining_text_bench "$@"
