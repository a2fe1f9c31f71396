# shellcheck shell=bash disable=SC2034  # its variables are read by the files that source it
# The scenario's subshell sets its folders, which the steps read within it.
# shellcheck disable=SC2030,SC2031
# A scenario's run and record, shared by the runners of scenarios: a subshell of its own, its
# steps log and its failure with a screenshot. Sourced after session.sh (screenshot,
# process_running) by a runner that sets OUT and, per scenario, SCENARIO and SCENARIO_DIR; a runner
# that starts the program as PROGRAM_PID gets its end noted in the reason.

# step TEXT: notes what the scenario does, with the time, in its steps log (before any scenario,
# in OUT/logs/setup.steps).
step() {
  local log=${SCENARIO_DIR:+$SCENARIO_DIR/steps.log}
  echo "$(now_ms) $*" >>"${log:-$OUT/logs/setup.steps}"
}

# Ends the scenario (which runs in a subshell) with a reason and a screenshot of the screen as it
# is at that moment.
fail() {
  screenshot "$OUT/failures/$SCENARIO.png"
  local reason="$*"
  if [[ -n "${PROGRAM_PID:-}" ]] && ! process_running "$PROGRAM_PID"; then
    reason+=" (the program had ended: see logs/$SCENARIO.log)"
  fi
  printf '%s\n' "$reason" >"$SCENARIO_DIR/reason"
  exit 1
}

# play_scenario NAME DIR: runs scenario_NAME in a subshell of its own, with SCENARIO,
# SCENARIO_DIR (DIR) and a fresh working directory WORKDIR (DIR/work); returns its status.
play_scenario() {
  mkdir -p "$2/work"
  (
    SCENARIO=$1
    SCENARIO_DIR=$2
    WORKDIR=$2/work
    "scenario_$1"
  )
}

# open_other_window SECONDS GEOMETRY: another program's window (xlogo at GEOMETRY), which ends with
# the scenario; waits up to SECONDS for it to show and sets OTHER to its id.
open_other_window() {
  xlogo -geometry "$2" >/dev/null 2>&1 &
  echo $! >>"$SCENARIO_DIR/helper-pid"
  wait_until "$1" other_window_shown || fail "the other program's window did not appear"
  OTHER=$(other_window)
}
other_window() { xdotool search --onlyvisible --class '^XLogo$' 2>/dev/null | head -1; }
other_window_shown() { [[ -n "$(other_window)" ]]; }
