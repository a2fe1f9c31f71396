# shellcheck shell=bash disable=SC2034,SC2153  # its variables are read by the files that source it
# More scenarios of the Linux program: how the desktop lists its windows and frames its dialog,
# its tooltips, the dialog's keyboard, coarse screens, a system without fonts, a time zone that
# changes while it runs, and the files it leaves alone. Sourced by run-desktop-tests.sh after
# scenarios.sh, whose steps they use.

LINUX_SCENARIOS+=(
  window_names_and_class
  options_dialog_fixed_frame
  tooltips_follow_the_pointer
  dialog_keyboard_order
  keyboard_tick_sets_above
  sticker_at_72_dpi
  no_fonts_configured
  zone_file_change_followed
  system_zone_change_followed
  zone_file_turns_into_a_pipe
  no_preference_files
)
# The stacking that the keyboard switches back on is the window manager's to carry out, so it
# runs under each window manager too.
WM_SCENARIOS+=(keyboard_tick_sets_above)


# xprop_value ID PROPERTY: the property's value as xprop prints it after " = " (or "# " for a
# window id); empty when unset.
xprop_value() {
  local line
  line=$(xprop -id "$1" "$2" 2>/dev/null)
  case "$line" in
    *" = "*) printf '%s' "${line#* = }" ;;
    *"window id # "*) printf '%s' "${line#*window id # }" ;;
  esac
}

# The window list, the task switcher and screen tools name the sticker by the program's name and
# the about box by its heading, in both title properties; every window's class is the one the
# desktop entry names, so the desktop puts them under its launcher.
scenario_window_names_and_class() {
  write_hex "$WORKDIR/Quelbin.dat" "$(settings_hex 2030-01-01 -2 0)"
  start_and_find_sticker
  STICKER_X=0
  expect_exact_titles "$STICKER" "$STICKER_NAME"
  local entry class want
  entry="$HERE/../../src/ui/linux/morvane-sticker.desktop"
  want=$(sed -n 's/^StartupWMClass=//p' "$entry")
  [[ -n "$want" ]] || fail "the desktop entry names no StartupWMClass"
  class=$(xprop_value "$STICKER" WM_CLASS)
  [[ "$class" == "\"$want\", \"Morvane-sticker\"" ]] ||
    fail "the sticker's WM_CLASS is $class, expected \"$want\", \"Morvane-sticker\""
  open_about
  expect_exact_titles "$ABOUT" "$ABOUT_NAME"
  [[ "$(xprop_value "$ABOUT" WM_CLASS)" == "$class" ]] ||
    fail "the about box's WM_CLASS is $(xprop_value "$ABOUT" WM_CLASS), not the sticker's $class"
  press_keys Escape
  wait_until "$STEP_TIMEOUT" about_gone || fail "the about box is still open after Escape"
  open_options "$ENGLISH_TITLE"
  [[ "$(xprop_value "$DIALOG" WM_CLASS)" == "$class" ]] ||
    fail "the dialog's WM_CLASS is $(xprop_value "$DIALOG" WM_CLASS), not the sticker's $class"
  activate "$DIALOG" || fail "the dialog did not become the active window"
  press_keys alt+F4
  wait_dialog_gone "$ENGLISH_TITLE"
  exit_with_button
}

