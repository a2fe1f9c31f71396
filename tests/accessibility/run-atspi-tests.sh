#!/usr/bin/env bash
# Accessibility tests of the Linux program: runs it in an Xvfb of its own with openbox, on a
# private D-Bus session with the accessibility bus, and beside it the AT-SPI probe, which reads
# the program as Orca does and presses its buttons through their actions. Each case starts the
# program afresh in its own working directory with a settings file the probe wrote. First, with
# no accessibility bus yet, the program must load none of the accessibility libraries.
#
# Usage: tests/accessibility/run-atspi-tests.sh PATH/TO/morvane-sticker OUTPUT-DIR
# Prints the probe's "PASS case: group" and "FAIL case: group: reason" lines and "N passed,
# N failed" per case at the end; exits non-zero when anything failed. In OUTPUT-DIR:
# atspi-failures/<case>.png, the screen when a case failed; atspi-logs/, the probe's and the
# program's output per case and the logs of Xvfb, the window manager and the bus.
# A11Y_CASES_ONLY="name ..." runs only the named cases; ATSPI_WM=xfwm4 or metacity runs them
# under that window manager; ATSPI_ORCA=1 adds the case of Orca itself.
# shellcheck source-path=SCRIPTDIR
set -u

HERE=$(cd "$(dirname "$0")" && pwd)

