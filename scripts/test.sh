#!/usr/bin/env bash
# Builds and runs every test: the style check, the sanitizer build's unit and behaviour tests,
# the Windows cross build, and the Windows program's real-window tests under Wine in Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/deps.sh "${TEST_PACKAGES[@]}"

echo "== clang-format check"
git ls-files -z '*.h' '*.cpp' | xargs -0 clang-format --dry-run --Werror

echo "== Linux build with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset linux-asan >/dev/null
cmake --build --preset linux-asan
ctest --preset linux-asan -j "$(nproc)"

echo "== Windows cross build (MinGW-w64)"
cmake --preset windows-cross >/dev/null
cmake --build --preset windows-cross

echo "== The Windows program under Wine"
tests/wine/run-wine-tests.sh build/windows-cross/morvane-sticker.exe build/windows-cross/wine-tests
