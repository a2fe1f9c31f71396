#!/usr/bin/env bash
# A session of the real-window tests that outlives the command that starts it, for the fixtures
# of CTest (tests/realwindow/): an Xvfb of its own (1024 x 768 at 96 DPI, the first free display
# from :90 on) with a window manager, and where asked a fresh Wine prefix with its server
# running and a private D-Bus session bus. Its tests, one after the other, attach to it
# (attach_session in tests/lib/session.sh); the last one ends it.
#
# Usage: tests/lib/fixture.sh start DIR WM [wine] [bus]
#        tests/lib/fixture.sh stop DIR
#        tests/lib/fixture.sh load-start DIR
#        tests/lib/fixture.sh load-stop DIR
# load-start keeps every core busy (one endless loop a core, at nice 0, until load-stop), for the
# runs that must hold on a loaded machine.
# DIR is made afresh by start: DIR/session.env names the session (read by attach_session),
# DIR/logs/ holds the logs of Xvfb, the window manager, wineboot and the bus.
# shellcheck source-path=SCRIPTDIR
set -uo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=session.sh
source "$HERE/session.sh"
rm -f "$WM_PIDS_FILE"

usage() {
  echo "usage: $0 start DIR WM [wine] [bus] | stop DIR" >&2
  exit 2
}

# pid_runs PID TEXT: PID is a process whose command line holds TEXT (not another process that
# took the number of one that ended).
pid_runs() {
  [[ -n "$1" && "$(tr '\0' ' ' 2>/dev/null <"/proc/$1/cmdline")" == *"$2"* ]]
}

start() {
  local dir=$1 wm=$2 want_wine="" want_bus="" option
  shift 2
  for option in "$@"; do
    case $option in
      wine) want_wine=1 ;;
      bus) want_bus=1 ;;
      *) usage ;;
    esac
  done
  # A session that an interrupted run left in DIR ends first.
  stop "$dir" >/dev/null
  rm -rf "$dir"
  mkdir -p "$dir/logs"
  dir=$(cd "$dir" && pwd)
  local env="$dir/session.env" bus_address="" bus_pid=""
  : >"$dir/wm-pids"
  start_xvfb 90 "$dir/logs" -dpi 96 || {
    echo "could not start Xvfb on any display from :90 on" >&2
    return 1
  }
  start_wm "$wm" "$dir/logs" || {
    echo "$wm did not start (see $dir/logs/$wm.log)" >&2
    return 1
  }
  if [[ -n "$want_bus" ]]; then
    local line
    line=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 \
      2>"$dir/logs/dbus.log" | tr '\n' ' ')
    read -r bus_address bus_pid <<<"$line"
    [[ -n "$bus_pid" ]] || {
      echo "the session bus did not start (see $dir/logs/dbus.log)" >&2
      return 1
    }
  fi
  {
    echo "SESSION_DISPLAY=$DISPLAY"
    echo "SESSION_XVFB_PID=$XVFB_PID"
    echo "SESSION_WM=$wm"
    echo "SESSION_WM_PID=$WM_PID"
    echo "SESSION_BUS_ADDRESS=$bus_address"
    echo "SESSION_BUS_PID=$bus_pid"
    echo "SESSION_WINEPREFIX=${want_wine:+$dir/wine-prefix}"
  } >"$env.part"
  if [[ -n "$want_wine" ]]; then
    local started=$SECONDS
    # wineboot's services and the server that stays for the session's tests write to the log,
    # not to the output CTest reads until its last writer ends.
    make_wine_prefix "$dir/wine-prefix" "$dir/logs" </dev/null \
      >>"$dir/logs/wineserver.log" 2>&1 || {
      echo "wineboot failed (see $dir/logs/wineboot.log)" >&2
      return 1
    }
    echo "Wine prefix ready in $((SECONDS - started)) s"
  fi
  mv "$env.part" "$env"
  echo "session on display $DISPLAY with $wm${want_wine:+, Wine}${want_bus:+, a session bus}"
}

stop() {
  local dir=$1 env="$1/session.env" pid
  [[ -f "$env" ]] || env="$1/session.env.part"
  [[ -f "$env" ]] || return 0
  local SESSION_DISPLAY="" SESSION_XVFB_PID="" SESSION_WM="" SESSION_WM_PID="" \
    SESSION_BUS_PID="" SESSION_WINEPREFIX=""
  # shellcheck source=/dev/null
  source "$env"
  if [[ -n "$SESSION_WINEPREFIX" && -d "$SESSION_WINEPREFIX" ]]; then
    WINEPREFIX=$SESSION_WINEPREFIX wineserver -k >/dev/null 2>&1 || true
    rm -rf "$SESSION_WINEPREFIX"
  fi
  # The window manager the session started, and any that a test started in its place.
  local wm=${SESSION_WM%-composited}
  for pid in "$SESSION_WM_PID" $(cat "$dir/wm-pids" 2>/dev/null); do
    if pid_runs "$pid" "$wm"; then end_wm "$pid"; fi
  done
  if pid_runs "$SESSION_BUS_PID" dbus-daemon; then kill "$SESSION_BUS_PID"; fi
  if pid_runs "$SESSION_XVFB_PID" Xvfb; then
    kill "$SESSION_XVFB_PID"
    wait_until 5 process_ended "$SESSION_XVFB_PID" || kill -9 "$SESSION_XVFB_PID" 2>/dev/null
  fi
  rm -f "$dir/session.env"
  echo "session on display $SESSION_DISPLAY ended"
}

load_start() {
  local dir=$1 n
  load_stop "$dir"
  rm -rf "$dir"
  mkdir -p "$dir"
  for ((n = 0; n < $(nproc); n++)); do
    setsid sh -c 'while :; do :; done' </dev/null >/dev/null 2>&1 &
    echo "$!" >>"$dir/pids"
  done
  echo "$(nproc) busy loops"
}

load_stop() {
  local pid
  [[ -f "$1/pids" ]] || return 0
  while read -r pid; do
    if pid_runs "$pid" 'while :; do :; done'; then kill "$pid"; fi
  done <"$1/pids"
  rm -f "$1/pids"
}

case ${1:-} in
  start)
    (($# >= 3)) || usage
    shift
    start "$@"
    ;;
  stop)
    (($# == 2)) || usage
    stop "$2"
    ;;
  load-start | load-stop)
    (($# == 2)) || usage
    "${1/-/_}" "$2"
    ;;
  *) usage ;;
esac