if (($# != 2)); then
  echo "usage: $0 PATH/TO/morvane-sticker OUTPUT-DIR" >&2
  exit 2
fi

# A session bus of its own, which nothing else on the machine talks to.
if [[ -z "${MORVANE_ATSPI_SESSION:-}" ]]; then
  command -v dbus-run-session >/dev/null || {
    echo "FAIL setup: dbus-run-session is not installed"
    echo "0 passed, 1 failed"
    exit 1
  }
  MORVANE_ATSPI_SESSION=1 exec dbus-run-session -- "$0" "$@"
fi

# shellcheck source=../lib/session.sh
source "$HERE/../lib/session.sh"
# shellcheck source=../lib/sticker.sh
source "$HERE/../lib/sticker.sh"

mkdir -p "$2"
OUT=$(cd "$2" && pwd)
PROGRAM=$(realpath -m "$1")
PROBE="$HERE/atspi_probe.py"
PYTHON=/usr/bin/python3 # Debian's, which has pyatspi
LAUNCHER=/usr/libexec/at-spi-bus-launcher

# The cases: name, language (0 English, 1 German), the target date in days from today.
CASES=(
  "english 0 10"
  "german 1 10"
  "target_passed 0 -3"
  "wayland_session 1 10" # last: it takes the bus's address off the root window
)

PROBE_TIMEOUT=120 # one case

[[ -x "$PROGRAM" ]] || setup_failed "no program at $PROGRAM"
[[ -x "$LAUNCHER" ]] || setup_failed "at-spi-bus-launcher is not installed"
"$PYTHON" -c 'import pyatspi' 2>/dev/null || setup_failed "python3-pyatspi is not installed"
# ATSPI_WM names another window manager of the real-window tests' (openbox by default).
WM=${ATSPI_WM:-openbox}
need_tools Xvfb "${WM%-composited}" xdpyinfo xprop xwininfo xdotool import timeout

RUN_DIR=$(mktemp -d "${TMPDIR:-/tmp}/morvane-atspi.XXXXXX")
rm -rf "$OUT/atspi-failures" "$OUT/atspi-logs"
mkdir -p "$OUT/atspi-logs"
LOGS="$OUT/atspi-logs"

PROGRAM_PID=""
LAUNCHER_PID=""
ORCA_PID=""
cleanup() {
  [[ -n "$PROGRAM_PID" ]] && kill -9 "$PROGRAM_PID" 2>/dev/null
  [[ -n "$ORCA_PID" ]] && kill -9 "$ORCA_PID" 2>/dev/null
  [[ -n "$LAUNCHER_PID" ]] && kill "$LAUNCHER_PID" 2>/dev/null
  end_session
  rm -rf "$RUN_DIR"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

about_box_texts "$PROGRAM"

make_standin_opener "$RUN_DIR/bin"

started=$(date +%s)
# The first free display from :140 on; 96 DPI, the sizes the probe expects.
start_xvfb 140 "$LOGS" -dpi 96 || setup_failed "could not start Xvfb on any display from :140 on"
start_wm "$WM" "$LOGS" || setup_failed "$WM did not start (see atspi-logs/$WM.log)"
unset AT_SPI_BUS_ADDRESS NO_AT_BRIDGE

program_running() { process_running "$PROGRAM_PID"; }
program_ended() { ! program_running; }
program_mapped() {
  local id
  for id in $(xdotool search --pid "$PROGRAM_PID" 2>/dev/null); do
    window_geometry "$id" && return 0
  done
  return 1
}

stop_program() {
  if program_running; then
    kill -9 "$PROGRAM_PID" 2>/dev/null
    wait_until 5 program_ended
  fi
  wait "$PROGRAM_PID" 2>/dev/null
  PROGRAM_PID=""
}

passed=0
failed=0

# report_here NAME WHAT REASON: a case this runner checks itself: "PASS NAME: WHAT" for no
# REASON, else "FAIL NAME: REASON" with the screen kept.
report_here() {
  if [[ -z "$3" ]]; then
    echo "PASS $1: $2"
    passed=$((passed + 1))
  else
    echo "FAIL $1: $3"
    screenshot "$OUT/atspi-failures/$1.png"
    failed=$((failed + 1))
  fi
}

# With no accessibility bus the program stays as it was: none of the libraries loaded, one
# thread, and nothing of the bridge on its X connection.
check_no_bus() {
  local work="$RUN_DIR/no_bus" reason=""
  mkdir -p "$work"
  # A window manager of GTK (xfwm4, metacity) starts a bus launcher on its own session bus, which
  # puts its address on the root window: taken off, the display has no bus for the program.
  xprop -root -remove AT_SPI_BUS
  (cd "$work" && "$PYTHON" "$PROBE" settings 0 10)
  (cd "$work" && exec "$PROGRAM") >"$LOGS/no_bus.program.log" 2>&1 &
  PROGRAM_PID=$!
  if ! wait_until 10 program_mapped; then
    reason="the sticker did not appear"
  elif grep -E 'lib(atk|glib|gobject|dbus|atspi)' "/proc/$PROGRAM_PID/maps" >"$LOGS/no_bus.maps"; then
    reason="loaded without a bus: $(sed 's/.* //' "$LOGS/no_bus.maps" | sort -u | tr '\n' ' ')"
  elif (($(find "/proc/$PROGRAM_PID/task" -mindepth 1 -maxdepth 1 | wc -l) != 1)); then
    reason="more than one thread"
  fi
  report_here no_bus "no accessibility library loaded without a bus" "$reason"
  stop_program
}

bus_up() { xprop -root AT_SPI_BUS 2>/dev/null | grep -q 'unix:'; }

start_bus() {
  "$LAUNCHER" --launch-immediately >"$LOGS/bus.log" 2>&1 &
  LAUNCHER_PID=$!
  wait_until 10 bus_up
}

run_case() {
  local name=$1 language=$2 days=$3 environment=()
  # A Wayland session: the program runs on XWayland, whose root window the bus launcher leaves
  # alone, and finds the bus through the session bus.
  if [[ $name == wayland_session ]]; then
    xprop -root -remove AT_SPI_BUS
    environment=(WAYLAND_DISPLAY=morvane-test-wayland)
  fi
  local work="$RUN_DIR/$name" log="$LOGS/$name"
  mkdir -p "$work"
  if ! (cd "$work" && "$PYTHON" "$PROBE" settings "$language" "$days") >"$log.probe.log" 2>&1; then
    echo "FAIL $name: the probe could not write the settings file"
    failed=$((failed + 1))
    return
  fi
  export OPENED_DIR="$work/opened"
  (cd "$work" && PATH="$RUN_DIR/bin:$PATH" exec env "${environment[@]}" "$PROGRAM") \
    >"$log.program.log" 2>&1 &
  PROGRAM_PID=$!
  (cd "$work" && timeout "$PROBE_TIMEOUT" "$PYTHON" "$PROBE" check "$PROGRAM_PID") \
    >>"$log.probe.log" 2>&1
  report_probe "$name" $? "$log.probe.log" "$OUT/atspi-failures" "$PROBE_TIMEOUT"
  stop_program
}

# Orca itself, with its debug output to a file and mouse review on: the pointer rests on each of
# the sticker's buttons in turn, and Orca speaks its name. No speech server: Orca writes what it
# would say to its debug output all the same. Orca runs once per user, so only a run that asks for
# it (ATSPI_ORCA=1) has this case.
ORCA_BUTTONS=("Bound Sticker to Right" "About Program" "Program Option" "Exit Program")
ORCA_CENTRES=("$DOCK_X" "$ABOUT_X" "$OPTIONS_X" "$EXIT_X")

# Orca refuses to start while another Orca of the same user runs, even one that is ending.
no_other_orca() { ! pgrep -u "$(id -u)" -x orca >/dev/null; }

orca_said() { grep -qsF "SPEECH OUTPUT: '$1" "$ORCA_DEBUG"; }
# Orca reviews what lies under the pointer when it moves, once it knows the windows: the pointer
# goes to X,Y and a pixel aside in turn until Orca has said TEXT.
ORCA_NUDGE=0
orca_said_at() {
  ORCA_NUDGE=$((1 - ORCA_NUDGE))
  xdotool mousemove $(($2 + ORCA_NUDGE)) "$3"
  orca_said "$1"
}

check_orca() {
  local work="$RUN_DIR/orca" reason="" i
  ORCA_DEBUG="$LOGS/orca.debug.log"
  mkdir -p "$work/prefs" "$work/home" "$work/run"
  chmod 700 "$work/run"
  cat >"$work/prefs/user-settings.conf" <<'SETTINGS'
{"general": {"enableMouseReview": true, "speechServerFactory": "none",
             "activeProfile": ["Default", "default"], "startingProfile": ["Default", "default"]},
 "profiles": {"default": {"profile": ["Default", "default"], "pronunciations": {},
                          "keybindings": {}}},
 "pronunciations": {}, "keybindings": {}}
SETTINGS
  echo 'import orca.settings; orca.settings.speechFactoryModules = []' \
    >"$work/prefs/orca-customizations.py"
  (cd "$work" && "$PYTHON" "$PROBE" settings 0 10)
  (cd "$work" && exec "$PROGRAM") >"$LOGS/orca.program.log" 2>&1 &
  PROGRAM_PID=$!
  wait_until 30 no_other_orca
  HOME="$work/home" XDG_RUNTIME_DIR="$work/run" orca -u "$work/prefs" --debug-file "$ORCA_DEBUG" \
    >"$LOGS/orca.log" 2>&1 &
  ORCA_PID=$!
  if ! wait_until 10 program_mapped; then
    reason="the sticker did not appear"
  elif ! wait_until 30 orca_said "Morvane Sticker frame"; then
    reason="Orca did not announce the sticker (see atspi-logs/orca.log and orca.debug.log)"
    if grep -qs 'already running' "$LOGS/orca.log"; then
      reason="Orca did not start: another Orca of this user runs (pgrep -x orca)"
    fi
  else
    for i in "${!ORCA_BUTTONS[@]}"; do
      if ! wait_until 10 orca_said_at "${ORCA_BUTTONS[i]} push button" \
        $((WX + ORCA_CENTRES[i])) $((WY + BUTTON_Y)); then
        reason="with the pointer on it, Orca did not say \"${ORCA_BUTTONS[i]} push button\""
        break
      fi
    done
  fi
  kill "$ORCA_PID" 2>/dev/null
  wait "$ORCA_PID" 2>/dev/null
  report_here orca "Orca announces the sticker and its four buttons by name as the pointer reaches them" \
    "$reason"
  stop_program
}

selected() { [[ -z "${A11Y_CASES_ONLY:-}" || " $A11Y_CASES_ONLY " == *" $1 "* ]]; }

selected no_bus && check_no_bus
start_bus || setup_failed "the accessibility bus did not start (see atspi-logs/bus.log)"
echo "Accessibility bus ready in $(($(date +%s) - started)) s on display $DISPLAY"

if [[ "${ATSPI_ORCA:-}" == 1 ]] && selected orca; then
  command -v orca >/dev/null || setup_failed "orca is not installed"
  check_orca
fi
for entry in "${CASES[@]}"; do
  selected "${entry%% *}" || continue
  # shellcheck disable=SC2086  # the entry is three words
  run_case $entry
done

echo "Accessibility tests took $(($(date +%s) - started)) s"
echo "$passed passed, $failed failed"
((failed == 0))
