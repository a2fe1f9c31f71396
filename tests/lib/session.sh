# shellcheck shell=bash disable=SC2034  # its variables are read by the files that source it
# What the shell runners of the real-window tests share: the session they run in (started and
# ended by tests/rig/session.py: an Xvfb of its own, the window manager, a fresh Wine prefix, a
# bus), and bounded waits, screenshots, X window geometry and real input events. Sourced first by each
# runner; a runner that keeps a log of its steps defines step TEXT, which the waits and the
# input events call.

# The screen of every runner's X server, and how often a condition is polled.
SCREEN_W=1024
SCREEN_H=768
POLL_SECONDS=0.05

WM_PID=""
SESSION_DIR=""
SESSION_OWNED=""

declare -F step >/dev/null || step() { :; }

# setup_failed REASON: the runner's report when it cannot even start, as one failed test.
setup_failed() {
  echo "FAIL setup: $*"
  echo "0 passed, 1 failed"
  exit 1
}

# need_tools TOOL...: every one is on the PATH, or the setup fails.
need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || setup_failed "$tool is not installed"
  done
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# wait_until SECONDS COMMAND...: polls COMMAND until it succeeds; fails after SECONDS.
wait_until() {
  local timeout=$1 start
  shift
  start=$(now_ms)
  while true; do
    if "$@"; then
      step "waited $(($(now_ms) - start)) ms for: $*"
      return 0
    fi
    if (($(now_ms) - start >= timeout * 1000)); then
      step "gave up after $(($(now_ms) - start)) ms on: $*"
      return 1
    fi
    sleep "$POLL_SECONDS"
  done
}

# True while the process PID runs (a zombie has ended).
process_running() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [[ "${stat:0:1}" != Z ]]
}
process_ended() { ! process_running "$1"; }

# end_if_still PID TEXT: kills process PID at once when it still runs with TEXT in its command
# line. A program that ended long ago leaves its number to the system, which may have given it to
# any other process since (a busy machine goes round its numbers within minutes).
end_if_still() {
  [[ "$(tr '\0' ' ' 2>/dev/null <"/proc/$1/cmdline")" == *"$2"* ]] && kill -9 "$1" 2>/dev/null
}

# report_scenario NAME STATUS STARTED DIR: for a runner of scenarios: the scenario's time since
# STARTED (in ms) goes to OUT/logs/timings.txt; prints "PASS NAME", or "FAIL NAME: " and
# DIR/reason (or the status), and counts it in the runner's passed or failed.
report_scenario() {
  local name=$1 rc=$2 took=$((($(now_ms) - $3) / 100))
  echo "$name $((took / 10)).$((took % 10)) s" >>"$OUT/logs/timings.txt"
  if ((rc == 0)); then
    echo "PASS $name"
    passed=$((passed + 1))
  else
    echo "FAIL $name: $(cat "$4/reason" 2>/dev/null || echo "ended with status $rc")"
    failed=$((failed + 1))
  fi
}

# report_probe NAME STATUS LOG FAILURES TIMEOUT: for a runner of a probe (the accessibility
# tests): prints the probe's PASS and FAIL lines from LOG with NAME before each, counts the case
# in the runner's passed or failed, and for a failure says when the probe ran out of its TIMEOUT
# seconds (status 124) and keeps the screen in FAILURES/NAME.png.
report_probe() {
  local name=$1 rc=$2
  sed -n "s/^\(PASS\|FAIL\) /\1 $name: /p" "$3"
  if ((rc == 0)); then
    passed=$((passed + 1))
  else
    ((rc == 124)) && echo "FAIL $name: the probe took over $5 s"
    screenshot "$4/$name.png"
    failed=$((failed + 1))
  fi
}

# make_standin_opener DIR: DIR/xdg-open, the stand-in opener a Linux program finds first on its
# PATH: it records each call as its arguments, each ended by a NUL, in a file of its own in
# $OPENED_DIR, and exits with $OPENER_STATUS (0 unless a test says otherwise).
make_standin_opener() {
  mkdir -p "$1"
  cat >"$1/xdg-open" <<'STANDIN'
#!/bin/sh
dir=${OPENED_DIR:?}
mkdir -p "$dir"
n=$(find "$dir" -type f | wc -l)
printf '%s\0' "$@" >"$dir/call-$n"
exit "${OPENER_STATUS:-0}"
STANDIN
  chmod +x "$1/xdg-open"
}

# ---------------------------------------------------------------------------------------------
# The session: the X server, the window manager, the Wine prefix and the bus, which
# tests/rig/session.py starts and ends (its table of window managers says how each starts).

RIG_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
rig_session() { PYTHONPATH=$RIG_DIR /usr/bin/python3 -m rig.session "$@"; }