# The options dialog is a fixed dialog: a dialog window that belongs to the sticker, of one size,
# that the window manager may move and close but not resize. Where the window manager offers to
# minimise or maximise it anyway (openbox minimises every dialog, fvwm3 also maximises), a
# minimised dialog, and the sticker with it, come back at once, and a maximised one goes back to
# its place: the program's windows have no minimised or maximised state. Enter applies it.
scenario_options_dialog_fixed_frame() {
  write_hex "$WORKDIR/Quelbin.dat" "$(settings_hex 2030-01-01 -2 0)"
  start_and_find_sticker
  STICKER_X=0
  wait_sticker_drawn
  open_options "$ENGLISH_TITLE"
  local type owner actions hints
  type=$(xprop_value "$DIALOG" _NET_WM_WINDOW_TYPE)
  [[ "$type" == _NET_WM_WINDOW_TYPE_DIALOG ]] || fail "the dialog's window type is '$type'"
  owner=$(xprop_value "$DIALOG" WM_TRANSIENT_FOR)
  (($(printf '%d' "$owner" 2>/dev/null) == STICKER)) ||
    fail "the dialog is transient for '$owner', not for the sticker ($(printf '0x%x' "$STICKER"))"
  hints=$(xprop -id "$DIALOG" WM_NORMAL_HINTS 2>/dev/null)
  [[ "$hints" == *"minimum size: ${DIALOG_W} by ${DIALOG_H}"* &&
    "$hints" == *"maximum size: ${DIALOG_W} by ${DIALOG_H}"* ]] ||
    fail "the dialog may take another size: $hints"
  dialog_may_move_and_close || fail "the window manager allows the dialog: $ACTIONS"
  save_dialog_shot options-dialog-frame "$DIALOG"
  # The window manager's unmapping is watched for: the dialog may be back before a poll sees it
  # gone, and a poll alone would not tell a dialog that came back from one never minimised.
  local mapping="$SCENARIO_DIR/dialog-mapping"
  PYTHONPATH=$RIG_DIR /usr/bin/python3 -m rig watch-mapping "$DIALOG" "$STEP_TIMEOUT" \
    >"$mapping" 2>&1 &
  echo $! >>"$SCENARIO_DIR/helper-pid"
  wait_until "$STEP_TIMEOUT" grep -q '^ready$' "$mapping" || fail "the dialog's map state is not watched"
  step "minimise the dialog"
  xdotool windowminimize "$DIALOG"
  wait_until "$STEP_TIMEOUT" grep -q '^unmapped$' "$mapping" ||
    fail "the window manager did not minimise the dialog ($(tr '\n' ' ' <"$mapping"))"
  wait_until "$STEP_TIMEOUT" dialog_and_sticker_back ||
    fail "minimised, the dialog or the sticker stays hidden (dialog: $(xprop_value "$DIALOG" WM_STATE))"
  # Maximised (as a pager may ask where the window manager offers it): the state goes again and
  # the dialog stays where it was.
  window_geometry "$DIALOG"
  local place="$WX,$WY"
  gcc -O2 -o "$SCENARIO_DIR/net_wm_state" "$HERE/net_wm_state.c" -lX11 ||
    fail "the state helper did not build"
  step "maximise the dialog"
  "$SCENARIO_DIR/net_wm_state" "$DIALOG" _NET_WM_STATE_MAXIMIZED_VERT _NET_WM_STATE_MAXIMIZED_HORZ
  wait_until "$STEP_TIMEOUT" dialog_at "$place" ||
    fail "maximised, the dialog is at $WX,$WY, not at $place ($(xprop_value "$DIALOG" _NET_WM_STATE))"
  wait_until "$STEP_TIMEOUT" dialog_not_maximised ||
    fail "the dialog stays maximised: $(xprop_value "$DIALOG" _NET_WM_STATE)"
  activate "$DIALOG" || fail "the dialog did not become the active window"
  press_keys Return
  wait_dialog_gone "$ENGLISH_TITLE"
  exit_with_button
}

# Sets ACTIONS; true when they allow moving and closing the dialog and not resizing it.
dialog_may_move_and_close() {
  ACTIONS=$(xprop_value "$DIALOG" _NET_WM_ALLOWED_ACTIONS)
  [[ "$ACTIONS" == *_NET_WM_ACTION_MOVE* && "$ACTIONS" == *_NET_WM_ACTION_CLOSE* &&
    "$ACTIONS" != *RESIZE* ]]
}
dialog_and_sticker_back() { window_geometry "$DIALOG" && window_geometry "$STICKER"; }
dialog_at() { window_geometry "$DIALOG" && [[ "$WX,$WY" == "$1" ]]; }
dialog_not_maximised() { [[ "$(xprop_value "$DIALOG" _NET_WM_STATE)" != *MAXIMIZED* ]]; }

