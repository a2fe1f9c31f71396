# shellcheck shell=bash disable=SC2034,SC2153  # its variables are read by the files that source it
# The Linux program on several monitors (nested X servers with two Xinerama heads, or with
# monitors laid out through RandR) and under the window managers' own ways. Sourced by
# run-desktop-tests.sh after scenarios.sh, whose steps they use.


# find_sticker_at Y: sets STICKER to the program's bar at the top edge of a monitor whose top is
# at Y.
find_sticker_at() {
  local id
  for id in $(program_windows); do
    window_geometry "$id" || continue
    if ((WY == $1 && WH < 40 && WW > 100)); then
      STICKER=$id
      return 0
    fi
  done
  return 1
}

# bar_drawn X Y: the sticker's button pictures show at X,Y.
bar_drawn() {
  local shot="$SCENARIO_DIR/bar-check.png" left
  screenshot "$shot" || return 1
  for left in $PICTURE_LEFTS; do
    (($(count_colour "$shot" 16 16 $(($1 + left)) $(($2 + 2)) C0C0C0) >= 40)) || return 1
  done
}

# on_primary X Y W H: the sticker, docked left, stands at the top-left of the monitor at X,Y
# (W x H), the dock button takes it to that monitor's right end and back, and the about box opens
# centred on it.
on_primary() {
  local x=$1 y=$2 w=$3 h=$4 right=$(($1 + $3 - STICKER_W))
  wait_until "$STEP_TIMEOUT" sticker_at_xy "$x" "$y" ||
    fail "the sticker is at $WX,$WY, not at the primary monitor's top-left $x,$y"
  wait_until "$STEP_TIMEOUT" bar_drawn "$x" "$y" || fail "the sticker at $x,$y is not drawn"
  STICKER_X=$x
  click_at $((x + DOCK_X)) $((y + BUTTON_Y))
  wait_until "$STEP_TIMEOUT" sticker_at_xy "$right" "$y" ||
    fail "docked right the sticker is at $WX,$WY, not at the primary's right end $right,$y"
  click_at $((right + DOCK_X)) $((y + BUTTON_Y))
  wait_until "$STEP_TIMEOUT" sticker_at_xy "$x" "$y" ||
    fail "docked left again the sticker is at $WX,$WY, not at $x,$y"
  click_at $((x + ABOUT_X)) $((y + BUTTON_Y))
  wait_until "$STEP_TIMEOUT" find_sized "$ABOUT_W" "$ABOUT_H" ||
    fail "no about box of ${ABOUT_W}x$ABOUT_H (windows: $(titles_seen))"
  ABOUT=$FOUND
  window_geometry "$ABOUT"
  local x0=$((x + (w - ABOUT_W) / 2)) y0=$((y + (h - ABOUT_H) / 2))
  ((WX >= x0 - 3 && WX <= x0 + 3 && WY >= y0 - 3 && WY <= y0 + 3)) ||
    fail "the about box is at $WX,$WY, not centred on the primary monitor (about $x0,$y0)"
  press_keys Escape
  wait_until "$STEP_TIMEOUT" about_gone || fail "the about box is still open after Escape"
}

# dialog_centred_on X Y W H: the options dialog's client area stands in the middle of that
# monitor.
dialog_centred_on() {
  dialog_client "$DIALOG"
  local x0=$(($1 + ($3 - DIALOG_W) / 2)) y0=$(($2 + ($4 - DIALOG_H) / 2))
  ((CX >= x0 - 3 && CX <= x0 + 3 && CY >= y0 - 3 && CY <= y0 + 3)) ||
    fail "the dialog's client area is at $CX,$CY, not centred on the primary monitor (about $x0,$y0)"
}

# ---------------------------------------------------------------------------------------------
# The window managers' own ways

WM_SCENARIOS+=(states_hold_across_dialogs)
LINUX_SCENARIOS+=(dialogs_say_move_and_close)

sticker_states_kept() { sticker_on_all_desktops && sticker_topmost; }

# states_everywhere WHEN: the sticker is kept above and on every workspace: still there after a
# switch to the second one.
states_everywhere() {
  wait_until "$STEP_TIMEOUT" sticker_states_kept ||
    fail "$1 the sticker is on workspace '$(sticker_desktop)' with states: $(net_wm_state "$STICKER")"
  xdotool set_desktop 1
  wait_until "$STEP_TIMEOUT" current_desktop_is 1 || fail "no switch to the second workspace"
  wait_until "$STEP_TIMEOUT" sticker_viewable || fail "$1 the sticker is not on the second workspace"
  wait_until "$STEP_TIMEOUT" sticker_states_kept ||
    fail "$1 on the second workspace the sticker is on '$(sticker_desktop)': $(net_wm_state "$STICKER")"
  xdotool set_desktop 0
  wait_until "$STEP_TIMEOUT" current_desktop_is 0 || fail "no switch back to the first workspace"
  # openbox names the workspace in a popup for a while, which takes the keys meanwhile.
  settle_display >>"$SCENARIO_DIR/steps.log"
}

# The sticker stays above and on every workspace while the options dialog is open, after it is
# closed without applying, and after the about box (metacity and marco used to take it off the
# other workspaces when its dialog came, fluxbox to drop "above").
scenario_states_hold_across_dialogs() {
  write_hex "$WORKDIR/Quelbin.dat" "$(settings_hex 2030-01-01 -1 0)"
  start_and_find_sticker
  STICKER_X=0
  wait_sticker_drawn
  states_everywhere "at the start"
  open_options "$ENGLISH_TITLE"
  activate "$DIALOG" || fail "the dialog did not become the active window"
  states_everywhere "while the options dialog is open"
  activate "$DIALOG" || fail "the dialog did not become the active window again"
  press_keys alt+F4
  wait_dialog_gone "$ENGLISH_TITLE"
  states_everywhere "after the options dialog closed unapplied"
  open_about
  press_keys Escape
  wait_until "$STEP_TIMEOUT" about_gone || fail "the about box is still open after Escape"
  states_everywhere "after the about box"
  exit_with_button
}