display_up() { xdpyinfo -display "$1" >/dev/null 2>&1; }
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# wm_command NAME [--replace]: sets WM_COMMAND to how window manager NAME starts on DISPLAY.
wm_command() { mapfile -t -d '' WM_COMMAND < <(rig_session command "$@") && ((${#WM_COMMAND[@]})); }

# start_session DIR WM [wine] [bus] [--base N]: a session of the runner's own in DIR (its logs
# in DIR/logs), joined at once; end_session ends it.
start_session() {
  rig_session start "$@" >&2 || return 1
  attach_session "$1" || return 1
  SESSION_OWNED=$1
}

# attach_session DIR: joins the session started in DIR (a CTest fixture's, or start_session's):
# its display, its window manager (which restart_wm may replace; the session's stop ends the
# new one too), its Wine prefix and its bus.
attach_session() {
  local env="$1/session.env"
  [[ -f "$env" ]] || return 1
  local SESSION_DISPLAY="" SESSION_WM="" SESSION_WM_PID="" SESSION_BUS_ADDRESS="" \
    SESSION_WINEPREFIX=""
  # shellcheck source=/dev/null
  source "$env"
  export DISPLAY=$SESSION_DISPLAY
  display_up "$DISPLAY" || return 1
  SESSION_DIR=$(cd "$1" && pwd)
  WM_NAME=$SESSION_WM
  WM_PID=$SESSION_WM_PID
  if [[ -n "$SESSION_BUS_ADDRESS" ]]; then export DBUS_SESSION_BUS_ADDRESS=$SESSION_BUS_ADDRESS; fi
  if [[ -n "$SESSION_WINEPREFIX" ]]; then
    export WINEPREFIX=$SESSION_WINEPREFIX WINEARCH=win64 WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  fi
}

# end_session: for the runner's clean-up: a session of its own ends (its prefix, made afresh by
# every run, some 700 MB, goes with it); a fixture's stays.
end_session() {
  [[ -n "${SESSION_OWNED:-}" ]] || return 0
  rig_session stop "$SESSION_OWNED" >&2
  SESSION_OWNED=""
}

# restart_wm: a new instance of the session's window manager replaces the running one, as a
# user's "--replace" does; sets WM_PID to the new one once it has named its own check window.
restart_wm() {
  local pid
  pid=$(rig_session restart-wm "$SESSION_DIR") || return 1
  WM_PID=$pid
}

# start_wineserver: the prefix's server, persistent, its output nowhere: a server that held the
# output of the command that started it would keep a reader of that output (CTest) waiting.
start_wineserver() { wineserver -p </dev/null >/dev/null 2>&1; }

# restart_wineserver: ends every Windows program of the prefix and starts its server afresh.
restart_wineserver() {
  wineserver -k >/dev/null 2>&1 || true
  start_wineserver
}

# ---------------------------------------------------------------------------------------------
# The screen, windows and input

# settle_display: the state every scenario starts from, whatever the one before left: the first
# workspace, no popup of the window manager's over the screen (openbox names the workspace in
# the middle of the screen for a while after a switch, where it takes the next clicks), the
# focus on no window and the pointer parked on the empty desktop. Prints what it did.
settle_display() { PYTHONPATH=$RIG_DIR /usr/bin/python3 -m rig settle 1000 740; }

# screenshot FILE: the whole screen as PNG (its folder made when missing).
screenshot() {
  [[ -n "${DISPLAY:-}" ]] || return 1
  mkdir -p "$(dirname "$1")"
  import -display "$DISPLAY" -window root "png:$1" 2>/dev/null
}

# window_geometry ID: sets WX WY WW WH to the window's place on the screen and size; fails when
# the window is gone or unmapped.
window_geometry() {
  local info
  info=$(xwininfo -id "$1" 2>/dev/null) || return 1
  [[ "$info" == *"Map State: IsViewable"* ]] || return 1
  WX=$(sed -n 's/^ *Absolute upper-left X: *\(-\?[0-9]*\)$/\1/p' <<<"$info")
  WY=$(sed -n 's/^ *Absolute upper-left Y: *\(-\?[0-9]*\)$/\1/p' <<<"$info")
  WW=$(sed -n 's/^ *Width: *\([0-9]*\)$/\1/p' <<<"$info")
  WH=$(sed -n 's/^ *Height: *\([0-9]*\)$/\1/p' <<<"$info")
  [[ -n "$WX" && -n "$WY" && -n "$WW" && -n "$WH" ]]
}

# window_title ID: the window's title as UTF-8: _NET_WM_NAME when set, WM_NAME otherwise, exactly
# (blanks kept); fails, printing nothing, when it has none.
window_title() {
  local line
  line=$(xprop -id "$1" _NET_WM_NAME 2>/dev/null)
  if [[ "$line" != *'= "'* ]]; then
    line=$(xprop -id "$1" WM_NAME 2>/dev/null)
  fi
  [[ "$line" == *'= "'* ]] || return 1
  line=${line#*= \"}
  printf '%s' "${line%\"}"
}

# The window that the window manager calls active.
active_window() { xdotool getactivewindow 2>/dev/null; }
is_active() { [[ "$(active_window)" == "$1" ]]; }

# stacked_above A B: the window manager stacks window A above window B.
stacked_above() {
  local list a b i=0 id ia=-1 ib=-1
  list=$(xprop -root _NET_CLIENT_LIST_STACKING 2>/dev/null | sed 's/.*# //; s/,//g')
  a=$(printf '0x%x' "$1")
  b=$(printf '0x%x' "$2")
  for id in $list; do
    [[ $((id)) == $((a)) ]] && ia=$i
    [[ $((id)) == $((b)) ]] && ib=$i
    i=$((i + 1))
  done
  ((ia >= 0 && ib >= 0 && ia > ib))
}

# activate ID: makes the window the active one, so that key presses reach it.
activate() {
  wait_until 3 is_active "$1" && return 0
  timeout 5 xdotool windowactivate "$1" >/dev/null 2>&1
  wait_until 5 is_active "$1"
}

# No --sync: the X server handles the motion before the click anyway, and xdotool's --sync waits
# many seconds when the pointer is already where it is sent.
click_at() {
  step "click at $1,$2"
  xdotool mousemove "$1" "$2" click 1
}
press_keys() {
  step "keys $*"
  xdotool key --delay 60 "$@"
}
