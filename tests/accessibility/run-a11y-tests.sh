#!/usr/bin/env bash
# Accessibility tests of the Windows program: runs morvane-sticker.exe under Wine in an Xvfb of
# its own with openbox, and beside it the accessibility probe, which reads the program as a
# screen reader does and presses its buttons through their default actions. Each case starts the
# program afresh in its own working directory with a settings file the probe wrote.
#
# Usage: tests/accessibility/run-a11y-tests.sh PATH/TO/morvane-sticker.exe PATH/TO/a11y_probe.exe
#        OUTPUT-DIR
# Prints the probe's "PASS case: group" and "FAIL case: group: reason" lines and "N passed,
# N failed" per case at the end; exits non-zero when anything failed. In OUTPUT-DIR:
# a11y-failures/<case>.png, the screen when a case failed; a11y-logs/, the probe's and the
# program's output per case and the logs of Xvfb, openbox and wineboot; a11y-prefix/, the Wine
# prefix while the run lasts. A11Y_CASES_ONLY="name ..." runs only the named cases.
# shellcheck source-path=SCRIPTDIR
set -u

HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../lib/session.sh
source "$HERE/../lib/session.sh"

if (($# != 3)); then
  echo "usage: $0 PATH/TO/morvane-sticker.exe PATH/TO/a11y_probe.exe OUTPUT-DIR" >&2
  exit 2
fi

mkdir -p "$3"
OUT=$(cd "$3" && pwd)
EXE=$(realpath -m "$1")
PROBE=$(realpath -m "$2")

# The cases: name, language (0 English, 1 German), the target date in days from today.
CASES=(
  "english 0 10"
  "german 1 10"
  "target_passed 0 -3"
)

PROBE_TIMEOUT=120 # one case, Wine's start included

[[ -f "$EXE" ]] || setup_failed "no program at $EXE"
[[ -f "$PROBE" ]] || setup_failed "no probe at $PROBE"
need_tools Xvfb openbox xdpyinfo xprop import wine wineboot wineserver timeout

RUN_DIR=$(mktemp -d "${TMPDIR:-/tmp}/morvane-a11y.XXXXXX")
rm -rf "$OUT/a11y-failures" "$OUT/a11y-logs"
mkdir -p "$OUT/a11y-logs"

PROGRAM_PID=""
cleanup() {
  [[ -n "$PROGRAM_PID" ]] && kill -9 "$PROGRAM_PID" 2>/dev/null
  end_session
  rm -rf "$RUN_DIR"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

started=$(date +%s)
# The first free display from :121 on, apart from those of the other real-window tests.
start_xvfb 121 "$OUT/a11y-logs" || setup_failed "could not start Xvfb on any display from :121 on"
start_openbox "$OUT/a11y-logs" || setup_failed "openbox did not start (see a11y-logs/openbox.log)"
make_wine_prefix "$OUT/a11y-prefix" "$OUT/a11y-logs" ||
  setup_failed "wineboot failed (see a11y-logs/wineboot.log)"
echo "Wine prefix ready in $(($(date +%s) - started)) s on display $DISPLAY"

# ---------------------------------------------------------------------------------------------
# The cases

program_running() { process_running "$PROGRAM_PID"; }
program_ended() { ! program_running; }

passed=0
failed=0
run_case() {
  local name=$1 language=$2 days=$3
  local work="$RUN_DIR/$name" log="$OUT/a11y-logs/$name"
  mkdir -p "$work"
  if ! (cd "$work" && wine "$PROBE" settings "$language" "$days") >"$log.probe.log" 2>&1; then
    echo "FAIL $name: the probe could not write the settings file"
    failed=$((failed + 1))
    return
  fi
  (cd "$work" && exec wine "$EXE") >"$log.program.log" 2>&1 &
  PROGRAM_PID=$!
  (cd "$work" && timeout "$PROBE_TIMEOUT" wine "$PROBE" check) >>"$log.probe.log" 2>&1
  report_probe "$name" $? "$log.probe.log" "$OUT/a11y-failures" "$PROBE_TIMEOUT"
  if program_running; then
    kill -9 "$PROGRAM_PID" 2>/dev/null
    wait_until 5 program_ended || wineserver -k >/dev/null 2>&1
  fi
  wait "$PROGRAM_PID" 2>/dev/null
  PROGRAM_PID=""
}

# A11Y_CASES_ONLY="name ..." runs only the named cases (when working on one).
for entry in "${CASES[@]}"; do
  if [[ -n "${A11Y_CASES_ONLY:-}" && " $A11Y_CASES_ONLY " != *" ${entry%% *} "* ]]; then
    continue
  fi
  # shellcheck disable=SC2086  # the entry is three words
  run_case $entry
done

echo "Accessibility tests took $(($(date +%s) - started)) s"
echo "$passed passed, $failed failed"
((failed == 0))
