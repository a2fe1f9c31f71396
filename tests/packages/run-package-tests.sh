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
set -euo pipefail
# shellcheck source-path=SCRIPTDIR

if (($# != 2)); then
  echo "usage: $0 RELEASE-DIR OUTPUT-DIR" >&2
  exit 2
fi
HERE=$(cd "$(dirname "$0")" && pwd)
SOURCE_DIR=$(cd "$HERE/../.." && pwd)
RELEASE=$(realpath -m "$1")
mkdir -p "$2"
OUT=$(cd "$2" && pwd)
SCREEN_W=1024
SCREEN_H=768

setup_failed() {
  echo "FAIL setup: $*"
  echo "0 passed, 1 failed"
  exit 1
}

for tool in Xvfb openbox xdotool xwininfo xprop xdpyinfo import wine wineboot wineserver winepath \
  x86_64-w64-mingw32-g++ python3 unzip strings wrestool file dpkg-deb lintian; do
  command -v "$tool" >/dev/null || setup_failed "$tool is not installed"
done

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

RUN_DIR=$(mktemp -d "${TMPDIR:-/tmp}/morvane-packages.XXXXXX")
rm -rf "$OUT/failures" "$OUT/screenshots" "$OUT/logs"
mkdir -p "$OUT/logs"

XVFB_PID=""
WM_PID=""
SECOND_PID=""
cleanup() {
  # Everything here is tried, whatever fails.
  set +e
  local pid
  cat "$RUN_DIR"/*/pids 2>/dev/null | while read -r pid; do kill -9 "$pid" 2>/dev/null; done
  if [[ -n "$SECOND_PID" ]]; then kill -- -"$SECOND_PID" 2>/dev/null || true; fi
  # The prefix is made afresh by every run and takes some 700 MB, so it goes at the end.
  if [[ -n "${WINEPREFIX:-}" && -d "$WINEPREFIX" ]]; then
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
  fi
  if [[ -n "$WM_PID" ]]; then kill "$WM_PID" 2>/dev/null || true; fi
  if [[ -n "$XVFB_PID" ]]; then kill "$XVFB_PID" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf "$RUN_DIR"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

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
read -r -a chosen <<<"${PACKAGE_TESTS_ONLY:-${all[*]}}"

# The second release builds while the packages are tested.
if [[ " ${chosen[*]} " == *" reproducible_release "* ]]; then
  start_second_release || setup_failed "could not start the second release"
fi

# ---------------------------------------------------------------------------------------------
# The X server, the window manager and the Wine prefix

display_up() { xdpyinfo -display "$1" >/dev/null 2>&1; }
xvfb_alive() { kill -0 "$XVFB_PID" 2>/dev/null; }
xvfb_ready() { display_up "$1" || ! xvfb_alive; }

start_xvfb() {
  local n
  for ((n = 141; n < 200; n++)); do
    [[ -e "/tmp/.X$n-lock" || -e "/tmp/.X11-unix/X$n" ]] && continue
    Xvfb ":$n" -screen 0 "${SCREEN_W}x${SCREEN_H}x24" -nolisten tcp -noreset -s 0 \
      >"$OUT/logs/xvfb.log" 2>&1 &
    XVFB_PID=$!
    # Another server may take the number between the test and the start: then the lock file
    # names the other one; try the next number.
    if wait_until 10 xvfb_ready ":$n" && xvfb_alive &&
      [[ "$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null)" == "$XVFB_PID" ]]; then
      export DISPLAY=":$n"
      return 0
    fi
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=""
  done
  return 1
}

wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

start_wm() {
  local config=()
  [[ -f /etc/xdg/openbox/rc.xml ]] && config=(--config-file /etc/xdg/openbox/rc.xml)
  openbox --sm-disable "${config[@]}" >"$OUT/logs/openbox.log" 2>&1 &
  WM_PID=$!
  wait_until 10 wm_running
}

export WINEPREFIX="$OUT/wine-prefix"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko prompts, and no menu entries on the host for the shortcuts the installer makes.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# The installer speaks the system's language; the tests read its English texts.
export LANG=C.UTF-8 LC_ALL=C.UTF-8

prepare_prefix() {
  if [[ -d "$WINEPREFIX" ]]; then
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
  fi
  wineboot -i >"$OUT/logs/wineboot.log" 2>&1 || return 1
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
    >>"$OUT/logs/wineboot.log" 2>&1 || return 1
  wineserver -w
  # One server for all scenarios, so that each start is quick.
  wineserver -p
}

# The window lister runs inside Wine; it is built here with the cross compiler.
SPY="$RUN_DIR/winspy.exe"
build_spy() {
  local compiler
  compiler=$(command -v x86_64-w64-mingw32-g++-win32 || command -v x86_64-w64-mingw32-g++)
  "$compiler" -std=c++20 -O2 -Wall -Wextra -Wpedantic -Werror -municode -static -s \
    -o "$SPY" "$HERE/winspy.cpp" -lshell32 >"$OUT/logs/winspy-build.log" 2>&1
}

build_spy || setup_failed "winspy.exe did not build (see logs/winspy-build.log)"
start_xvfb || setup_failed "could not start Xvfb on any display from :141 on"
start_wm || setup_failed "openbox did not start (see logs/openbox.log)"
prepare_prefix || setup_failed "wineboot failed (see logs/wineboot.log)"
set_install_folders || setup_failed "winspy.exe could not tell the user's folders"
REFERENCE="$RUN_DIR/reference/morvane-sticker-$VERSION-win64"
if ! unzip -q "$ZIP" -d "$RUN_DIR/reference" || [[ ! -f "$REFERENCE/morvane-sticker.exe" ]]; then
  setup_failed "$ZIP does not unpack to morvane-sticker-$VERSION-win64/"
fi
PUBLISHER=$(pe_string "$REFERENCE/morvane-sticker.exe" CompanyName)
echo "Package tests of $VERSION ready in $(($(date +%s) - stage_start)) s on display $DISPLAY"

# ---------------------------------------------------------------------------------------------
# Running the scenarios

# Ends what a scenario left running, so that the next one starts on an empty screen.
end_leftovers() {
  local pid left=0
  while read -r pid; do
    if process_running "$pid"; then
      kill -9 "$pid" 2>/dev/null || true
      left=1
    fi
  done < <(cat "$1/pids" 2>/dev/null || true)
  # Programs that others started (an uninstaller's copy of itself, the finish page's program).
  if ((left)) || [[ -n "$(xdotool search --onlyvisible --name . 2>/dev/null)" ]]; then
    wineserver -k >/dev/null 2>&1 || true
    wineserver -p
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
  local took=$((($(now_ms) - started) / 100))
  echo "$name $((took / 10)).$((took % 10)) s" >>"$OUT/logs/timings.txt"
  if ((rc == 0)); then
    echo "PASS $name"
    passed=$((passed + 1))
  else
    echo "FAIL $name: $(cat "$dir/reason" 2>/dev/null || echo "ended with status $rc")"
    failed=$((failed + 1))
  fi
}

for scenario in "${chosen[@]}"; do
  run_scenario "$scenario"
done

echo "Package stage took $(($(date +%s) - stage_start)) s"
echo "$passed passed, $failed failed"
((failed == 0))
