# shellcheck shell=bash
# The test command's stages, one after the other (what runs side by side is CTest's to run, in
# tests/realwindow/), sourced by scripts/test.sh. `stage NAME LOG LIMIT COMMAND...` runs COMMAND
# for at most LIMIT minutes (then TERM, and KILL 30 s later), its output to LOG (its last lines
# shown when it passes, all of it when it fails) or to this terminal for `-`. The first stage that
# fails ends the test command, as the later ones need what it builds; `stages_summary` prints each
# stage's outcome and time.
#
# A stage runs in the background under `timeout`, in a process group of its own that a Ctrl-C here
# does not reach, so that a signal reaches this shell at once and the stage ends with it.
STAGE_RESULTS=()
STAGE_PID=""
trap '[[ -z "$STAGE_PID" ]] || kill -TERM "$STAGE_PID" 2>/dev/null' EXIT
trap 'exit 130' INT TERM

stage() {
  local name=$1 log=$2 limit=$3 since=$SECONDS rc=0 word=passed note="" line
  shift 3
  echo "== $name"
  if [[ "$log" == - ]]; then
    timeout --kill-after=30 "${limit}m" "$@" &
  else
    mkdir -p "$(dirname "$log")"
    timeout --kill-after=30 "${limit}m" "$@" >"$log" 2>&1 &
  fi
  STAGE_PID=$!
  wait "$STAGE_PID" || rc=$?
  STAGE_PID=""
  local took=$((SECONDS - since))
  if [[ "$log" != - ]]; then
    if ((rc == 0)); then tail -n 4 "$log"; else cat "$log"; fi
  fi
  # `timeout` answers 124 when the stage ended on TERM, 137 when it had to be killed.
  if ((rc != 0)); then
    word=FAILED note="(status $rc)"
    if ((rc == 124 || rc == 137)) && ((took >= limit * 60)); then
      word=OVER note="(its limit: $limit min)"
    fi
  fi
  printf -v line '%-7s %-32s %3d:%02d %s' "$word" "$name" $((took / 60)) $((took % 60)) "$note"
  STAGE_RESULTS+=("${line% }")
  if ((rc != 0)); then
    echo "== FAIL $name: $word $note"
    stages_summary
    exit 1
  fi
}

stages_summary() {
  echo "== stages (minutes:seconds)"
  printf '  %s\n' "${STAGE_RESULTS[@]}"
}
