#!/usr/bin/env bash
# Real-window tests of the program: runs it in an Xvfb of its own with openbox as the window
# manager, drives it with real mouse and key events through the X server and checks what a person
# sees: windows, titles, places, sizes, pixels, window-manager states and the settings file. Two
# targets share the driver and the scenarios: the Linux program, run natively, and the Windows
# program, run under Wine.
#
# Usage: tests/desktop/run-desktop-tests.sh linux PATH/TO/morvane-sticker OUTPUT-DIR
#        tests/desktop/run-desktop-tests.sh wine PATH/TO/morvane-sticker.exe OUTPUT-DIR
# Prints "PASS name" or "FAIL name: reason" per scenario and "N passed, N failed" at the end;
# exits non-zero when anything failed. Screenshots go to OUTPUT-DIR/screenshots/, the screen at
# a failure to OUTPUT-DIR/failures/<scenario>.png, logs to OUTPUT-DIR/logs/.
set -u
# shellcheck source-path=SCRIPTDIR

if (($# != 3)) || [[ "$1" != linux && "$1" != wine ]]; then
  echo "usage: $0 linux|wine PATH/TO/PROGRAM OUTPUT-DIR" >&2
  exit 2
fi

HERE=$(cd "$(dirname "$0")" && pwd)
KIND=$1
mkdir -p "$3"
OUT=$(cd "$3" && pwd)
EXE=$(realpath -m "$2")
EXE_CLASS=$(basename "$EXE" | tr '[:upper:]' '[:lower:]')
EXE_CLASS=${EXE_CLASS//./\\.}
export KIND OUT EXE EXE_CLASS

SCREEN_W=1024
SCREEN_H=768

setup_failed() {
  echo "FAIL setup: $*"
  echo "0 passed, 1 failed"
  exit 1
}

[[ -f "$EXE" ]] || setup_failed "no program at $EXE"
tools=(Xvfb openbox xdotool xwininfo xprop xdpyinfo xkill import convert compare)
if [[ $KIND == wine ]]; then
  tools+=(wine wineboot wineserver)
else
  tools+=(xlogo)
fi
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || setup_failed "$tool is not installed"
done

RUN_DIR=$(mktemp -d "${TMPDIR:-/tmp}/morvane-$KIND.XXXXXX")
rm -rf "$OUT/failures" "$OUT/screenshots" "$OUT/logs"
mkdir -p "$OUT/logs"

XVFB_PID=""
WM_PID=""
cleanup() {
  local pid
  cat "$RUN_DIR"/*/pid 2>/dev/null | while read -r pid; do kill -9 "$pid" 2>/dev/null; done
  # The prefix is made afresh by every run; it takes some 700 MB, so it goes at the end.
  if [[ -n "${WINEPREFIX:-}" && -d "$WINEPREFIX" ]]; then
    wineserver -k >/dev/null 2>&1
    rm -rf "$WINEPREFIX"
  fi
  [[ -n "$WM_PID" ]] && kill "$WM_PID" 2>/dev/null
  [[ -n "$XVFB_PID" ]] && kill "$XVFB_PID" 2>/dev/null
  [[ -n "$WM_PID" ]] && wait "$WM_PID" 2>/dev/null
  [[ -n "$XVFB_PID" ]] && wait "$XVFB_PID" 2>/dev/null
  rm -rf "$RUN_DIR"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# shellcheck source=lib.sh
source "$HERE/lib.sh"

# ---------------------------------------------------------------------------------------------
# The X server and the window manager

display_up() { xdpyinfo -display "$1" >/dev/null 2>&1; }
xvfb_alive() { kill -0 "$XVFB_PID" 2>/dev/null; }
xvfb_ready() { display_up "$1" || ! xvfb_alive; }

# The screen's own resolution is 96 DPI, as a desktop's usually is; a scenario that wants another
# sets Xft.dpi.
start_xvfb() {
  local n
  for ((n = 90; n < 190; n++)); do
    [[ -e "/tmp/.X$n-lock" || -e "/tmp/.X11-unix/X$n" ]] && continue
    Xvfb ":$n" -screen 0 "${SCREEN_W}x${SCREEN_H}x24" -dpi 96 -nolisten tcp -noreset -s 0 \
      >"$OUT/logs/xvfb.log" 2>&1 &
    XVFB_PID=$!
    # Another server may take the number between the test and the start: then ours fails and
    # the lock file names the other one; try the next number.
    if wait_until 10 xvfb_ready ":$n" && xvfb_alive &&
      [[ "$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null)" == "$XVFB_PID" ]]; then
      export DISPLAY=":$n"
      return 0
    fi
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=""
  done
  return 1
}

wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

start_wm() {
  # The system's configuration, not the user's: Alt+F4 closes the active window, Alt+drag moves.
  local config=()
  [[ -f /etc/xdg/openbox/rc.xml ]] && config=(--config-file /etc/xdg/openbox/rc.xml)
  openbox --sm-disable "${config[@]}" >"$OUT/logs/openbox.log" 2>&1 &
  WM_PID=$!
  wait_until 10 wm_running
}

# ---------------------------------------------------------------------------------------------
# The target: the Wine prefix, made afresh for every run and shared by its scenarios, or the
# stand-in opener that the Linux program finds first on its PATH.

prepare_wine() {
  export WINEPREFIX="$OUT/wine-prefix"
  export WINEARCH=win64
  export WINEDEBUG=-all
  # No Mono or Gecko installer prompts, and no desktop menu entries.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  if [[ -d "$WINEPREFIX" ]]; then
    wineserver -k >/dev/null 2>&1
    rm -rf "$WINEPREFIX"
  fi
  wineboot -i >"$OUT/logs/wineboot.log" 2>&1 || return 1
  # A crash prints its report to the log instead of waiting in a dialog.
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
    >>"$OUT/logs/wineboot.log" 2>&1 || return 1
  wineserver -w
  # One server for all scenarios, so that each start is quick.
  wineserver -p
}

# The stand-in records each call as its arguments, each ended by a NUL, in a file of its own in
# $OPENED_DIR, and exits with $OPENER_STATUS (0 unless a scenario says otherwise).
prepare_linux() {
  STANDIN_BIN="$RUN_DIR/bin"
  mkdir -p "$STANDIN_BIN"
  cat >"$STANDIN_BIN/xdg-open" <<'STANDIN'
#!/bin/sh
dir=${OPENED_DIR:?}
mkdir -p "$dir"
n=$(find "$dir" -type f | wc -l)
printf '%s\0' "$@" >"$dir/call-$n"
exit "${OPENER_STATUS:-0}"
STANDIN
  chmod +x "$STANDIN_BIN/xdg-open"
  export STANDIN_BIN
  # The about box's addresses, as the build that made the program set them.
  local cache
  cache="$(dirname "$EXE")/CMakeCache.txt"
  AUTHOR_EMAIL=author@example.org
  AUTHOR_HOMEPAGE=https://www.example.org/
  if [[ -f "$cache" ]]; then
    AUTHOR_EMAIL=$(sed -n 's/^MORVANE_AUTHOR_EMAIL:[A-Z]*=//p' "$cache")
    AUTHOR_HOMEPAGE=$(sed -n 's/^MORVANE_AUTHOR_HOMEPAGE:[A-Z]*=//p' "$cache")
  fi
  export AUTHOR_EMAIL AUTHOR_HOMEPAGE
}

stage_start=$(date +%s)
start_xvfb || setup_failed "could not start Xvfb on any display from :90 on"
start_wm || setup_failed "openbox did not start (see logs/openbox.log)"
if [[ $KIND == wine ]]; then
  prepare_wine || setup_failed "wineboot failed (see logs/wineboot.log)"
  echo "Wine prefix ready in $(($(date +%s) - stage_start)) s on display $DISPLAY"
else
  prepare_linux
  echo "Linux target on display $DISPLAY"
fi

# ---------------------------------------------------------------------------------------------
# Running the scenarios

# shellcheck source=scenarios.sh
source "$HERE/scenarios.sh"

# Ends what a scenario left running, so that the next one starts on an empty screen.
end_leftovers() {
  local pid
  pid=$(cat "$1/pid" 2>/dev/null) || return 0
  PROGRAM_PID=$pid
  if program_running; then
    kill -9 "$pid" 2>/dev/null
    wait_until 5 program_ended
  fi
  if ! wait_until 5 no_program_windows && [[ $KIND == wine ]]; then
    wineserver -k >/dev/null 2>&1
    wineserver -p
  fi
  # A scenario's X resources and stand-in windows end with it.
  xprop -root -remove RESOURCE_MANAGER 2>/dev/null
  [[ -f "$1/helper-pid" ]] && while read -r pid; do kill "$pid" 2>/dev/null; done <"$1/helper-pid"
}

passed=0
failed=0
run_scenario() {
  local name=$1 started
  local dir="$RUN_DIR/$name"
  mkdir -p "$dir/work"
  started=$(now_ms)
  (
    SCENARIO=$name
    SCENARIO_DIR=$dir
    WORKDIR=$dir/work
    "scenario_$name"
  )
  local rc=$?
  end_leftovers "$dir"
  cp "$dir/program.log" "$OUT/logs/$name.log" 2>/dev/null
  cp "$dir/steps.log" "$OUT/logs/$name.steps" 2>/dev/null
  local took=$((($(now_ms) - started) / 100))
  echo "$name $((took / 10)).$((took % 10)) s" >>"$OUT/logs/timings.txt"
  if ((rc == 0)); then
    echo "PASS $name"
    passed=$((passed + 1))
  else
    local reason
    reason=$(cat "$dir/reason" 2>/dev/null || echo "ended with status $rc")
    echo "FAIL $name: $reason"
    failed=$((failed + 1))
  fi
}

# DESKTOP_TESTS_ONLY="name ..." runs only the named scenarios (when working on one).
if [[ $KIND == wine ]]; then
  scenarios=("${SCENARIOS[@]}")
else
  scenarios=("${SCENARIOS[@]}" "${LINUX_SCENARIOS[@]}")
fi
for scenario in ${DESKTOP_TESTS_ONLY:-${scenarios[@]}}; do
  run_scenario "$scenario"
done

echo "$KIND stage took $(($(date +%s) - stage_start)) s"
echo "$passed passed, $failed failed"
((failed == 0))
