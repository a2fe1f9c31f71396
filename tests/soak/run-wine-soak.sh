#!/usr/bin/env bash
# The Windows program's soak under Wine: the test build (morvane-sticker-test.exe, which counts
# the GDI objects it makes and frees and its timer ticks, and can run its timers faster) in an
# Xvfb of its own with openbox, driven by real input: CYCLES openings and closings of the options
# dialog and of the about box, then TICKS timer ticks untouched. Its resident memory and its GDI
# count must come back to where they stood after the first cycles.
# Usage: tests/soak/run-wine-soak.sh PATH/TO/morvane-sticker-test.exe OUTPUT-DIR
# Environment: SOAK_CYCLES (1000), SOAK_TICKS (10000), SOAK_SLACK_KB (512).
# shellcheck source-path=SCRIPTDIR
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../lib/session.sh
source "$HERE/../lib/session.sh"

EXE=$(realpath "$1")
OUT=$(mkdir -p "$2" && realpath "$2")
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

start_xvfb 150 "$OUT" || fail "no free display for Xvfb"
start_openbox "$OUT" || fail "openbox did not start"
make_wine_prefix "$OUT/wine-prefix" "$OUT" || fail "wineboot failed"

# ---------------------------------------------------------------------------------------------

program_windows() { xdotool search --onlyvisible --class "^${EXE_CLASS}\$" 2>/dev/null; }
window_count() { program_windows | wc -l; }
# The program's resident memory in KB: Wine's loader becomes the program in the process started.
resident_kb() { awk '/^VmRSS/{print $2}' "/proc/$PROGRAM_PID/status"; }
stat_of() { awk -v k="$1" '$1 == k {print $2}' "$WORKDIR/morvane-test-stats.txt" 2>/dev/null; }

windows_are() { (($(window_count) == $1)); }
# Each cycle closes two windows, and each close writes the figures.
closes_reached() { local c; c=$(stat_of closes); [[ -n "$c" ]] && ((c >= $1)); }
ticks_reached() { local t; t=$(stat_of ticks); [[ -n "$t" ]] && ((t >= $1)); }

# A settings file: target 2040-01-01, topmost, English, so no dialog opens at the start.
printf '\x00\x00\x00\x00\x00\xf8\xe8\x40\xff\xff\xff\xff\x00' >"$WORKDIR/Quelbin.dat"

start() {
  rm -f "$WORKDIR/morvane-test-stats.txt"
  (cd "$WORKDIR" && MORVANE_TIMER_DIVISOR=$1 exec wine "$EXE") >>"$OUT/program.log" 2>&1 &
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

# The timers run ten times faster during the cycles, so a press takes 10 ms, not 100.
start 10
for ((i = 1; i <= 20; i++)); do cycle "$i"; done
wait_until 10 closes_reached 40 || fail "no figures from the test build"
rss_before=$(resident_kb)
gdi_before=$(stat_of gdi)
started=$(date +%s)
for ((i = 21; i <= CYCLES + 20; i++)); do cycle "$i"; done
wait_until 10 closes_reached $((2 * (CYCLES + 20))) || fail "the last closes wrote no figures"
rss_after=$(resident_kb)
gdi_after=$(stat_of gdi)
echo "soak: $CYCLES dialog and about-box cycles in $(($(date +%s) - started)) s:" \
  "resident ${rss_before} -> ${rss_after} KB, GDI objects ${gdi_before} -> ${gdi_after}"
((gdi_after == gdi_before)) || fail "GDI objects ${gdi_before} -> ${gdi_after}"
((rss_after <= rss_before + SLACK_KB)) || fail "resident memory grew by $((rss_after - rss_before)) KB"
kill "$PROGRAM_PID" 2>/dev/null || true
wineserver -k >/dev/null 2>&1 || true
wait_until 10 windows_are 0 || true

# Ticks: every timer a hundred times faster, the sticker left alone.
start 100
wait_until 60 ticks_reached 500 || fail "the sticker's timers did not tick"
rss_before=$(resident_kb)
gdi_before=$(stat_of gdi)
started=$(date +%s)
wait_until $((TICKS / 50 + 120)) ticks_reached $((TICKS + 500)) || fail "fewer than $TICKS ticks"
rss_after=$(resident_kb)
gdi_after=$(stat_of gdi)
echo "soak: $TICKS ticks in $(($(date +%s) - started)) s:" \
  "resident ${rss_before} -> ${rss_after} KB, GDI objects ${gdi_before} -> ${gdi_after}"
((gdi_after == gdi_before)) || fail "GDI objects ${gdi_before} -> ${gdi_after}"
((rss_after <= rss_before + SLACK_KB)) || fail "resident memory grew by $((rss_after - rss_before)) KB"
echo "soak: passed"
