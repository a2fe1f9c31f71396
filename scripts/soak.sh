#!/usr/bin/env bash
# The whole soak. On the sanitizer build: 60 days of sticker refreshes at 950 ms checked at every
# tick, the clock stepped between ticks, and 1,000 options-dialog and 1,000 about-box cycles with
# memory and windows flat. Then the Windows program as it ships under Wine, driven by real
# input: 1,000 dialog and about-box cycles and 10,000 ticks with its resident memory and its GDI
# and USER objects, counted from outside, flat (tests/soak/run_wine_soak.py). Prints its figures
# as "soak:" lines. Extra arguments go to the headless tests (--gtest_filter=..., say).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/deps.sh "${TEST_PACKAGES[@]}"
cmake --preset linux-asan >/dev/null
cmake --build --preset linux-asan --target soak_tests realwindow_description_json
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
time build/linux-asan/tests/soak/soak_tests --full "$@"

cmake --preset windows-cross >/dev/null
cmake --build --preset windows-cross --target morvane-sticker soak_probe
time tests/soak/run_wine_soak.py build/windows-cross/morvane-sticker.exe \
  build/windows-cross/tests/soak/probe/soak_probe.exe build/windows-cross/wine-soak
