#!/usr/bin/env bash
# Builds and runs every test: the style check, the sanitizer build's unit and behaviour tests,
# the Linux program's build, the Windows cross build, and both programs' real-window tests in
# Xvfb, side by side: the Linux program natively, the Windows program under Wine.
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

echo "== Linux program (FLTK, linked statically)"
cmake --preset linux-fltk >/dev/null
cmake --build --preset linux-fltk
if ldd build/linux-fltk/morvane-sticker | grep -q fltk; then
  echo "build/linux-fltk/morvane-sticker needs a shared FLTK library" >&2
  exit 1
fi
# The real-window tests' own build: its homepage holds a blank, ';', '&' and a quote, which the
# opener must get as one argument.
cmake --preset linux-fltk -B build/linux-fltk-tests \
  "-DMORVANE_AUTHOR_HOMEPAGE=https://www.example.org/a page;x=1&y='2'" >/dev/null
cmake --build build/linux-fltk-tests

echo "== Windows cross build (MinGW-w64)"
cmake --preset windows-cross >/dev/null
cmake --build --preset windows-cross

echo "== Real-window tests: the Linux program and, under Wine, the Windows program"
tests/desktop/run-desktop-tests.sh linux build/linux-fltk-tests/morvane-sticker \
  build/linux-fltk-tests/desktop-tests >build/linux-fltk-tests/desktop-tests.log 2>&1 &
linux_job=$!
tests/desktop/run-desktop-tests.sh wine build/windows-cross/morvane-sticker.exe \
  build/windows-cross/desktop-tests >build/windows-cross/desktop-tests.log 2>&1 &
wine_job=$!
linux_status=0
wine_status=0
wait "$linux_job" || linux_status=$?
wait "$wine_job" || wine_status=$?
echo "-- Linux program"
cat build/linux-fltk-tests/desktop-tests.log
echo "-- Windows program under Wine"
cat build/windows-cross/desktop-tests.log
((linux_status == 0 && wine_status == 0))
