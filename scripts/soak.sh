#!/usr/bin/env bash
# The whole soak on the sanitizer build: 60 days of sticker refreshes at 950 ms checked at every
# tick, the clock stepped between ticks, and 1,000 options-dialog and 1,000 about-box cycles with
# memory and windows flat. Prints its figures as "soak:" lines. Extra arguments go to the tests
# (--gtest_filter=..., say).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/deps.sh "${BUILD_PACKAGES[@]}" googletest libgtest-dev libgmock-dev
cmake --preset linux-asan >/dev/null
cmake --build --preset linux-asan --target soak_tests
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
time build/linux-asan/tests/soak/soak_tests --full "$@"