# ---------------------------------------------------------------------------------------------
# Tooltips

# The program's tip: a mapped window on the screen that no window manager frames (the window
# manager's own such windows are 1 x 1 pixel, off the screen). Sets TIP to it.
find_tip() {
  local id
  for id in $(popup_windows); do
    window_geometry "$id" || continue
    ((WW > 4 && WH > 4 && WX >= 0 && WY >= 0)) || continue
    TIP=$id
    return 0
  done
  return 1
}
no_tip() { ! find_tip; }

# tip_image FILE: keeps the tip window's pixels as they are on the screen now.
tip_image() {
  find_tip && window_geometry "$TIP" || return 1
  local shot="$SCENARIO_DIR/tip-shot.png"
  screenshot "$shot" && convert "$shot" -crop "${WW}x${WH}+${WX}+${WY}" +repage "$1"
}
same_image() { [[ "$(compare -metric AE "$1" "$2" null: 2>&1)" == 0 ]]; }
tip_shows() { tip_image "$SCENARIO_DIR/tip-now.png" && same_image "$1" "$SCENARIO_DIR/tip-now.png"; }

# hover_for_tip X NAME: rests the pointer on the sticker at X until a tip shows; keeps it as
# NAME.png in the scenario's folder.
hover_for_tip() {
  park_pointer
  wait_until "$STEP_TIMEOUT" no_tip || fail "a tip stays on the screen with the pointer away"
  xdotool mousemove "$1" "$BUTTON_Y"
  wait_until "$STEP_TIMEOUT" find_tip || fail "no tip shows over the sticker at x $1"
  # The tip is drawn once it is mapped: the same pixels twice in a row.
  wait_until "$STEP_TIMEOUT" tip_steady "$SCENARIO_DIR/$2.png" || fail "the tip at x $1 does not settle"
}
tip_steady() {
  tip_image "$SCENARIO_DIR/tip-a.png" && tip_image "$1" && same_image "$SCENARIO_DIR/tip-a.png" "$1"
}

# Each button shows its own tip, also when the pointer goes straight from one button to the
# next; a tip goes by itself after some seconds while the pointer rests on its button.
scenario_tooltips_follow_the_pointer() {
  write_hex "$WORKDIR/Quelbin.dat" "$(settings_hex 2030-01-01 -2 0)"
  start_and_find_sticker
  STICKER_X=0
  wait_sticker_drawn
  hover_for_tip "$EXIT_X" tip-exit
  hover_for_tip "$ABOUT_X" tip-about
  hover_for_tip "$OPTIONS_X" tip-options
  mkdir -p "$OUT/screenshots"
  cp "$SCENARIO_DIR/tip-options.png" "$OUT/screenshots/tip-options.png"
  same_image "$SCENARIO_DIR/tip-options.png" "$SCENARIO_DIR/tip-exit.png" &&
    fail "the options and exit buttons show the same tip"
  step "move straight from the options button to the exit button"
  xdotool mousemove "$EXIT_X" "$BUTTON_Y"
  wait_until "$STEP_TIMEOUT" tip_shows "$SCENARIO_DIR/tip-exit.png" ||
    fail "moved straight to the exit button, the tip is not the exit button's"
  local shown
  shown=$(now_ms)
  cp "$SCENARIO_DIR/tip-now.png" "$OUT/screenshots/tip-exit-after-options.png"
  step "move straight from the exit button to the dock button, then to the about button"
  xdotool mousemove "$DOCK_X" "$BUTTON_Y"
  hover_dock_then_about
  # The pointer rests on the about button: its tip goes after some seconds, not at once.
  shown=$(now_ms)
  wait_until 15 no_tip || fail "the about button's tip stays up while the pointer rests on it"
  local took=$(($(now_ms) - shown))
  ((took >= 2000)) || fail "the tip went after $took ms, expected some seconds"
  exit_with_button
}