# motif_functions ID: the frame functions the window's Motif hints allow, when they name them.
motif_functions() {
  local hints flags functions
  hints=$(xprop -id "$1" _MOTIF_WM_HINTS 2>/dev/null | sed -n 's/.* = //p')
  IFS=', ' read -r flags functions _ <<<"$hints"
  (((flags & 1) != 0)) && echo $((functions))
}

# The options dialog and the invalid-date message say, in their Motif hints, that their frame
# moves and closes them, nothing else (no minimise, no maximise, no resize), and the window
# manager offers no maximise and no resize. (openbox offers to minimise them all the same: it
# ignores the hints' minimise and maximise functions on purpose.)
scenario_dialogs_say_move_and_close() {
  open_invalid_date_message "$(settings_hex 2030-02-28 -2 0)"
  local window name functions actions
  for window in "$OPTIONS_DIALOG" "$DIALOG"; do
    name=$(window_title "$window")
    functions=$(motif_functions "$window")
    # MWM_FUNC_MOVE (4) and MWM_FUNC_CLOSE (32).
    [[ "$functions" == 36 ]] ||
      fail "'$name' says frame functions '$functions' in its Motif hints, not move and close (36)"
    actions=$(xprop -id "$window" _NET_WM_ALLOWED_ACTIONS 2>/dev/null)
    [[ "$actions" != *MAXIMIZE* && "$actions" != *RESIZE* ]] ||
      fail "the window manager offers '$name': $actions"
  done
  activate "$DIALOG" || fail "the message did not become the active window"
  press_keys Return
  wait_dialog_gone "$INVALID_TITLE"
  activate "$OPTIONS_DIALOG" || fail "the options dialog did not become the active window"
  press_keys alt+F4
  wait_dialog_gone "$ENGLISH_TITLE"
  exit_with_button
}

# ---------------------------------------------------------------------------------------------
# The Windows program

WINE_SCENARIOS+=(display_resized_from_x_side)

# x_screen_size W H: the X server's screen takes that size behind Wine's back (xrandr, as a
# desktop's display settings do); Wine sends no WM_DISPLAYCHANGE for it.
x_screen_size() {
  local output
  output=$(xrandr 2>/dev/null | awk '/ connected/ { print $1; exit }')
  [[ -n "$output" ]] || return 1
  if [[ "$1x$2" != "${SCREEN_W}x$SCREEN_H" ]]; then
    xrandr --newmode "$1x$2" 40 "$1" $(($1 + 40)) $(($1 + 168)) $(($1 + 256)) "$2" $(($2 + 1)) \
      $(($2 + 5)) $(($2 + 28)) >/dev/null 2>&1
    xrandr --addmode "$output" "$1x$2" >/dev/null 2>&1
  fi
  step "X screen size $1x$2"
  xrandr --output "$output" --mode "$1x$2" >>"$SCENARIO_DIR/steps.log" 2>&1
}

# The X screen shrinks under the Windows program from outside: the sticker docked right goes to
# the new right end, and the options dialog, which the smaller screen leaves partly outside,
# comes back whole onto it; grown again, the sticker goes back to the old right end.
scenario_display_resized_from_x_side() {
  trap 'x_screen_size "$SCREEN_W" "$SCREEN_H"' EXIT
  write_hex "$WORKDIR/Quelbin.dat" "$(settings_hex 2030-01-01 -2 0)"
  start_and_find_sticker
  STICKER_X=0
  wait_sticker_drawn
  local right=$((SCREEN_W - STICKER_W)) small_right=$((400 - STICKER_W))
  click_sticker "$DOCK_X"
  wait_until "$STEP_TIMEOUT" sticker_at "$right" || fail "the dock press left the sticker at $WX"
  STICKER_X=$right
  open_options "$ENGLISH_TITLE"
  x_screen_size 400 300 || fail "the X screen did not change to 400x300"
  wait_until "$STEP_TIMEOUT" screen_is 400 300 || fail "the X screen is not 400x300"
  wait_until "$STEP_TIMEOUT" sticker_at "$small_right" ||
    fail "docked right on a screen that became 400x300, the sticker is at $WX,$WY"
  ((WY == 0)) || fail "after the change the sticker is at $WX,$WY"
  wait_until "$STEP_TIMEOUT" dialog_within 400 300 ||
    fail "the dialog is at $WX,$WY (${WW}x$WH), partly outside the 400x300 screen"
  activate "$DIALOG" || fail "the dialog did not become the active window"
  press_keys alt+F4
  wait_dialog_gone "$ENGLISH_TITLE"
  x_screen_size "$SCREEN_W" "$SCREEN_H" || fail "the X screen did not change back"
  wait_until "$STEP_TIMEOUT" sticker_at "$right" ||
    fail "back at ${SCREEN_W}x$SCREEN_H the sticker docked right is at $WX, expected $right"
  STICKER_X=$right
  exit_with_button
}
dialog_within() {
  window_geometry "$DIALOG" && ((WX >= 0 && WY >= 0 && WX + WW <= $1 && WY + WH <= $2))
}
