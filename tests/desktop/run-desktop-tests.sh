#!/usr/bin/env bash
# Real-window tests of the Windows program: runs morvane-sticker.exe under Wine in its own Xvfb
# with a window manager, drives it with real mouse and key events through the X server and
# checks what a person sees: windows, titles, places, sizes, pixels and the settings file.
#
# Usage: tests/wine/run-wine-tests.sh PATH/TO/morvane-sticker.exe OUTPUT-DIR
# Prints "PASS name" or "FAIL name: reason" per scenario and "N passed, N failed" at the end;
# exits non-zero when anything failed. Screenshots go to OUTPUT-DIR/wine-screenshots/, the
# screen at a failure to OUTPUT-DIR/wine-failures/<scenario>.png.
set -u
# shellcheck source-path=SCRIPTDIR

if (($# != 2)); then
  echo "usage: $0 PATH/TO/morvane-sticker.exe OUTPUT-DIR" >&2
  exit 2
fi

HERE=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$2"
OUT=$(cd "$2" && pwd)
EXE=$(realpath -m "$1")
EXE_CLASS=$(basename "$EXE" | tr '[:upper:]' '[:lower:]')
EXE_CLASS=${EXE_CLASS//./\\.}
export OUT EXE EXE_CLASS

SCREEN_W=1024
SCREEN_H=768

setup_failed() {
  echo "FAIL setup: $*"
  echo "0 passed, 1 failed"
  exit 1
}

[[ -f "$EXE" ]] || setup_failed "no program at $EXE"
for tool in Xvfb openbox xdotool xwininfo xprop xdpyinfo import convert compare wine wineboot \
  wineserver; do
  command -v "$tool" >/dev/null || setup_failed "$tool is not installed"
done

RUN_DIR=$(mktemp -d "${TMPDIR:-/tmp}/morvane-wine.XXXXXX")
rm -rf "$OUT/wine-failures" "$OUT/wine-screenshots" "$OUT/wine-logs"
mkdir -p "$OUT/wine-logs"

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

start_xvfb() {
  local n
  for ((n = 90; n < 190; n++)); do
    [[ -e "/tmp/.X$n-lock" || -e "/tmp/.X11-unix/X$n" ]] && continue
    Xvfb ":$n" -screen 0 "${SCREEN_W}x${SCREEN_H}x24" -nolisten tcp -noreset -s 0 \
      >"$OUT/wine-logs/xvfb.log" 2>&1 &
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
  # The system's configuration, not the user's: Alt+F4 closes the active window.
  local config=()
  [[ -f /etc/xdg/openbox/rc.xml ]] && config=(--config-file /etc/xdg/openbox/rc.xml)
  openbox --sm-disable "${config[@]}" >"$OUT/wine-logs/openbox.log" 2>&1 &
  WM_PID=$!
  wait_until 10 wm_running
}

# ---------------------------------------------------------------------------------------------
# The Wine prefix, made afresh for every run and shared by its scenarios

export WINEPREFIX="$OUT/wine-prefix"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko installer prompts, and no desktop menu entries.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

prepare_prefix() {
  if [[ -d "$WINEPREFIX" ]]; then
    wineserver -k >/dev/null 2>&1
    rm -rf "$WINEPREFIX"
  fi
  wineboot -i >"$OUT/wine-logs/wineboot.log" 2>&1 || return 1
  # A crash prints its report to the log instead of waiting in a dialog.
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
    >>"$OUT/wine-logs/wineboot.log" 2>&1 || return 1
  wineserver -w
  # One server for all scenarios, so that each start is quick.
  wineserver -p
}

stage_start=$(date +%s)
start_xvfb || setup_failed "could not start Xvfb on any display from :90 on"
start_wm || setup_failed "openbox did not start (see wine-logs/openbox.log)"
prepare_prefix || setup_failed "wineboot failed (see wine-logs/wineboot.log)"
echo "Wine prefix ready in $(($(date +%s) - stage_start)) s on display $DISPLAY"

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
  if ! wait_until 5 no_program_windows; then
    wineserver -k >/dev/null 2>&1
    wineserver -p
  fi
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
  cp "$dir/wine.log" "$OUT/wine-logs/$name.log" 2>/dev/null
  cp "$dir/steps.log" "$OUT/wine-logs/$name.steps" 2>/dev/null
  local took=$((($(now_ms) - started) / 100))
  echo "$name $((took / 10)).$((took % 10)) s" >>"$OUT/wine-logs/timings.txt"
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

# WINE_TESTS_ONLY="name ..." runs only the named scenarios (when working on one).
for scenario in ${WINE_TESTS_ONLY:-${SCENARIOS[@]}}; do
  run_scenario "$scenario"
done

echo "Wine stage took $(($(date +%s) - stage_start)) s"
echo "$passed passed, $failed failed"
((failed == 0))
