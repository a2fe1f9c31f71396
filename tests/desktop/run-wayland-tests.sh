#!/usr/bin/env bash
# Real-window tests of the Linux program on a Wayland desktop, through XWayland, in a headless
# compositor of its own:
# - mutter, GNOME's compositor, which manages XWayland's windows as an X window manager does;
# - sway, a wlroots compositor, with the window rule that the README gives, which floats the
#   sticker at the top-left corner on every workspace. sway refuses to run as root, so it runs as
#   an ordinary user ($WAYLAND_USER, nobody unless set), who lets root's clients onto its display.
# Checks the sticker's place, states, workspaces and stacking, and the dock button's move.
#
# Usage: tests/desktop/run-wayland-tests.sh mutter|sway PATH/TO/morvane-sticker OUTPUT-DIR
#        tests/desktop/run-wayland-tests.sh --list mutter|sway
# WAYLAND_TESTS_ONLY="name ..." runs only the named scenarios.
# Prints "PASS name" or "FAIL name: reason" per scenario and "N passed, N failed"; exits non-zero
# when anything failed. Logs go to OUTPUT-DIR/logs/, screenshots to OUTPUT-DIR/screenshots/ and
# OUTPUT-DIR/failures/.
# Each scenario runs in a subshell of its own (play_scenario), which sets its folders.
# shellcheck source-path=SCRIPTDIR disable=SC2030,SC2031
set -u

HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../lib/session.sh
source "$HERE/../lib/session.sh"
# shellcheck source=../lib/scenario.sh
source "$HERE/../lib/scenario.sh"
# shellcheck source=../lib/sticker.sh
source "$HERE/../lib/sticker.sh"

