#!/usr/bin/env bash
# Fuzzes the settings file: builds the libFuzzer target with Clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs it for SECONDS seconds (60 unless given) from the corpus
# kept in tests/fuzz/corpus. New inputs go to build/fuzz/corpus; a failing one is written to
# build/fuzz/ as crash-* and makes the command fail. Extra arguments go to the fuzzer.
# Usage: scripts/fuzz.sh [SECONDS] [LIBFUZZER-OPTION...]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/deps.sh "${BUILD_PACKAGES[@]}" googletest libgtest-dev libgmock-dev clang libclang-rt-14-dev

seconds=${1:-60}
shift || true

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

mkdir -p build/fuzz/corpus
# The runs write their settings file in a folder of their own; in memory, where the file system
# has one, so that flushing to the disk costs nothing.
if [[ -d /dev/shm && -w /dev/shm ]]; then export TMPDIR=/dev/shm; fi
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The fuzzer works in a folder of its own: every path it is given is absolute.
build/fuzz/tests/fuzz/settings_fuzzer -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$PWD/build/fuzz/" "$@" "$PWD/build/fuzz/corpus" "$PWD/tests/fuzz/corpus"
