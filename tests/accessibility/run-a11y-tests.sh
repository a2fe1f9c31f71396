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
set -u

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

POLL_SECONDS=0.05
PROBE_TIMEOUT=120 # one case, Wine's start included

setup_failed() {
  echo "FAIL setup: $*"
  echo "0 passed, 1 failed"
  exit 1
}

[[ -f "$EXE" ]] || setup_failed "no program at $EXE"
[[ -f "$PROBE" ]] || setup_failed "no probe at $PROBE"
for tool in Xvfb openbox xdpyinfo xprop import wine wineboot wineserver timeout; do
  command -v "$tool" >/dev/null || setup_failed "$tool is not installed"
done

RUN_DIR=$(mktemp -d "${TMPDIR:-/tmp}/morvane-a11y.XXXXXX")
rm -rf "$OUT/a11y-failures" "$OUT/a11y-logs"
mkdir -p "$OUT/a11y-logs"

XVFB_PID=""
WM_PID=""
PROGRAM_PID=""
cleanup() {
  [[ -n "$PROGRAM_PID" ]] && kill -9 "$PROGRAM_PID" 2>/dev/null
  # The prefix is made afresh by every run and takes some 700 MB: it goes at the end.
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

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# wait_until SECONDS COMMAND...: polls COMMAND until it succeeds; fails after SECONDS.
wait_until() {
  local deadline=$(($(now_ms) + $1 * 1000))
  shift
  until "$@"; do
    (($(now_ms) < deadline)) || return 1
    sleep "$POLL_SECONDS"
  done
}

# ---------------------------------------------------------------------------------------------
# The X server, the window manager and the Wine prefix

xvfb_alive() { kill -0 "$XVFB_PID" 2>/dev/null; }
xvfb_ready() { xdpyinfo -display "$1" >/dev/null 2>&1 || ! xvfb_alive; }

# The first free display from :121 on, apart from those of the other real-window tests.
start_xvfb() {
  local n
  for ((n = 121; n < 221; n++)); do
    [[ -e "/tmp/.X$n-lock" || -e "/tmp/.X11-unix/X$n" ]] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset -s 0 \
      >"$OUT/a11y-logs/xvfb.log" 2>&1 &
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
  local config=()
  [[ -f /etc/xdg/openbox/rc.xml ]] && config=(--config-file /etc/xdg/openbox/rc.xml)
  openbox --sm-disable "${config[@]}" >"$OUT/a11y-logs/openbox.log" 2>&1 &
  WM_PID=$!
  wait_until 10 wm_running
}

export WINEPREFIX="$OUT/a11y-prefix"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko installer prompts, and no desktop menu entries.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

prepare_prefix() {
  if [[ -d "$WINEPREFIX" ]]; then
    wineserver -k >/dev/null 2>&1
    rm -rf "$WINEPREFIX"
  fi
  wineboot -i >"$OUT/a11y-logs/wineboot.log" 2>&1 || return 1
  # A crash prints its report to the log instead of waiting in a dialog.
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
    >>"$OUT/a11y-logs/wineboot.log" 2>&1 || return 1
  wineserver -w
  # One server for all cases, so that each start is quick.
  wineserver -p
}

started=$(date +%s)
start_xvfb || setup_failed "could not start Xvfb on any display from :121 on"
start_wm || setup_failed "openbox did not start (see a11y-logs/openbox.log)"
prepare_prefix || setup_failed "wineboot failed (see a11y-logs/wineboot.log)"
echo "Wine prefix ready in $(($(date +%s) - started)) s on display $DISPLAY"

# ---------------------------------------------------------------------------------------------
# The cases

program_running() {
  local stat
  stat=$(cat "/proc/$PROGRAM_PID/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [[ "${stat:0:1}" != Z ]]
}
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
  local rc=$?
  sed -n "s/^\(PASS\|FAIL\) /\1 $name: /p" "$log.probe.log"
  if ((rc == 0)); then
    passed=$((passed + 1))
  else
    ((rc == 124)) && echo "FAIL $name: the probe took over $PROBE_TIMEOUT s"
    mkdir -p "$OUT/a11y-failures"
    import -display "$DISPLAY" -window root "png:$OUT/a11y-failures/$name.png" 2>/dev/null
    failed=$((failed + 1))
  fi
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
