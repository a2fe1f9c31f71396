#!/usr/bin/env bash
# The package tests: takes the release's packages (scripts/release.sh) and uses them as a user
# would: the Windows ZIP unpacked and run, the installer and its uninstaller under Wine, silently
# and page by page, the Debian package's contents, lintian, and its program run from the unpacked
# tree; and a second release from a copy of the sources in another folder, which must give the
# same bytes. Real windows in an Xvfb of its own (the first free display from :141 on) with
# openbox, real key and pointer events; waits on conditions, never for a fixed time.
#
# Usage: tests/packages/run-package-tests.sh RELEASE-DIR OUTPUT-DIR
# Prints "PASS name" or "FAIL name: reason" per scenario and "N passed, N failed" at the end;
# exits non-zero when anything failed. In OUTPUT-DIR: screenshots/ (the installer's pages),
# failures/<scenario>.png (the screen at a failure), logs/ (per scenario: steps, Wine's output,
# windows seen; the second release's build log; lintian's report; timings).
# PACKAGE_TESTS_ONLY="name ..." runs only the named scenarios.
#
# For CTest (tests/realwindow/), one scenario a test, in the session of a fixture
# (REALWINDOW_SESSION, tests/lib/fixture.sh: the display, openbox and the Wine prefix):
#   run-package-tests.sh --setup RELEASE-DIR OUTPUT-DIR       the window lister, the reference
#       copy of the ZIP and the state the scenarios share, kept in OUTPUT-DIR/run; the second
#       release and the release with --dirty start, to build while the scenarios run
#   run-package-tests.sh --case NAME RELEASE-DIR OUTPUT-DIR   the scenario NAME alone
#   run-package-tests.sh --cleanup RELEASE-DIR OUTPUT-DIR     ends the releases, removes run/
# --list prints the scenarios' names in their order.
# shellcheck source-path=SCRIPTDIR
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../lib/session.sh
source "$HERE/../lib/session.sh"

