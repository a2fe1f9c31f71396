# shellcheck shell=bash disable=SC2034  # its variables are read by the files that source it
# The session the real-window tests run in, shared by their runners: an Xvfb of its own on the
# first free display from a base number, openbox as the window manager, a fresh Wine prefix, and
# bounded waits, screenshots, X window geometry and real input events. Sourced first by each
# runner; a runner that keeps a log of its steps defines step TEXT, which the waits and the
# input events call.

# The screen of every runner's X server, and how often a condition is polled.
SCREEN_W=1024
SCREEN_H=768
POLL_SECONDS=0.05

XVFB_PID=""
WM_PID=""
# A window manager that replaced the first one (restart_wm) notes its process here, for
# end_session.
WM_PIDS_FILE=$(mktemp "${TMPDIR:-/tmp}/morvane-wm-pids.XXXXXX")
WINE_PREFIX_MADE=""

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
# The X server and the window manager

display_up() { xdpyinfo -display "$1" >/dev/null 2>&1; }
xvfb_alive() { kill -0 "$XVFB_PID" 2>/dev/null; }
xvfb_ready() { display_up "$1" || ! xvfb_alive; }

# start_xvfb BASE LOGDIR [XVFB-ARG...]: an Xvfb on the first free display of the hundred from
# :BASE on, its output in LOGDIR/xvfb.log; sets XVFB_PID and exports DISPLAY.
start_xvfb() {
  local base=$1 logs=$2 n
  shift 2
  for ((n = base; n < base + 100; n++)); do
    [[ -e "/tmp/.X$n-lock" || -e "/tmp/.X11-unix/X$n" ]] && continue
    Xvfb ":$n" -screen 0 "${SCREEN_W}x${SCREEN_H}x24" "$@" -nolisten tcp -noreset -s 0 \
      >"$logs/xvfb.log" 2>&1 &
    XVFB_PID=$!
    # Another server may take the number between the test and the start: then ours fails and
    # the lock file names the other one; try the next number.
    if wait_until 10 xvfb_ready ":$n" && xvfb_alive &&
      [[ "$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null)" == "$XVFB_PID" ]]; then
      export DISPLAY=":$n"
      return 0
    fi
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=""
  done
  return 1
}

wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# The window manager's check window, which a window manager names on the root when it starts.
wm_check_window() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # //p'; }
wm_check_is_not() { local now; now=$(wm_check_window) && [[ -n "$now" && "$now" != "$1" ]]; }

# wm_command NAME [--replace]: sets WM_COMMAND to how window manager NAME (openbox, xfwm4,
# xfwm4-composited, metacity, marco, fluxbox, fvwm3: Debian packages of the same names) starts on DISPLAY with
# the system's configuration, not the user's (Alt+F4 closes the active window, Alt+drag moves).
# xfwm4 and metacity want a session bus; xfwm4 runs without its compositor, as in the
# sessions that have no GPU for it, or with it (xfwm4-composited).
wm_command() {
  local replace=()
  if [[ -n "${2:-}" ]]; then replace=("$2"); fi
  case $1 in
    openbox)
      WM_COMMAND=(openbox --sm-disable)
      if [[ -f /etc/xdg/openbox/rc.xml ]]; then
        WM_COMMAND+=(--config-file /etc/xdg/openbox/rc.xml)
      fi
      WM_COMMAND+=("${replace[@]}")
      ;;
    xfwm4) WM_COMMAND=(dbus-run-session -- xfwm4 --compositor=off --sm-client-disable "${replace[@]}") ;;
    xfwm4-composited)
      WM_COMMAND=(dbus-run-session -- xfwm4 --compositor=on --sm-client-disable "${replace[@]}")
      ;;
    metacity) WM_COMMAND=(dbus-run-session -- metacity --sm-disable "${replace[@]}") ;;
    marco) WM_COMMAND=(dbus-run-session -- marco --sm-disable --no-composite "${replace[@]}") ;;
    # fluxbox's own default configuration, in a fresh user folder; it has no --replace.
    fluxbox) WM_COMMAND=(env "HOME=$(mktemp -d)" fluxbox) ;;
    # fvwm3's own default configuration, its user folder a fresh one, with the style the README
    # gives the sticker: without it fvwm3 ignores "above".
    fvwm3)
      local userdir
      userdir=$(mktemp -d)
      printf '%s\n' "Read /usr/share/fvwm3/default-config/config" \
        "Style morvane-sticker EWMHUseStackingOrderHints" >"$userdir/config"
      WM_COMMAND=(env "FVWM_USERDIR=$userdir" fvwm3 "${replace[@]}")
      ;;
    *) return 1 ;;
  esac
}

# start_wm NAME LOGDIR: window manager NAME on DISPLAY, its output in LOGDIR/NAME.log; sets
# WM_PID and WM_NAME once it has named its check window.
start_wm() {
  wm_command "$1" || return 1
  WM_NAME=$1
  "${WM_COMMAND[@]}" >"$2/$1.log" 2>&1 &
  WM_PID=$!
  wait_until 10 wm_running
}

