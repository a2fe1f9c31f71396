#!/usr/bin/env bash
# The Windows program's soak under Wine: the program as it ships, in an Xvfb of its own with
# openbox, driven by real input: CYCLES openings and closings of the options dialog and of the
# about box, then TICKS ticks of the sticker's refresh timer, delivered as the system delivers
# them. Its resident memory, its GDI objects and its USER objects, counted from outside by
# soak_probe.exe, must come back to where they stood after the first cycles.
# Usage: tests/soak/run-wine-soak.sh PATH/TO/morvane-sticker.exe PATH/TO/soak_probe.exe OUTPUT-DIR
# Environment: SOAK_CYCLES (1000), SOAK_TICKS (10000), SOAK_SLACK_KB (512).
# shellcheck source-path=SCRIPTDIR
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../lib/session.sh
source "$HERE/../lib/session.sh"

EXE=$(realpath "$1")
PROBE=$(realpath "$2")
OUT=$(mkdir -p "$3" && realpath "$3")
CYCLES=${SOAK_CYCLES:-1000}
TICKS=${SOAK_TICKS:-10000}
SLACK_KB=${SOAK_SLACK_KB:-512}
EXE_CLASS=$(basename "$EXE")
WORKDIR="$OUT/work"
mkdir -p "$WORKDIR"

PROGRAM_PID=""
cleanup() {
  if [[ -n "$PROGRAM_PID" ]]; then kill "$PROGRAM_PID" 2>/dev/null || true; fi
  end_session
}
trap cleanup EXIT

fail() {
  screenshot "$OUT/failure.png" || true
  echo "soak FAILED: $*" >&2
  exit 1
}

start_session "$OUT/session" openbox wine --base 150 || fail "the session did not start"

# ---------------------------------------------------------------------------------------------

program_windows() { xdotool search --onlyvisible --class "^${EXE_CLASS}\$" 2>/dev/null; }
window_count() { program_windows | wc -l; }
# The program's resident memory in KB: Wine's loader becomes the program in the process started.
resident_kb() { awk '/^VmRSS/{print $2}' "/proc/$PROGRAM_PID/status"; }
# objects: sets GDI and USER to what the program holds now.
objects() {
  local line
  line=$(wine "$PROBE" objects "$EXE_CLASS" 2>>"$OUT/probe.log") ||
    fail "soak_probe could not count the program's objects (see probe.log)"
  read -r _ GDI _ USER <<<"${line//$'\r'/}"
}
# ticks N: N ticks of the sticker's refresh timer, DayTimer (the third row of its design; a
# window's timer ids are 1 + the row), 10 ms apart, so that its text changes every hundred.
ticks() {
  wine "$PROBE" tick "$EXE_CLASS" 3 "$1" 10 2>>"$OUT/probe.log" ||
    fail "the sticker did not take the ticks (see probe.log)"
}

windows_are() { (($(window_count) == $1)); }

# A settings file: target 2040-01-01, topmost, English, so no dialog opens at the start.
printf '\x00\x00\x00\x00\x00\xf8\xe8\x40\xff\xff\xff\xff\x00' >"$WORKDIR/Quelbin.dat"

start() {
  (cd "$WORKDIR" && exec wine "$EXE") >>"$OUT/program.log" 2>&1 &
  PROGRAM_PID=$!
  wait_until 30 windows_are 1 || fail "the sticker did not appear"
}

# One cycle each: the options button, Enter applies and closes; the about button, Escape closes.
cycle() {
  xdotool mousemove 246 10 click 1
  wait_until 10 windows_are 2 || fail "the options dialog did not open (cycle $1)"
  xdotool key Return
  wait_until 10 windows_are 1 || fail "the options dialog did not close (cycle $1)"
  xdotool mousemove 26 10 click 1
  wait_until 10 windows_are 2 || fail "the about box did not open (cycle $1)"
  xdotool key Escape
  wait_until 10 windows_are 1 || fail "the about box did not close (cycle $1)"
  xdotool mousemove 1000 740
}

# check_flat WHAT: resident memory within the slack, GDI and USER objects as they were.
check_flat() {
  echo "soak: $1: resident ${rss_before} -> ${rss_after} KB, GDI objects ${gdi_before} ->" \
    "${gdi_after}, USER objects ${user_before} -> ${user_after}"
  ((gdi_after == gdi_before)) || fail "GDI objects ${gdi_before} -> ${gdi_after}"
  ((user_after == user_before)) || fail "USER objects ${user_before} -> ${user_after}"
  ((rss_after <= rss_before + SLACK_KB)) || fail "resident memory grew by $((rss_after - rss_before)) KB"
}
measure_before() {
  rss_before=$(resident_kb)
  objects
  gdi_before=$GDI user_before=$USER
}
measure_after() {
  rss_after=$(resident_kb)
  objects
  gdi_after=$GDI user_after=$USER
}

start
for ((i = 1; i <= 20; i++)); do cycle "$i"; done
measure_before
started=$(date +%s)
for ((i = 21; i <= CYCLES + 20; i++)); do cycle "$i"; done
measure_after
check_flat "$CYCLES dialog and about-box cycles in $(($(date +%s) - started)) s"

# Ticks: the sticker left alone, its refresh timer's ticks delivered one after the other, what
# each changed painted before the next.
ticks 500
measure_before
started=$(date +%s)
ticks "$TICKS"
measure_after
check_flat "$TICKS ticks in $(($(date +%s) - started)) s"
echo "soak: passed"
