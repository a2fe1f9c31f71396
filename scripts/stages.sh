# shellcheck shell=bash
# The test command's stages, one after the other: each is one line of a name, a log, a time limit
# and a command (`stage`). A stage that runs over its limit is ended with all it started, its log
# is printed and the test command fails. Sourced by scripts/test.sh; what runs side by side is
# CTest's to run (tests/realwindow/).

STAGE_RESULTS=()
STAGE_FAILED=0
RUNNING=()

# Every stage runs under `timeout`, in a process group of its own that a Ctrl-C here does not
# reach, and in the background, so that a signal reaches this shell at once: what still runs
# ends with the test command, however it ends.
end_running() {
  local pid
  for pid in "${RUNNING[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
}
trap end_running EXIT
trap 'exit 130' INT TERM

# start_limited LIMIT LOG COMMAND...: starts COMMAND for at most LIMIT minutes (then TERM, and
# KILL 30 s later), its output to LOG or, for `-`, to this terminal; sets STARTED to its pid.
start_limited() {
  local limit=$1 log=$2
  shift 2
  if [[ "$log" == - ]]; then
    timeout --kill-after=30 "${limit}m" "$@" &
  else
    mkdir -p "$(dirname "$log")"
    timeout --kill-after=30 "${limit}m" "$@" >"$log" 2>&1 &
  fi
  STARTED=$!
  RUNNING+=("$STARTED")
}

# no_longer_running PID: takes PID off the list of what runs.
no_longer_running() {
  local pid left=()
  for pid in "${RUNNING[@]}"; do [[ "$pid" == "$1" ]] || left+=("$pid"); done
  RUNNING=("${left[@]}")
}

# stage_record NAME LIMIT STATUS SINCE: notes the stage's outcome and time (from SINCE, in
# SECONDS) for stages_summary and, when it failed, says how.
stage_record() {
  local name=$1 limit=$2 rc=$3 took=$((SECONDS - $4)) line
  printf -v line '%-32s %3d:%02d' "$name" $((took / 60)) $((took % 60))
  if ((rc == 0)); then
    STAGE_RESULTS+=("passed  $line")
    return
  fi
  STAGE_FAILED=1
  # `timeout` answers 124 when the stage ended on TERM, 137 when it had to be killed.
  if ((rc == 124 || rc == 137)) && ((took >= limit * 60)); then
    STAGE_RESULTS+=("OVER    $line (its limit: $limit min)")
    echo "== FAIL $name: ran over its time limit ($limit min) and was ended"
  else
    STAGE_RESULTS+=("FAILED  $line (status $rc)")
    echo "== FAIL $name: ended with status $rc"
  fi
}

# stages_summary: one line per stage that ran, with its time; fails when any stage failed.
stages_summary() {
  echo "== stages (minutes:seconds)"
  printf '  %s\n' "${STAGE_RESULTS[@]}"
  return "$STAGE_FAILED"
}

# stage NAME LOG LIMIT COMMAND...: runs COMMAND now for at most LIMIT minutes, its output to LOG
# (its last lines shown when it passes, all of it when it fails) or to this terminal for `-`.
# The test command ends when a stage fails: the later ones need what it builds.
stage() {
  local name=$1 log=$2 limit=$3 since=$SECONDS rc=0
  shift 3
  echo "== $name"
  start_limited "$limit" "$log" "$@"
  wait "$STARTED" || rc=$?
  no_longer_running "$STARTED"
  if [[ "$log" != - ]]; then
    if ((rc == 0)); then tail -n 4 "$log"; else cat "$log"; fi
  fi
  stage_record "$name" "$limit" "$rc" "$since"
  if ((rc != 0)); then
    stages_summary || exit 1
  fi
}