# The scenarios of each compositor.
compositor_scenarios() {
  if [[ $1 == sway ]]; then
    echo sticker_place_and_stacking dock_press_settles first_start_dialog_not_ruled
  else
    echo sticker_under_mutter
  fi
}
# --list mutter|sway: their names, one a line (CTest makes a test of each).
if [[ "${1:-}" == --list && ($# == 2) && ("$2" == mutter || "$2" == sway) ]]; then
  compositor_scenarios "$2" | tr ' ' '\n'
  exit 0
fi

if (($# != 3)) || [[ "$1" != mutter && "$1" != sway ]]; then
  echo "usage: $0 mutter|sway PATH/TO/morvane-sticker OUTPUT-DIR" >&2
  exit 2
fi
COMPOSITOR=$1
EXE=$(realpath -m "$2")
mkdir -p "$3"
OUT=$(cd "$3" && pwd)
[[ -f "$EXE" ]] || setup_failed "no program at $EXE"
need_tools xdotool xprop xwininfo xev xlogo import convert
if [[ $COMPOSITOR == sway ]]; then
  need_tools sway swaymsg grim Xwayland xhost python3 runuser
  USER_NAME=${WAYLAND_USER:-nobody}
  id "$USER_NAME" >/dev/null 2>&1 || setup_failed "no user $USER_NAME to run sway as"
else
  need_tools mutter Xwayland dbus-daemon
  USER_NAME=$(id -un)
fi

rm -rf "$OUT/failures" "$OUT/screenshots" "$OUT/logs"
mkdir -p "$OUT/logs" "$OUT/screenshots"
RUN_DIR=$(mktemp -d "${TMPDIR:-/tmp}/morvane-wayland.XXXXXX")
# The compositor's own folder (its sockets, its configuration, screenshots): its user's.
SWAY_DIR="$RUN_DIR/session"
mkdir -m 700 "$SWAY_DIR"
chown "$USER_NAME" "$SWAY_DIR"
chmod 755 "$RUN_DIR"
COMPOSITOR_PID=""
BUS_PID=""

cleanup() {
  local pid
  cat "$RUN_DIR"/*/pid 2>/dev/null | while read -r pid; do end_if_still "$pid" "$EXE"; done
  # sway through runuser, which hands it the signal; mutter, then its session bus.
  if [[ -n "$COMPOSITOR_PID" ]]; then
    kill "$COMPOSITOR_PID" 2>/dev/null
    wait "$COMPOSITOR_PID" 2>/dev/null
  fi
  if [[ -n "$BUS_PID" ]]; then kill "$BUS_PID" 2>/dev/null; fi
  rm -rf "$RUN_DIR"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# as_user COMMAND...: runs COMMAND as sway's user, in its session.
as_user() {
  runuser -u "$USER_NAME" -- env XDG_RUNTIME_DIR="$SWAY_DIR" WAYLAND_DISPLAY=wayland-1 \
    SWAYSOCK="${SWAYSOCK:-}" DISPLAY="${DISPLAY:-}" "$@"
}

sway_socket() {
  SWAYSOCK=$(find "$SWAY_DIR" -maxdepth 1 -name 'sway-ipc.*.sock' -print -quit)
  [[ -n "$SWAYSOCK" ]] && as_user swaymsg -t get_version >/dev/null 2>&1
}
sway_display() {
  local file="$SWAY_DIR/display"
  as_user swaymsg exec "echo \$DISPLAY >$file" >/dev/null 2>&1
  [[ -s "$file" ]] && DISPLAY=$(cat "$file") && [[ -n "$DISPLAY" ]]
}
# Root's clients may use sway's display once its user allows them.
sway_display_open_to_us() {
  as_user xhost "+SI:localuser:$(id -un)" >/dev/null 2>&1 && display_up "$DISPLAY"
}

# The README's rule for the sticker, which matches its title: sway matches a rule when a window
# maps, before it knows the window's type, so a rule by type catches the dialogs as well.
start_sway() {
  cat >"$SWAY_DIR/config" <<'CONFIG'
output HEADLESS-1 resolution 1024x768 position 0 0
xwayland force
floating_minimum_size 1 x 1
for_window [instance="^morvane-sticker$" title="^Morvane Sticker$"] floating enable, sticky enable, border none, move position 0 0
CONFIG
  chown "$USER_NAME" "$SWAY_DIR/config"
  runuser -u "$USER_NAME" -- env -i PATH="$PATH" HOME="$SWAY_DIR" XDG_RUNTIME_DIR="$SWAY_DIR" \
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    sway -c "$SWAY_DIR/config" >"$OUT/logs/sway.log" 2>&1 &
  COMPOSITOR_PID=$!
  wait_until 10 sway_socket || setup_failed "sway did not start (see logs/sway.log)"
  export SWAYSOCK
  wait_until 10 sway_display || setup_failed "sway's XWayland did not start"
  export DISPLAY
  wait_until 10 sway_display_open_to_us ||
    setup_failed "XWayland on $DISPLAY does not let $(id -un) in"
}

# mutter names its XWayland display and the file that authorizes its clients in its log.
mutter_display() {
  local auth
  DISPLAY=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$OUT/logs/mutter.log")
  auth=$(find "$SWAY_DIR" -maxdepth 1 -name '.mutter-Xwaylandauth.*' -print -quit)
  [[ -n "$DISPLAY" && -n "$auth" ]] || return 1
  export XAUTHORITY=$auth DISPLAY
  display_up "$DISPLAY"
}

start_mutter() {
  # A session bus of its own, which ends with the run.
  dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$SWAY_DIR/bus" \
    4>"$SWAY_DIR/bus.pid" || setup_failed "no session bus for mutter"
  BUS_PID=$(cat "$SWAY_DIR/bus.pid")
  XDG_RUNTIME_DIR="$SWAY_DIR" DBUS_SESSION_BUS_ADDRESS=$(cat "$SWAY_DIR/bus") mutter --wayland \
    --headless --virtual-monitor 1024x768 --wayland-display=wayland-1 >"$OUT/logs/mutter.log" 2>&1 &
  COMPOSITOR_PID=$!
  wait_until 20 mutter_display || setup_failed "mutter's XWayland did not start (see logs/mutter.log)"
  wait_until 10 wm_running || setup_failed "mutter does not manage XWayland's windows"
}

stage_start=$(date +%s)
"start_$COMPOSITOR"
echo "$COMPOSITOR on its headless output, XWayland on $DISPLAY"

# ---------------------------------------------------------------------------------------------
# What sway and XWayland show

# sway_node INSTANCE-CLASS-OR-TITLE: one line for the first window of that X instance, class or
# title in
# sway's tree: "x y width height sticky visible workspace".
sway_node() {
  as_user swaymsg -t get_tree | python3 -c '
import json, sys
want = sys.argv[1]
def walk(node, workspace):
    if node.get("type") == "workspace":
        workspace = node.get("name")
    props = node.get("window_properties") or {}
    if want in (props.get("instance"), props.get("class"), node.get("name")):
        r = node["rect"]
        print(r["x"], r["y"], r["width"], r["height"], node.get("sticky"), node.get("visible"),
              workspace)
        sys.exit(0)
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child, workspace)
walk(json.load(sys.stdin), None)
sys.exit(1)' "$1"
}

# sticker_node_is "X Y W H STICKY VISIBLE": the sticker's node in sway's tree, workspace aside.
sticker_node_is() {
  local node
  node=$(sway_node morvane-sticker) || return 1
  STICKER_NODE=$node
  [[ "${node% *}" == "$1" ]]
}

# shot FILE: the output as PNG: sway's by grim, taken by its user; under mutter (whose XWayland
# gives no picture of its root) the sticker's own window, put where it stands on the screen.
shot() {
  if [[ $COMPOSITOR == sway ]]; then
    as_user grim "$SWAY_DIR/shot.png" && cp "$SWAY_DIR/shot.png" "$1"
  else
    window_geometry "$STICKER" && import -window "$STICKER" "png:$SWAY_DIR/window.png" &&
      convert -size 1024x768 xc:gray "$SWAY_DIR/window.png" -geometry "+$WX+$WY" -composite "$1"
  fi
}
screenshot() { mkdir -p "$(dirname "$1")" && shot "$1"; }

# The sticker's dock button shows on top at the top-left corner: its silver face.
sticker_on_top() {
  shot "$SCENARIO_DIR/top.png" &&
    (($(convert "$SCENARIO_DIR/top.png" -crop "16x16+2+2" +repage -fill black +opaque '#C0C0C0' \
      -fill white -opaque '#C0C0C0' -format '%[fx:round(mean*w*h)]' info:) >= 40))
}
sticker_covered() { ! sticker_on_top; }

program_windows() { xdotool search --onlyvisible --classname '^morvane-sticker$' 2>/dev/null; }

start_program() {
  step "start the program in $WORKDIR"
  (cd "$WORKDIR" && exec "$EXE") >>"$SCENARIO_DIR/program.log" 2>&1 &
  PROGRAM_PID=$!
  echo "$PROGRAM_PID" >"$SCENARIO_DIR/pid"
}

start_and_find_sticker() {
  start_program
  wait_until 10 find_sticker || fail "no sticker window within 10 s"
}

exit_with_button() {
  click_at "$EXIT_X" "$BUTTON_Y"
  wait_until 10 process_ended "$PROGRAM_PID" || fail "the exit button did not end the program"
}

# ---------------------------------------------------------------------------------------------
# Scenarios

# With the rule the sticker floats at the top-left corner at its size, without a border, on every
# workspace, above another program's window, which sway tiles over the whole output. (sway has no
# "above" for a floating window: one opened later that floats over it covers it.)
scenario_sticker_place_and_stacking() {
  write_hex "$WORKDIR/Quelbin.dat" "$(settings_hex 2030-01-01 -1 0)"
  start_and_find_sticker
  ((WX == 0 && WY == 0 && WW == STICKER_W && WH == STICKER_H)) ||
    fail "the X window is ${WW}x$WH at $WX,$WY"
  wait_until 10 sticker_node_is "0 0 $STICKER_W $STICKER_H True True" ||
    fail "sway has the sticker as '${STICKER_NODE:-nothing}', expected '0 0 $STICKER_W $STICKER_H True True'"
  wait_until 10 sticker_on_top || fail "the sticker is not drawn at the top-left corner"
  cp "$SCENARIO_DIR/top.png" "$OUT/screenshots/sticker-under-sway.png"
  as_user swaymsg workspace 2 >/dev/null
  wait_until 10 sticker_node_is "0 0 $STICKER_W $STICKER_H True True" ||
    fail "on the second workspace the sticker is '${STICKER_NODE:-nothing}'"
  [[ "${STICKER_NODE##* }" == 2 ]] || fail "the sticker did not follow to workspace 2: $STICKER_NODE"
  as_user swaymsg workspace 1 >/dev/null
  xlogo >/dev/null 2>&1 &
  echo $! >>"$SCENARIO_DIR/helper-pid"
  wait_until 10 sway_node XLogo >/dev/null || fail "the other program's window did not appear"
  wait_until 10 sticker_on_top || fail "the other program's window covers the sticker"
  cp "$SCENARIO_DIR/top.png" "$OUT/screenshots/sticker-over-a-tiled-window.png"
  exit_with_button
}

gave_up_said() { grep -q 'window manager keeps' "$SCENARIO_DIR/program.log"; }

# sway centres a floating X window that asks for a new place, so the dock button cannot move the
# sticker: sway leaves the requests unanswered, the program asks a few times (some 9 s), says once
# that it leaves the sticker where sway put it, and the two do not trade moves for ever.
scenario_dock_press_settles() {
  write_hex "$WORKDIR/Quelbin.dat" "$(settings_hex 2030-01-01 -2 0)"
  start_and_find_sticker
  wait_until 10 sticker_on_top || fail "the sticker is not drawn at the top-left corner"
  click_at "$DOCK_X" "$BUTTON_Y"
  wait_until 20 gave_up_said ||
    fail "the program did not say that it left the sticker where sway put it"
  local n
  n=$(timeout 0.5 xev -id "$STICKER" -event structure 2>/dev/null | grep -c ConfigureNotify)
  ((n == 0)) || fail "the program and sway still trade moves: $n ConfigureNotify in 0.5 s"
  sway_node morvane-sticker >"$SCENARIO_DIR/node" || fail "the sticker is gone"
  step "sway keeps the sticker at $(cat "$SCENARIO_DIR/node")"
  process_running "$PROGRAM_PID" || fail "the program ended"
}

# The first-start dialog is not caught by the sticker's rule: sway does not put it at the top-left
# corner over the sticker on every workspace, while the sticker keeps its place.
scenario_first_start_dialog_not_ruled() {
  start_and_find_sticker
  local dialog
  wait_until 10 sway_node "$ENGLISH_TITLE" >/dev/null ||
    fail "sway has no window titled '$ENGLISH_TITLE'"
  dialog=$(sway_node "$ENGLISH_TITLE")
  step "sway has the dialog as $dialog"
  read -r x y _ _ sticky _ <<<"$dialog"
  [[ "$x,$y" != 0,0 && $sticky == False ]] ||
    fail "the sticker's rule caught the dialog: sway has it as $dialog"
  wait_until 10 sticker_node_is "0 0 $STICKER_W $STICKER_H True True" ||
    fail "sway has the sticker as '${STICKER_NODE:-nothing}'"
  kill "$PROGRAM_PID"
}

net_wm_state() { xprop -id "$STICKER" _NET_WM_STATE 2>/dev/null; }
sticker_topmost() { [[ "$(net_wm_state)" == *_NET_WM_STATE_ABOVE* ]]; }
sticker_on_all_desktops() {
  [[ "$(xprop -id "$STICKER" _NET_WM_DESKTOP 2>/dev/null)" == *" = 4294967295" ]]
}
sticker_at_xy() { window_geometry "$STICKER" && ((WX == $1 && WY == $2)); }

# mutter manages XWayland's windows as an X window manager does: the sticker stands at the
# top-left corner, drawn, kept above with no taskbar or pager entry on every workspace, stays
# above another program's window that is activated over it, and the dock button moves it to the
# right end of the top edge, where it stays through a workspace switch.
scenario_sticker_under_mutter() {
  write_hex "$WORKDIR/Quelbin.dat" "$(settings_hex 2030-01-01 -1 0)"
  start_and_find_sticker
  ((WX == 0 && WY == 0 && WW == STICKER_W && WH == STICKER_H)) ||
    fail "the sticker is ${WW}x$WH at $WX,$WY"
  wait_until 10 sticker_on_top || fail "the sticker is not drawn"
  cp "$SCENARIO_DIR/top.png" "$OUT/screenshots/sticker-under-mutter.png"
  wait_until 10 sticker_topmost || fail "stored topmost, the sticker is not kept above"
  local states
  states=$(net_wm_state)
  [[ "$states" == *_NET_WM_STATE_SKIP_TASKBAR* && "$states" == *_NET_WM_STATE_SKIP_PAGER* ]] ||
    fail "states: $states"
  wait_until 10 sticker_on_all_desktops || fail "the sticker is not on every workspace"
  open_other_window 10 400x100+0+0
  activate "$OTHER" || fail "the other program's window ($OTHER) did not become active"
  wait_until 10 stacked_above "$STICKER" "$OTHER" ||
    fail "the other program's window covers the sticker"
  local right=$((1024 - STICKER_W))
  click_at "$DOCK_X" "$BUTTON_Y"
  wait_until 10 sticker_at_xy "$right" 0 || fail "after the dock press the sticker is at $WX,$WY"
  xdotool set_desktop 1
  wait_until 10 sticker_at_xy "$right" 0 || fail "on the second workspace the sticker is gone"
  xdotool set_desktop 0
  click_at $((right + EXIT_X)) "$BUTTON_Y"
  wait_until 10 process_ended "$PROGRAM_PID" || fail "the exit button did not end the program"
}

scenarios=$(compositor_scenarios "$COMPOSITOR")
passed=0
failed=0
for name in ${WAYLAND_TESTS_ONLY:-$scenarios}; do
  dir="$RUN_DIR/$name"
  started=$(now_ms)
  play_scenario "$name" "$dir"
  rc=$?
  pid=$(cat "$dir/pid" 2>/dev/null) && end_if_still "$pid" "$EXE" && rm -f "$dir/pid"
  [[ -f "$dir/helper-pid" ]] && while read -r pid; do kill "$pid" 2>/dev/null; done <"$dir/helper-pid"
  cp "$dir/program.log" "$OUT/logs/$name.log" 2>/dev/null
  cp "$dir/steps.log" "$OUT/logs/$name.steps" 2>/dev/null
  report_scenario "$name" "$rc" "$started" "$dir"
done
echo "wayland stage took $(($(date +%s) - stage_start)) s"
echo "$passed passed, $failed failed"
((failed == 0))