hover_dock_then_about() {
  wait_until "$STEP_TIMEOUT" find_tip || fail "no tip over the dock button"
  xdotool mousemove "$ABOUT_X" "$BUTTON_Y"
  wait_until "$STEP_TIMEOUT" tip_shows "$SCENARIO_DIR/tip-about.png" ||
    fail "moved straight from the dock button to the about button, the tip is not the about button's"
}

# ---------------------------------------------------------------------------------------------
# The dialog's keyboard

# The dialog's keys as on the desktop's dialogs: the two language options are one tab stop, the
# arrow keys move between them and choose as they move, and Tab goes through the check box, day,
# month, apply button and year.
scenario_dialog_keyboard_order() {
  write_hex "$WORKDIR/Quelbin.dat" "$(settings_hex 2030-01-01 -2 0)"
  start_and_find_sticker
  STICKER_X=0
  wait_sticker_drawn
  open_options "$ENGLISH_TITLE"
  activate "$DIALOG" || fail "the options dialog did not become the active window"
  # Down chooses German (the title follows at once), Up English again.
  press_keys Down
  wait_for_dialog "$GERMAN_TITLE"
  press_keys Up
  wait_for_dialog "$ENGLISH_TITLE"
  # From the chosen option: Tab to the check box (ticked), the day (31), the month (December),
  # the apply button, the year (2050); Shift+Tab back to the apply button, which Space presses.
  press_keys Tab space Tab End Tab End Tab Tab End shift+Tab space
  wait_dialog_gone "$ENGLISH_TITLE"
  expect_settings_hex "after the keys" "$(settings_hex 2050-12-31 -1 0)"
  # Shift+Tab from the check box enters the options at the chosen one; Enter applies what
  # is stored unchanged. (A dialog made afresh with English stored has its design title.)
  open_options "$DESIGN_TITLE"
  activate "$DIALOG" || fail "the options dialog did not become the active window"
  press_keys Right
  wait_for_dialog "$GERMAN_TITLE"
  press_keys Tab shift+Tab Left
  wait_for_dialog "$ENGLISH_TITLE"
  press_keys Return
  wait_dialog_gone "$ENGLISH_TITLE"
  expect_settings_hex "after choosing German and English again" "$(settings_hex 2050-12-31 -1 0)"
  exit_with_button
}

# Stored not on top: Tab, Space and Enter in the options dialog tick the check box and apply, the
# file says on top and the sticker goes above other windows; the same keys again take it back
# among them. One run.
scenario_keyboard_tick_sets_above() {
  write_hex "$WORKDIR/Quelbin.dat" "$(settings_hex 2030-01-01 -2 0)"
  start_and_find_sticker
  STICKER_X=0
  wait_sticker_drawn
  sticker_not_topmost || fail "stored not on top, the sticker is kept above"
  open_options "$ENGLISH_TITLE"
  activate "$DIALOG" || fail "the options dialog did not become the active window"
  press_keys Tab space Return
  wait_dialog_gone "$ENGLISH_TITLE"
  expect_settings_hex "after Tab, Space, Enter" "$(settings_hex 2030-01-01 -1 0)"
  wait_until "$STEP_TIMEOUT" sticker_topmost || fail "ticked by the keyboard, the sticker is not kept above"
  open_options "$DESIGN_TITLE"
  activate "$DIALOG" || fail "the options dialog did not become the active window again"
  press_keys Tab space Return
  wait_dialog_gone "$DESIGN_TITLE"
  expect_settings_hex "after the second Tab, Space, Enter" "$(settings_hex 2030-01-01 -2 0)"
  wait_until "$STEP_TIMEOUT" sticker_not_topmost || fail "cleared by the keyboard, the sticker is still kept above"
  exit_with_button
}

# ---------------------------------------------------------------------------------------------
# The screen, the fonts, the clock, the files