# restart_wm LOGDIR: a new instance of the window manager replaces the running one, as a user's
# "--replace" does; sets WM_PID to the new one once it has named its own check window.
restart_wm() {
  local old old_pid=$WM_PID
  old=$(wm_check_window)
  wm_command "$WM_NAME" --replace || return 1
  "${WM_COMMAND[@]}" >>"$1/$WM_NAME.log" 2>&1 &
  WM_PID=$!
  echo "$WM_PID" >>"$WM_PIDS_FILE"
  wait_until 10 wm_check_is_not "$old" || return 1
  # openbox hands over by restarting in its own process; the others' old instance ends.
  wait "$old_pid" 2>/dev/null || true
}

# end_wm PID: ends a window manager started by start_wm or restart_wm. One that runs under a
# session bus of its own (dbus-run-session) ends first, with the bus and the services it
# started, which would outlive a bare end of dbus-run-session.
end_wm() {
  local child children
  children=$(pgrep -P "$1" 2>/dev/null)
  for child in $children; do kill "$child" 2>/dev/null || true; done
  kill "$1" 2>/dev/null || true
  # xfwm4 with its compositor may hang on its way out, deaf to TERM.
  for child in $children "$1"; do
    wait_until 3 process_ended "$child" || kill -9 "$child" 2>/dev/null || true
  done
}

# start_openbox LOGDIR: openbox on DISPLAY, its output in LOGDIR/openbox.log; sets WM_PID.
start_openbox() { start_wm openbox "$1"; }

# ---------------------------------------------------------------------------------------------
# The Wine prefix

# make_wine_prefix DIR LOGDIR: a fresh 64-bit prefix in DIR (any old one goes first), wineboot's
# output in LOGDIR/wineboot.log; exports the WINE* variables and leaves one server running for
# all that the runner starts, so that each start is quick.
make_wine_prefix() {
  export WINEPREFIX=$1 WINEARCH=win64 WINEDEBUG=-all
  # No Mono or Gecko installer prompts, and no menu entries on the host (for the shortcuts an
  # installer makes, say).
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  WINE_PREFIX_MADE=$1
  if [[ -d "$WINEPREFIX" ]]; then
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
  fi
  wineboot -i >"$2/wineboot.log" 2>&1 || return 1
  # A crash prints its report to the log instead of waiting in a dialog.
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
    >>"$2/wineboot.log" 2>&1 || return 1
  wineserver -w
  start_wineserver
}

# start_wineserver: the prefix's server, persistent, its output nowhere: a server that held the
# output of the command that started it would keep a reader of that output (CTest) waiting.
start_wineserver() { wineserver -p </dev/null >/dev/null 2>&1; }

# restart_wineserver: ends every Windows program of the prefix and starts its server afresh.
restart_wineserver() {
  wineserver -k >/dev/null 2>&1 || true
  start_wineserver
}

# attach_session DIR: joins the session that tests/lib/fixture.sh started in DIR (for CTest's
# fixtures): its display, its window manager (which restart_wm may replace; the fixture ends
# the new one too), its Wine prefix and its bus. end_session then leaves it running.
attach_session() {
  local env="$1/session.env"
  [[ -f "$env" ]] || return 1
  local SESSION_DISPLAY="" SESSION_WM="" SESSION_WM_PID="" SESSION_BUS_ADDRESS="" \
    SESSION_WINEPREFIX=""
  # shellcheck source=/dev/null
  source "$env"
  export DISPLAY=$SESSION_DISPLAY
  display_up "$DISPLAY" || return 1
  SESSION_ATTACHED=1
  WM_NAME=$SESSION_WM
  WM_PID=$SESSION_WM_PID
  rm -f "$WM_PIDS_FILE"
  WM_PIDS_FILE="$1/wm-pids"
  if [[ -n "$SESSION_BUS_ADDRESS" ]]; then export DBUS_SESSION_BUS_ADDRESS=$SESSION_BUS_ADDRESS; fi
  if [[ -n "$SESSION_WINEPREFIX" ]]; then
    export WINEPREFIX=$SESSION_WINEPREFIX WINEARCH=win64 WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  fi
}

# end_session: for the runner's clean-up: the prefix (made afresh by every run, some 700 MB)
# goes with its programs, then the window manager and the X server end.
end_session() {
  [[ -z "${SESSION_ATTACHED:-}" ]] || return 0
  if [[ -n "$WINE_PREFIX_MADE" && -d "$WINE_PREFIX_MADE" ]]; then
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$WINE_PREFIX_MADE"
  fi
  if [[ -n "$WM_PID" ]]; then end_wm "$WM_PID"; fi
  local pid
  while read -r pid; do end_wm "$pid"; done <"$WM_PIDS_FILE"
  rm -f "$WM_PIDS_FILE"
  if [[ -n "$XVFB_PID" ]]; then kill "$XVFB_PID" 2>/dev/null || true; fi
  if [[ -n "$WM_PID" ]]; then wait "$WM_PID" 2>/dev/null || true; fi
  if [[ -n "$XVFB_PID" ]]; then wait "$XVFB_PID" 2>/dev/null || true; fi
}

# ---------------------------------------------------------------------------------------------
# The screen, windows and input

RIG_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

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
