#!/usr/bin/env bash
# Builds and runs every test: the style check, the sanitizer build's unit and behaviour tests,
# the Linux program's build, the Windows cross build and its size, the release packages, and the
# real-window tests in Xvfb, side by side: the Linux program natively (under five window
# managers, and through XWayland in two Wayland compositors) and its accessibility on AT-SPI, the
# Windows program (once more with Wine's heap checking) and its accessibility under Wine, and the
# packages installed as a user would.
#
# Each stage is one line below: its name, its log (`-` for this terminal), its time limit in
# minutes and its command. A stage that runs over its limit is ended, its log printed, and the
# test command fails.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/deps.sh "${TEST_PACKAGES[@]}"
source scripts/stages.sh
# CTest runs as many tests at once as there are cores.
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

# The builds, one after the other: each uses every core.
stage clang-format - 5 \
  sh -c "git ls-files -z '*.h' '*.cpp' | xargs -0 clang-format --dry-run --Werror"
stage linux-asan - 15 cmake --workflow --preset linux-asan
stage linux-fltk - 10 cmake --workflow --preset linux-fltk
stage linux-fltk-tests - 10 cmake --workflow --preset linux-fltk-tests
stage linux-fltk-asan - 10 cmake --workflow --preset linux-fltk-asan
stage windows-cross - 10 cmake --workflow --preset windows-cross
stage release build/release.log 10 scripts/release.sh

# The real-window tests, side by side: each runner has an Xvfb of its own.
beside linux-desktop build/linux-fltk-tests/desktop-tests.log 10 \
  tests/desktop/run-desktop-tests.sh linux build/linux-fltk-tests/morvane-sticker \
  build/linux-fltk-tests/desktop-tests
beside linux-desktop-asan build/linux-fltk-asan/desktop-tests.log 10 \
  tests/desktop/run-desktop-tests.sh linux build/linux-fltk-asan/morvane-sticker \
  build/linux-fltk-asan/desktop-tests
beside linux-desktop-valgrind build/linux-fltk-tests/valgrind-tests.log 10 \
  env DESKTOP_TESTS_VALGRIND=1 \
  tests/desktop/run-desktop-tests.sh linux build/linux-fltk-tests/morvane-sticker \
  build/linux-fltk-tests/valgrind-tests
# The options dialog and the tips under fvwm3, which offers to minimise and maximise every
# window.
beside linux-desktop-fvwm3 build/linux-fltk-tests/fvwm3-tests.log 5 \
  env DESKTOP_WM=fvwm3 DESKTOP_TESTS_ONLY="options_dialog_fixed_frame tooltips_follow_the_pointer" \
  tests/desktop/run-desktop-tests.sh linux build/linux-fltk-tests/morvane-sticker \
  build/linux-fltk-tests/fvwm3-tests
# The window manager's part under more window managers (xfwm4 without and with its compositor,
# metacity), and a Wayland desktop through XWayland: GNOME's mutter and sway, each headless.
for wm in xfwm4 xfwm4-composited metacity; do
  beside "linux-desktop-$wm" "build/linux-fltk-tests/desktop-tests-$wm.log" 10 \
    env DESKTOP_WM="$wm" \
    tests/desktop/run-desktop-tests.sh linux build/linux-fltk-tests/morvane-sticker \
    "build/linux-fltk-tests/desktop-tests-$wm"
done
for compositor in mutter sway; do
  beside "linux-xwayland-$compositor" "build/linux-fltk-tests/xwayland-$compositor.log" 5 \
    tests/desktop/run-wayland-tests.sh "$compositor" build/linux-fltk-tests/morvane-sticker \
    "build/linux-fltk-tests/xwayland-$compositor"
done
beside wine-desktop build/windows-cross/desktop-tests.log 10 \
  tests/desktop/run-desktop-tests.sh wine build/windows-cross/morvane-sticker.exe \
  build/windows-cross/desktop-tests
beside wine-desktop-heap build/windows-cross/heap-tests.log 10 \
  env DESKTOP_TESTS_WINE_HEAP=1 \
  tests/desktop/run-desktop-tests.sh wine build/windows-cross/morvane-sticker.exe \
  build/windows-cross/heap-tests
beside packages build/package-tests.log 10 \
  tests/packages/run-package-tests.sh build/release build/package-tests
# The settings file's Windows file calls on a real file system (no display: a prefix of its own).
beside wine-files build/windows-cross/wine-files.log 5 \
  tests/core/wine/run-wine-files.sh build/windows-cross/tests/core/wine/files_probe.exe \
  build/windows-cross/wine-files
beside wine-accessibility build/windows-cross/a11y-tests.log 10 \
  tests/accessibility/run-a11y-tests.sh build/windows-cross/morvane-sticker.exe \
  build/windows-cross/tests/accessibility/a11y_probe.exe build/windows-cross/a11y-tests
beside linux-accessibility build/linux-fltk/atspi-tests.log 10 env ATSPI_ORCA=1 \
  tests/accessibility/run-atspi-tests.sh build/linux-fltk/morvane-sticker \
  build/linux-fltk/atspi-tests
beside linux-accessibility-asan build/linux-fltk-asan/atspi-tests.log 10 env ATSPI_WM=metacity \
  tests/accessibility/run-atspi-tests.sh build/linux-fltk-asan/morvane-sticker \
  build/linux-fltk-asan/atspi-tests
run_beside

stages_summary