# A screen of 72 DPI is treated as one of 96: the sticker has its 96-DPI size and is drawn as
# designed, its pictures whole.
scenario_sticker_at_72_dpi() {
  xprop -root -format RESOURCE_MANAGER 8s -set RESOURCE_MANAGER $'Xft.dpi:\t72\n' ||
    fail "could not set Xft.dpi"
  write_hex "$WORKDIR/Quelbin.dat" "$(settings_hex 2030-01-01 -2 0)"
  start_and_find_sticker
  STICKER_X=0
  window_geometry "$STICKER"
  [[ "$WX,$WY ${WW}x$WH" == "0,0 ${STICKER_W}x$STICKER_H" ]] ||
    fail "at 72 DPI the sticker is ${WW}x$WH at $WX,$WY, expected 0,0 ${STICKER_W}x$STICKER_H"
  wait_sticker_drawn
  save_shot sticker-72 0 0 "$STICKER_W" "$STICKER_H"
  open_options "$ENGLISH_TITLE"
  window_geometry "$DIALOG"
  ((WW == DIALOG_W && WH == DIALOG_H)) ||
    fail "at 72 DPI the dialog's client area is ${WW}x$WH, expected ${DIALOG_W}x$DIALOG_H"
  activate "$DIALOG" || fail "the dialog did not become the active window"
  press_keys alt+F4
  wait_dialog_gone "$ENGLISH_TITLE"
  exit_with_button
}

font_notes() { grep -c 'font' "$SCENARIO_DIR/program.log" 2>/dev/null; }

# With a fontconfig configuration that finds no font, the program takes the fonts in the
# system's font folders, says so once on stderr, and runs as always.
scenario_no_fonts_configured() {
  cat >"$SCENARIO_DIR/fonts.conf" <<'EOF'
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig></fontconfig>
EOF
  export FONTCONFIG_FILE="$SCENARIO_DIR/fonts.conf"
  write_hex "$WORKDIR/Quelbin.dat" "$(settings_hex 2030-01-01 -2 0)"
  start_and_find_sticker
  STICKER_X=0
  wait_sticker_drawn
  save_shot sticker-no-fonts 0 0 "$STICKER_W" "$STICKER_H"
  open_options "$ENGLISH_TITLE"
  save_dialog_shot options-dialog-no-fonts "$DIALOG"
  activate "$DIALOG" || fail "the options dialog did not become the active window"
  press_keys Return
  wait_dialog_gone "$ENGLISH_TITLE"
  exit_with_button
  [[ "$(font_notes)" == 1 ]] ||
    fail "stderr has $(font_notes) lines about fonts, expected one: $(cat "$SCENARIO_DIR/program.log")"
}

# The sticker's text has not changed for 2.5 s: the all-zero text of a day reached (a counting
# text changes at least every 2 s, as the refresh comes every 950 ms).
text_at_zero() {
  local now="$SCENARIO_DIR/zero-now.png" last="$SCENARIO_DIR/zero-last.png"
  text_of_sticker "$now" || return 1
  if [[ -f "$last" ]] && same_image "$now" "$last"; then
    (($(now_ms) - ZERO_SINCE >= 2500))
    return
  fi
  cp "$now" "$last"
  ZERO_SINCE=$(now_ms)
  return 1
}

# zone_jump_followed ZONE-FILE: the program started with ZONE-FILE holding the rules of the zone
# 12 hours behind UTC and the target its tomorrow; ZONE-FILE gets those of the zone 14 hours
# ahead, where that day has begun: within the program's check of the zone (10 s) and a tick, the
# sticker shows the all-zero text.
zone_jump_followed() {
  local zones=/usr/share/zoneinfo
  cp "$zones/Etc/GMT+12" "$1"
  # Tomorrow, 12 hours behind UTC, but never a day that begins there within the next 2 minutes.
  local tomorrow
  tomorrow=$(TZ=Etc/GMT+12 date -d '+2 minutes tomorrow' +%F)
  write_hex "$WORKDIR/Quelbin.dat" "$(settings_hex "$tomorrow" -2 0)"
  start_and_find_sticker
  STICKER_X=0
  wait_sticker_drawn
  park_pointer
  text_of_sticker "$SCENARIO_DIR/text-before.png"
  wait_until 3 sticker_text_changed "$SCENARIO_DIR/text-before.png" ||
    fail "the sticker does not count down before the zone changes"
  step "the zone's rules become those of 14 hours ahead of UTC"
  cat "$zones/Etc/GMT-14" >"$1"
  rm -f "$SCENARIO_DIR/zero-last.png"
  wait_until 20 text_at_zero || fail "the sticker does not follow the new zone within 20 s"
  save_shot sticker-zone-changed 0 0 "$STICKER_W" "$STICKER_H"
  exit_with_button
}