MODE=all
CASE=""
case ${1:-} in
  --setup | --cleanup)
    MODE=${1#--}
    shift
    ;;
  --case)
    MODE=case
    CASE=${2:-}
    shift $(($# < 2 ? $# : 2))
    ;;
  --list)
    MODE=list
    shift
    ;;
esac

if [[ $MODE != list ]] && (($# != 2)); then
  echo "usage: $0 [--setup | --case NAME | --cleanup] RELEASE-DIR OUTPUT-DIR | --list" >&2
  exit 2
fi
if [[ $MODE == list ]]; then
  RUN_DIR=""
  # shellcheck source=windows.sh
  source "$HERE/windows.sh"
  # shellcheck source=debian.sh
  source "$HERE/debian.sh"
  # shellcheck source=reproducible.sh
  source "$HERE/reproducible.sh"
  printf '%s\n' "${WINDOWS_SCENARIOS[@]}" "${DEBIAN_SCENARIOS[@]}" "${REPRODUCIBLE_SCENARIOS[@]}"
  exit 0
fi
SOURCE_DIR=$(cd "$HERE/../.." && pwd)
RELEASE=$(realpath -m "$1")
mkdir -p "$2"
OUT=$(cd "$2" && pwd)

need_tools Xvfb openbox xdotool xwininfo xprop xdpyinfo import wine wineboot wineserver winepath \
  x86_64-w64-mingw32-g++ python3 unzip strings wrestool file dpkg-deb lintian appstreamcli \
  osslsigncode openssl git tar readelf x86_64-w64-mingw32-objdump clang-format man

shopt -s nullglob
zips=("$RELEASE"/morvane-sticker-*-win64.zip)
setups=("$RELEASE"/morvane-sticker-*-win64-setup.exe)
debs=("$RELEASE"/morvane-sticker_*_amd64.deb)
shopt -u nullglob
((${#zips[@]} == 1)) || setup_failed "expected one morvane-sticker-*-win64.zip in $RELEASE"
((${#setups[@]} == 1)) || setup_failed "expected one morvane-sticker-*-win64-setup.exe in $RELEASE"
ZIP=${zips[0]}
SETUP=${setups[0]}
DEB=${debs[0]:-}
VERSION=${ZIP##*/morvane-sticker-}
VERSION=${VERSION%-win64.zip}

# A run of its own keeps its state in a temporary folder; CTest's tests share OUTPUT-DIR/run.
if [[ $MODE == all ]]; then
  RUN_DIR=$(mktemp -d "${TMPDIR:-/tmp}/morvane-packages.XXXXXX")
else
  RUN_DIR="$OUT/run"
fi
if [[ $MODE == all || $MODE == setup ]]; then
  rm -rf "$OUT/failures" "$OUT/screenshots" "$OUT/logs"
fi
mkdir -p "$OUT/logs"

SECOND_PID=""
DIRTY_PID=""
# end_releases: the second release and the release with --dirty end, with their groups.
end_releases() {
  if [[ -n "$SECOND_PID" ]]; then kill -- -"$SECOND_PID" 2>/dev/null || true; fi
  if [[ -n "$DIRTY_PID" ]]; then kill -- -"$DIRTY_PID" 2>/dev/null || true; fi
}
if [[ $MODE == cleanup ]]; then
  if [[ -f "$RUN_DIR/releases" ]]; then read -r SECOND_PID DIRTY_PID <"$RUN_DIR/releases" || true; fi
  end_releases
  rm -rf "$RUN_DIR"
  echo "package tests' state removed"
  exit 0
fi

# A test of CTest's: in the fixture's session, which stays when it ends.
if [[ $MODE != all ]]; then
  [[ -n "${REALWINDOW_SESSION:-}" ]] || setup_failed "REALWINDOW_SESSION names no session"
  attach_session "$REALWINDOW_SESSION" || setup_failed "no session in $REALWINDOW_SESSION"
fi

cleanup_case() {
  set +e
  local pid
  [[ -f "$RUN_DIR/$CASE/pids" ]] || return 0
  while read -r pid; do kill -9 "$pid" 2>/dev/null; done <"$RUN_DIR/$CASE/pids"
}

cleanup() {
  # Everything here is tried, whatever fails.
  set +e
  local pid
  cat "$RUN_DIR"/*/pids 2>/dev/null | while read -r pid; do kill -9 "$pid" 2>/dev/null; done
  if [[ -n "$SECOND_PID" ]]; then kill -- -"$SECOND_PID" 2>/dev/null || true; fi
  if [[ -n "$DIRTY_PID" ]]; then kill -- -"$DIRTY_PID" 2>/dev/null || true; fi
  end_session
  wait 2>/dev/null || true
  rm -rf "$RUN_DIR"
}
case $MODE in
  all) trap cleanup EXIT ;;
  case) trap cleanup_case EXIT ;;
  # The releases outlive the setup, for the scenarios that wait on them (--cleanup ends them).
  setup) ;;
esac
trap 'exit 130' INT TERM

# shellcheck source=../lib/scenario.sh
source "$HERE/../lib/scenario.sh"
# shellcheck source=../lib/sticker.sh
source "$HERE/../lib/sticker.sh"
# shellcheck source=lib.sh
source "$HERE/lib.sh"
# shellcheck source=windows.sh
source "$HERE/windows.sh"
# shellcheck source=debian.sh
source "$HERE/debian.sh"
# shellcheck source=reproducible.sh
source "$HERE/reproducible.sh"

stage_start=$(date +%s)

all=("${WINDOWS_SCENARIOS[@]}" "${DEBIAN_SCENARIOS[@]}" "${REPRODUCIBLE_SCENARIOS[@]}")
case $MODE in
  all) read -r -a chosen <<<"${PACKAGE_TESTS_ONLY:-${all[*]}}" ;;
  setup) chosen=("${all[@]}") ;;
  case)
    [[ " ${all[*]} " == *" $CASE "* ]] || setup_failed "no scenario $CASE"
    chosen=("$CASE")
    ;;
esac

# What the setup found, for the scenarios that CTest runs one by one.
STATE="$RUN_DIR/state.sh"
if [[ $MODE == setup ]]; then
  rm -rf "$RUN_DIR"
  mkdir -p "$RUN_DIR"
fi

# The second release builds while the packages are tested.
if [[ $MODE != case && " ${chosen[*]} " == *" reproducible_release "* ]]; then
  start_second_release || setup_failed "could not start the second release"
fi
if [[ $MODE != case && " ${chosen[*]} " == *" dirty_release "* ]]; then
  start_dirty_release || setup_failed "could not clone the sources for the release with --dirty"
fi
if [[ $MODE == setup ]]; then echo "${SECOND_PID:--} ${DIRTY_PID:--}" >"$RUN_DIR/releases"; fi

# ---------------------------------------------------------------------------------------------
# The X server, the window manager, the Wine prefix and the window lister

# The installer speaks the system's language; the tests read its English texts.
export LANG=C.UTF-8 LC_ALL=C.UTF-8

# The window lister runs inside Wine; it is built here with the cross compiler.
SPY="$RUN_DIR/winspy.exe"
build_spy() {
  local compiler
  compiler=$(command -v x86_64-w64-mingw32-g++-win32 || command -v x86_64-w64-mingw32-g++)
  "$compiler" -std=c++20 -O2 -Wall -Wextra -Wpedantic -Werror -municode -static -s \
    -o "$SPY" "$HERE/winspy.cpp" -lshell32 >"$OUT/logs/winspy-build.log" 2>&1
}

REFERENCE="$RUN_DIR/reference/morvane-sticker-$VERSION-win64"
if [[ $MODE == case ]]; then
  [[ -f "$STATE" ]] || setup_failed "no state in $RUN_DIR (the setup did not run or failed)"
  # shellcheck source=/dev/null
  source "$STATE"
else
  build_spy || setup_failed "winspy.exe did not build (see logs/winspy-build.log)"
  if [[ $MODE == all ]]; then
    start_session "$OUT/session" openbox wine --base 141 ||
      setup_failed "the session did not start (see session/logs/)"
  fi
  set_install_folders || setup_failed "winspy.exe could not tell the user's folders"
  if ! unzip -q "$ZIP" -d "$RUN_DIR/reference" || [[ ! -f "$REFERENCE/morvane-sticker.exe" ]]; then
    setup_failed "$ZIP does not unpack to morvane-sticker-$VERSION-win64/"
  fi
  PUBLISHER=$(pe_string "$REFERENCE/morvane-sticker.exe" CompanyName)
  echo "Package tests of $VERSION ready in $(($(date +%s) - stage_start)) s on display $DISPLAY"
fi
if [[ $MODE == setup ]]; then
  {
    declare -p INSTDIR_W PROGRAMS_W STARTUP_W INSTDIR TEMP_DIR MENU_LNK STARTUP_LNK PUBLISHER \
      SECOND_DIR SIGN_CERT SIGN_P12 SIGN_PASSWORD 2>/dev/null || true
  } >"$STATE.part"
  mv "$STATE.part" "$STATE"
  exit 0
fi

# ---------------------------------------------------------------------------------------------
# Running the scenarios

# debugger_running: Wine's debugger runs in this prefix, writing a crashed program's report.
debugger_running() {
  local cmdline
  for cmdline in /proc/[0-9]*/cmdline; do
    if grep -qa 'winedbg' "$cmdline" 2>/dev/null &&
      grep -qaxF "WINEPREFIX=$WINEPREFIX" <(tr '\0' '\n' <"${cmdline%/cmdline}/environ") 2>/dev/null; then
      return 0
    fi
  done
  return 1
}
debugger_done() { ! debugger_running; }
no_visible_windows() { [[ -z "$(xdotool search --onlyvisible --name . 2>/dev/null)" ]]; }

# Ends what a scenario left running, so that the next one starts on an empty screen. A program
# that crashed (Wine says "starting debugger") first gets its report written to the scenario's
# Wine log, which names the module and function it crashed in.
end_leftovers() {
  local SCENARIO_DIR=$1  # for the steps log
  if grep -q 'starting debugger' "$1/wine.log" 2>/dev/null; then
    wait_until 60 debugger_done || true
  fi
  local pid left=0
  while read -r pid; do
    if process_running "$pid"; then
      kill -9 "$pid" 2>/dev/null || true
      left=1
    fi
  done < <(cat "$1/pids" 2>/dev/null || true)
  # Programs that others started (an uninstaller's copy of itself, the finish page's program).
  if ((left)) || ! no_visible_windows; then
    restart_wineserver
    # The killed programs' windows go once their processes have: a window still there would be
    # taken for the next scenario's.
    wait_until "$STEP_TIMEOUT" no_visible_windows || true
  fi
}

passed=0
failed=0
run_scenario() {
  local name=$1 started rc=0
  local dir="$RUN_DIR/$name"
  mkdir -p "$dir"
  started=$(now_ms)
  (
    SCENARIO=$name
    SCENARIO_DIR=$dir
    PID=""
    "scenario_$name"
  ) || rc=$?
  end_leftovers "$dir"
  local file
  for file in steps.log wine.log windows.txt; do
    if [[ -f "$dir/$file" ]]; then cp "$dir/$file" "$OUT/logs/$name.${file%.*}"; fi
  done
  report_scenario "$name" "$rc" "$started" "$dir"
}

for scenario in "${chosen[@]}"; do
  run_scenario "$scenario"
done

if [[ $MODE == all ]]; then echo "Package stage took $(($(date +%s) - stage_start)) s"; fi
echo "$passed passed, $failed failed"
((failed == 0))
