#!/usr/bin/env bash
# Builds and runs every test: the style check, the sanitizer build's unit and behaviour tests,
# the Linux program's build, the Windows cross build and its size, the release packages, and
# then through CTest (tests/realwindow/) the real-window tests in Xvfb, side by side: the Linux
# program natively (under twelve window managers, and through XWayland in two Wayland compositors)
# and its accessibility on AT-SPI, the Windows program (once more with Wine's heap checking) and
# its accessibility under Wine, and the packages installed as a user would; and last the Linux
# and Windows real-window tests again on a machine whose every core is busy.
#
# Each stage is one line below: its name, its log (`-` for this terminal), its time limit in
# minutes and its command. A stage that runs over its limit is ended, its log printed, and the
# test command fails.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/deps.sh "${TEST_PACKAGES[@]}"
scripts/deps.sh --no-recommends "${TEST_PACKAGES_NO_RECOMMENDS[@]}"
source scripts/stages.sh
# CTest runs as many tests at once as there are cores.
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

# The builds, one after the other: each uses every core.
stage clang-format - 5 scripts/style.sh
# Every shell script of the project as shellcheck reads it, the files they source followed.
stage shellcheck - 5 sh -c "git ls-files -z '*.sh' | xargs -0 shellcheck -x"
stage linux-asan - 15 cmake --workflow --preset linux-asan
stage linux-fltk - 10 cmake --workflow --preset linux-fltk
stage linux-fltk-tests - 10 cmake --workflow --preset linux-fltk-tests
stage linux-fltk-asan - 10 cmake --workflow --preset linux-fltk-asan
stage windows-cross - 10 cmake --workflow --preset windows-cross
# The Linux program and its tests as distributions build them: with Debian's package build flags,
# and with Clang.
stage linux-hardened - 10 cmake --workflow --preset linux-hardened
stage linux-clang - 10 cmake --workflow --preset linux-clang
stage linux-fltk-shared - 10 cmake --workflow --preset linux-fltk-shared
# Uncommitted changes are tested too: their packages' versions say "+dirty".
stage release build/release.log 10 scripts/release.sh --dirty

# The real-window, accessibility and package tests: CTest's tests (tests/realwindow/), side by
# side, each session on a display of its own; then the Linux and Windows suites once more with
# every core kept busy. CTest prints its summary and writes its JUnit file.
stage realwindow-configure - 2 cmake -S tests/realwindow -B build/realwindow
stage realwindow - 20 ctest --test-dir build/realwindow -L desktop --output-on-failure \
  --output-junit "$PWD/build/realwindow/junit.xml"
stage realwindow-loaded - 15 ctest --test-dir build/realwindow -L loaded --output-on-failure \
  --output-junit "$PWD/build/realwindow/junit-loaded.xml"

stages_summary