# TZ names a zone file that changes while the program runs.
scenario_zone_file_change_followed() {
  export TZ="$SCENARIO_DIR/zone"
  zone_jump_followed "$SCENARIO_DIR/zone"
}

# ticks_past MS REFERENCE: once the clock (now_ms) is past MS, the sticker's text differs from
# REFERENCE, the text at the previous look; before, REFERENCE takes the text of now.
ticks_past() {
  local now="$SCENARIO_DIR/ticks-now.png"
  text_of_sticker "$now" || return 1
  if (($(now_ms) >= $1)) && ! same_image "$now" "$2"; then
    return 0
  fi
  cp "$now" "$2"
  return 1
}

# TZ names a zone file that a pipe replaces while the program runs: past the program's next look
# at the zone (within 10 s), the sticker still counts down and the options button still opens the
# dialog, as the pipe is never opened.
scenario_zone_file_turns_into_a_pipe() {
  local zone="$SCENARIO_DIR/zone"
  cp /usr/share/zoneinfo/Etc/GMT-1 "$zone"
  # TZ for the program alone: the scenario's own tools would wait on the pipe.
  PROGRAM_LAUNCHER="env TZ=$zone"
  write_hex "$WORKDIR/Quelbin.dat" "$(settings_hex 2030-01-01 -2 0)"
  start_and_find_sticker
  STICKER_X=0
  wait_sticker_drawn
  park_pointer
  step "a pipe takes the zone file's place"
  rm -f "$zone"
  mkfifo "$zone"
  local past=$(($(now_ms) + 12000))
  text_of_sticker "$SCENARIO_DIR/ticks-last.png"
  wait_until 30 ticks_past "$past" "$SCENARIO_DIR/ticks-last.png" ||
    fail "the sticker stopped counting down once the zone file was a pipe"
  open_options "$ENGLISH_TITLE"
  activate "$DIALOG" || fail "the options dialog did not become the active window"
  press_keys Return
  wait_dialog_gone "$ENGLISH_TITLE"
  exit_with_button
}

# /etc/localtime changes while the program runs (in a mount namespace of the program's own, over
# which a file of the scenario stands at /etc/localtime).
scenario_system_zone_change_followed() {
  unset TZ
  local zone="$SCENARIO_DIR/localtime"
  touch "$zone"
  cat >"$SCENARIO_DIR/with-zone.sh" <<EOF
#!/bin/sh
mount --bind "$zone" /etc/localtime && exec "\$@"
EOF
  chmod +x "$SCENARIO_DIR/with-zone.sh"
  unshare -m --propagation private true 2>/dev/null ||
    fail "unshare cannot make a mount namespace here"
  PROGRAM_LAUNCHER="unshare -m --propagation private $SCENARIO_DIR/with-zone.sh"
  zone_jump_followed "$zone"
}

# With HOME in a folder of the scenario's own, the program writes nothing there (no toolkit
# preferences) through a first start, an apply, the about box and the exit.
scenario_no_preference_files() {
  export HOME="$SCENARIO_DIR/home"
  mkdir -p "$HOME"
  start_and_find_sticker
  apply_first_start_with_enter
  open_about
  press_keys Escape
  wait_until "$STEP_TIMEOUT" about_gone || fail "the about box is still open after Escape"
  exit_with_button
  local left
  left=$(find "$HOME" -mindepth 1 -printf '%P ')
  [[ -z "$left" ]] || fail "the program wrote into HOME: $left"
}
