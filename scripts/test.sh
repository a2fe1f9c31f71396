#!/usr/bin/env bash
# Builds and runs every test: the style check, the sanitizer build's unit and behaviour tests,
# the Linux program's build, the Windows cross build and its size, the release packages, and the
# real-window tests in Xvfb, side by side: the Linux program natively, the Windows program and
# its accessibility under Wine, and the packages installed as a user would.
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
# The same program with AddressSanitizer and UndefinedBehaviorSanitizer, for its real-window tests.
cmake --preset linux-fltk-asan >/dev/null
cmake --build --preset linux-fltk-asan

echo "== Windows cross build (MinGW-w64)"
cmake --preset windows-cross >/dev/null
cmake --build --preset windows-cross
# The executable stays small: a change that pulls in a large library shows here.
tests/perf/check_size.sh build/windows-cross/morvane-sticker.exe $((160 * 1024))

echo "== Release packages: the Windows ZIP and installer, the Debian package"
scripts/release.sh >build/release.log 2>&1 || {
  cat build/release.log
  exit 1
}
tail -n 4 build/release.log

echo "== Real-window tests: both programs, the Windows program's accessibility, the packages"
# Each runner has an Xvfb of its own, so they run side by side; each writes its own log.
jobs=()
logs=()
run_stage() {
  local log=$1
  shift
  "$@" >"$log" 2>&1 &
  jobs+=($!)
  logs+=("$log")
}
run_stage build/linux-fltk-tests/desktop-tests.log \
  tests/desktop/run-desktop-tests.sh linux build/linux-fltk-tests/morvane-sticker \
  build/linux-fltk-tests/desktop-tests
run_stage build/linux-fltk-asan/desktop-tests.log \
  tests/desktop/run-desktop-tests.sh linux build/linux-fltk-asan/morvane-sticker \
  build/linux-fltk-asan/desktop-tests
run_stage build/linux-fltk-tests/valgrind-tests.log env DESKTOP_TESTS_VALGRIND=1 \
  tests/desktop/run-desktop-tests.sh linux build/linux-fltk-tests/morvane-sticker \
  build/linux-fltk-tests/valgrind-tests
run_stage build/windows-cross/desktop-tests.log \
  tests/desktop/run-desktop-tests.sh wine build/windows-cross/morvane-sticker.exe \
  build/windows-cross/desktop-tests
run_stage build/package-tests.log \
  tests/packages/run-package-tests.sh build/release build/package-tests
run_stage build/windows-cross/a11y-tests.log \
  tests/accessibility/run-a11y-tests.sh build/windows-cross/morvane-sticker.exe \
  build/windows-cross/tests/accessibility/a11y_probe.exe build/windows-cross/a11y-tests
status=0
for i in "${!jobs[@]}"; do
  wait "${jobs[$i]}" || status=1
  echo "-- ${logs[$i]}"
  cat "${logs[$i]}"
done
exit "$status"
