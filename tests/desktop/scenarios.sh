# shellcheck shell=bash disable=SC2034,SC2153  # its variables are read by the files that source it
# The scenarios of the real-window tests: each runs in its own subshell with a fresh working
# directory ($WORKDIR), starts the program there, drives it as a person would and ends it.
# Sourced by run-desktop-tests.sh after lib.sh. SCENARIOS run on both targets, LINUX_SCENARIOS
# on the Linux program only (what the X desktop alone can show: its window-manager states, the
# opener, the screen's DPI from Xft.dpi), WINE_SCENARIOS on the Windows program only.

SCENARIOS=()
# The Windows program only: what Wine's loader can show, and its own calls: the stacking with
# its tooltip, a display change by ChangeDisplaySettings, the colour scheme in the registry.
WINE_SCENARIOS=()
LINUX_SCENARIOS=()
# What a window manager decides, run under each one the tests know (DESKTOP_WM): the sticker's
# place at the top edge, above set and cleared, taskbar, pager and workspaces, Alt+drag, the dock
# button, a restart of the window manager and the modal dialog brought to the front.
WM_SCENARIOS=()

# The sizes and texts come from the description (tests/lib/sticker.sh): a dialog made afresh with
# English stored keeps its design title (DESIGN_TITLE) until the language switch reaches it.

titles_seen() {
  local id out=""
  for id in $(program_windows); do out+="'$(window_title "$id" 2>/dev/null)' "; done
  echo "${out:-none}"
}

# ---------------------------------------------------------------------------------------------
# Steps shared by the scenarios

start_and_find_sticker() {
  start_program
  wait_until "$START_TIMEOUT" find_sticker ||
    fail "no sticker window within ${START_TIMEOUT} s (windows: $(titles_seen))"
}

wait_for_dialog() {
  wait_until "$STEP_TIMEOUT" find_titled "$1" ||
    fail "no window titled '$1' within ${STEP_TIMEOUT} s (windows: $(titles_seen))"
  DIALOG=$FOUND
}

wait_dialog_gone() {
  wait_until "$STEP_TIMEOUT" no_window_titled "$1" ||
    fail "the window titled '$1' is still open after ${STEP_TIMEOUT} s"
}

click_sticker() { click_at $((STICKER_X + $1)) "$BUTTON_Y"; }

# Opens the options dialog with the sticker's options button.
open_options() {
  click_sticker "$OPTIONS_X"
  wait_for_dialog "$1"
}

# dialog_client ID: sets CX CY to the screen place of the dialog's client area. Wine maps the
# client area alone when the window manager draws the frame, the whole window otherwise.
dialog_client() {
  window_geometry "$1" || fail "the dialog window vanished"
  if ((WW <= DIALOG_W + 2 && WH <= DIALOG_H + 2)); then
    CX=$WX
    CY=$WY
  else
    local border=$(((WW - DIALOG_W) / 2))
    CX=$((WX + border))
    CY=$((WY + WH - DIALOG_H - border))
  fi
}

# Applies the first-start dialog with Enter: it closes and the settings file is written.
apply_first_start_with_enter() {
  STICKER_X=0
  wait_for_dialog "$ENGLISH_TITLE"
  activate "$DIALOG" || fail "the dialog did not become the active window"
  press_keys Return
  wait_dialog_gone "$ENGLISH_TITLE"
  [[ -f "$WORKDIR/Quelbin.dat" ]] || fail "Enter closed the dialog but wrote no Quelbin.dat"
}

# Ends the program with the sticker's exit button and checks that the process is gone.
exit_with_button() {
  click_sticker "$EXIT_X"
  wait_until "$STEP_TIMEOUT" program_ended ||
    fail "the program still runs ${STEP_TIMEOUT} s after a click on the exit button"
}

expect_no_settings_file() {
  local files
  files=$(ls -A "$WORKDIR")
  [[ -z "$files" ]] || fail "$1: the working directory holds '$files', expected no file"
}

expect_settings_hex() {
  [[ -f "$WORKDIR/Quelbin.dat" ]] || fail "$1: no Quelbin.dat (directory holds '$(ls -A "$WORKDIR")')"
  local have
  have=$(file_hex "$WORKDIR/Quelbin.dat")
  [[ "$have" == "$2" ]] || fail "$1: Quelbin.dat holds $have, expected $2"
}

# The sticker drawn as designed: a one-pixel white frame around the black bar, four button
# pictures with their silver faces, and the white remaining-time text on the bar. Sets
# DRAW_PROBLEM when not (yet) so.
sticker_drawn() {
  local shot="$SCENARIO_DIR/sticker-check.png" x=$STICKER_X n left
  screenshot "$shot" || {
    DRAW_PROBLEM="no screenshot"
    return 1
  }
  DRAW_PROBLEM=""
  n=$(count_colour "$shot" "$STICKER_W" 1 "$x" 0 FFFFFF)
  ((n == STICKER_W)) || DRAW_PROBLEM+="top row $n of $STICKER_W pixels white; "
  n=$(count_colour "$shot" "$STICKER_W" 1 "$x" $((STICKER_H - 1)) FFFFFF)
  ((n == STICKER_W)) || DRAW_PROBLEM+="bottom row $n of $STICKER_W pixels white; "
  n=$(count_colour "$shot" 1 "$STICKER_H" "$x" 0 FFFFFF)
  ((n == STICKER_H)) || DRAW_PROBLEM+="left column $n of $STICKER_H pixels white; "
  n=$(count_colour "$shot" 1 "$STICKER_H" $((x + STICKER_W - 1)) 0 FFFFFF)
  ((n == STICKER_H)) || DRAW_PROBLEM+="right column $n of $STICKER_H pixels white; "
  n=$(count_colour "$shot" $((STICKER_W - 2)) 1 $((x + 1)) 1 000000)
  ((n == STICKER_W - 2)) || DRAW_PROBLEM+="bar's top row $n of $((STICKER_W - 2)) pixels black; "
  n=$(count_colour "$shot" 1 $((STICKER_H - 2)) $((x + 1)) 1 000000)
  ((n == STICKER_H - 2)) || DRAW_PROBLEM+="bar's left column $n of $((STICKER_H - 2)) pixels black; "
  for left in $PICTURE_LEFTS; do
    n=$(count_colour "$shot" 16 16 $((x + left)) 2 C0C0C0)
    ((n >= 40)) || DRAW_PROBLEM+="button picture at x $left has $n silver pixels; "
  done
  n=$(count_colour "$shot" 200 15 $((x + 36)) 2 FFFFFF 25)
  ((n >= 20)) || DRAW_PROBLEM+="remaining-time text: $n white pixels; "
  [[ -z "$DRAW_PROBLEM" ]]
}

wait_sticker_drawn() {
  wait_until "$STEP_TIMEOUT" sticker_drawn || fail "sticker not drawn as designed: $DRAW_PROBLEM"
}

# Checks the exact title in both title properties that Wine sets.
expect_exact_titles() {
  local wm net
  wm=$(xprop -id "$1" WM_NAME 2>/dev/null)
  net=$(xprop -id "$1" _NET_WM_NAME 2>/dev/null)
  [[ "$wm" == *"= \"$2\"" ]] || fail "WM_NAME is not '$2': $wm"
  [[ "$net" == *"= \"$2\"" ]] || fail "_NET_WM_NAME is not '$2': $net"
}

# text_of_sticker FILE: keeps the remaining-time text's area as it is on the screen now.
text_of_sticker() {
  local shot="$SCENARIO_DIR/text-shot.png"
  screenshot "$shot" && convert "$shot" -crop "200x15+$((STICKER_X + 36))+2" +repage "$1"
}
sticker_text_changed() {
  text_of_sticker "$SCENARIO_DIR/text-now.png" &&
    [[ "$(compare -metric AE "$1" "$SCENARIO_DIR/text-now.png" null: 2>&1)" != 0 ]]
}

# Saves the dialog with its frame as NAME.png.
save_dialog_shot() {
  window_geometry "$2" || return 0
  local extents l=0 r=0 t=0 b=0
  extents=$(xprop -id "$2" _NET_FRAME_EXTENTS 2>/dev/null)
  if [[ "$extents" == *" = "* ]]; then
    IFS=', ' read -r l r t b <<<"${extents#* = }"
  fi
  save_shot "$1" $((WX - l)) $((WY - t)) $((WW + l + r)) $((WH + t + b)) "${3:-}"
}

# ---------------------------------------------------------------------------------------------
# Scenarios

# The mapped windows that the window manager does not manage (menus, drop-down lists, tips).
popup_windows() {
  local id info
  for id in $(xwininfo -root -children 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'); do
    info=$(xwininfo -id "$id" 2>/dev/null) || continue
    [[ "$info" == *"Override Redirect State: yes"* && "$info" == *"IsViewable"* ]] && echo "$id"
  done
}
# new_popup IDS: such a window is mapped that is not among IDS.
new_popup() {
  local id
  for id in $(popup_windows); do
    [[ " $1 " == *" $id "* ]] || return 0
  done
  return 1
}

no_new_popup() { ! new_popup "$1"; }

# open_invalid_date_message STORED: starts the sticker with the settings STORED (30 April 2030),
# opens the options dialog, picks day 31 and applies; the impossible date's message box comes up.
# Leaves DIALOG at the message box and OPTIONS_DIALOG at the options dialog.
open_invalid_date_message() {
  write_hex "$WORKDIR/Quelbin.dat" "$1"
  start_and_find_sticker
  STICKER_X=0
  wait_sticker_drawn
  open_options "$ENGLISH_TITLE"
  activate "$DIALOG" || fail "the options dialog did not become the active window"
  dialog_client "$DIALOG"
  OPTIONS_DIALOG=$DIALOG
  # The day list: Frame1 (top 600) holds DayTxt at 120, 220, 615 x 315 twips. A click drops
  # its list and gives it the focus; Escape folds the list up again; End picks day 31.
  local popups
  popups=$(popup_windows | tr "\n" " ")
  click_at $((CX + 28)) $((CY + 65))
  wait_until "$STEP_TIMEOUT" new_popup "$popups" || fail "the day list did not drop down"
  press_keys Escape
  wait_until "$STEP_TIMEOUT" no_new_popup "$popups" || fail "Escape did not fold the day list up"
  press_keys End Return
  wait_for_dialog "$INVALID_TITLE"
}

# The window manager's note that the sticker stays above other windows.
sticker_topmost() { xprop -id "$STICKER" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_ABOVE; }
sticker_not_topmost() { ! sticker_topmost; }

# toggle_on_top_by_keyboard TITLE: opens the options dialog from the sticker and, with the
# pointer left on the sticker, toggles the check box by the keyboard and applies: Tab from the
# language buttons to the check box, Space, Enter.
toggle_on_top_by_keyboard() {
  open_options "$1"
  activate "$DIALOG" || fail "the options dialog did not become the active window"
  press_keys Tab space Return
  wait_dialog_gone "$1"
}

# A high-contrast black scheme as Windows keeps it in the registry, which Wine reads when its
# desktop starts: black faces and windows, white text; visual styles are off in such a scheme.
HIGH_CONTRAST_BLACK='Background=0 0 0
ButtonFace=0 0 0
ButtonText=255 255 255
ButtonHilight=255 255 255
ButtonLight=255 255 255
ButtonShadow=128 128 128
ButtonDkShadow=255 255 255
Window=0 0 0
WindowText=255 255 255
WindowFrame=255 255 255
Hilight=128 0 128
HilightText=255 255 255
GrayText=0 255 0
Menu=0 0 0
MenuText=255 255 255
InfoWindow=0 0 0
InfoText=255 255 255
ActiveTitle=128 0 128
TitleText=255 255 255
InactiveTitle=0 128 0
InactiveTitleText=255 255 255'
THEME_KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager'

# colour_scheme high-contrast|saved: puts the high-contrast scheme in the prefix's registry (the
# colours in force saved first), or the saved colours back; Wine's desktop starts afresh.
colour_scheme() {
  local saved="$SCENARIO_DIR/colours.reg" theme="$SCENARIO_DIR/theme-active"
  # No program of the prefix, nor its desktop, may be ending while the registry is written.
  restart_wineserver
  if [[ $1 == high-contrast ]]; then
    wine reg export 'HKCU\Control Panel\Colors' "$saved" /y >/dev/null 2>&1
    wine reg query "$THEME_KEY" /v ThemeActive 2>/dev/null | awk '/ThemeActive/ { print $3 }' >"$theme"
    {
      printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Control Panel\\Colors]\n'
      local name value
      while IFS='=' read -r name value; do
        printf '"%s"="%s"\n' "$name" "$value"
      done <<<"$HIGH_CONTRAST_BLACK"
    } >"$SCENARIO_DIR/high-contrast.reg"
    wine reg import "$SCENARIO_DIR/high-contrast.reg" >>"$SCENARIO_DIR/steps.log" 2>&1 || return 1
    wine reg add "$THEME_KEY" /v ThemeActive /t REG_SZ /d 0 /f >>"$SCENARIO_DIR/steps.log" 2>&1 ||
      return 1
  else
    [[ -f "$saved" ]] || return 0
    wine reg delete 'HKCU\Control Panel\Colors' /f >/dev/null 2>&1
    wine reg import "$saved" >/dev/null 2>&1
    wine reg add "$THEME_KEY" /v ThemeActive /t REG_SZ /d "$(cat "$theme")" /f >/dev/null 2>&1
  fi
  step "colour scheme $1"
  restart_wineserver
}

# dialog_colours FILE: sets GROUND, ENGLISH and GERMAN to the colours of the dialog's ground (left
# of the language options) and of the middles of the two options' circles.
dialog_colours() {
  local colours
  colours=$(pixels "$1" $((CX + 5)),$((CY + OPTION_CIRCLE_Y)) \
    $((CX + ENGLISH_CIRCLE_X)),$((CY + OPTION_CIRCLE_Y)) \
    $((CX + GERMAN_CIRCLE_X)),$((CY + OPTION_CIRCLE_Y)))
  read -r GROUND ENGLISH GERMAN <<<"$(tr '\n' ' ' <<<"$colours")"
}

# picture_of_dock FILE: keeps the dock button's picture as it is on the screen now.
picture_of_dock() {
  local shot="$SCENARIO_DIR/dock-shot.png"
  screenshot "$shot" && convert "$shot" -crop "16x16+$((STICKER_X + 2))+2" +repage "$1"
}

# dock_picture_is FILE: the dock button shows the picture kept in FILE.
dock_picture_is() {
  picture_of_dock "$SCENARIO_DIR/dock-now.png" &&
    [[ "$(compare -metric AE "$1" "$SCENARIO_DIR/dock-now.png" null: 2>&1)" == 0 ]]
}
dock_picture_differs() { picture_of_dock "$SCENARIO_DIR/dock-now.png" && ! dock_picture_is "$1"; }

# display_size W H: changes the display's resolution through Wine, as a Windows program would
# (Wine does not follow a change made behind its back); the X server is given the mode first.
display_size() {
  local output
  output=$(xrandr 2>/dev/null | awk '/ connected/ { print $1; exit }')
  if [[ -n "$output" && "$1x$2" != "${SCREEN_W}x$SCREEN_H" ]]; then
    xrandr --newmode "$1x$2" 40 "$1" $(($1 + 40)) $(($1 + 168)) $(($1 + 256)) "$2" $(($2 + 1)) \
      $(($2 + 5)) $(($2 + 28)) >/dev/null 2>&1
    xrandr --addmode "$output" "$1x$2" >/dev/null 2>&1
  fi
  step "display size $1x$2"
  wine "$DISPLAY_SIZE_EXE" "$1" "$2" >>"$SCENARIO_DIR/steps.log" 2>&1
}
screen_is() { xdpyinfo 2>/dev/null | grep -q "dimensions: *$1x$2 pixels"; }

about_gone() { ! window_geometry "$ABOUT"; }

# ---------------------------------------------------------------------------------------------
# Scenarios of the Linux program

# net_wm_state ID: the window manager's list of the window's states, on one line.
net_wm_state() { xprop -id "$1" _NET_WM_STATE 2>/dev/null; }
# The workspace the window manager puts the sticker on; 4294967295 is every one.
sticker_desktop() { xprop -id "$STICKER" _NET_WM_DESKTOP 2>/dev/null | sed -n 's/.* = //p'; }
sticker_on_all_desktops() { [[ "$(sticker_desktop)" == 4294967295 ]]; }
sticker_viewable() { window_geometry "$STICKER"; }
current_desktop_is() { [[ "$(xdotool get_desktop 2>/dev/null)" == "$1" ]]; }

sticker_at_top_left() { window_geometry "$STICKER" && ((WX == 0 && WY == 0)); }

sticker_at_xy() { window_geometry "$STICKER" && ((WX == $1 && WY == $2)); }

# start_nested_display COMMAND...: a resizable nested X server (Xephyr) in a window of the
# scenario's display, with COMMAND as its window manager; exports DISPLAY as the nested one and
# sets OUTER_DISPLAY and NESTED_WINDOW (Xephyr's window there). Both end with the scenario.
start_nested_display() {
  command -v Xephyr >/dev/null || fail "Xephyr is not installed"
  # The server takes the first free display itself and names it (runners side by side start
  # theirs at the same moment).
  # NESTED_SCREENS may give Xephyr screens of its own: several monitors (`-origin X,Y -screen
  # WxH` each, and +xinerama).
  local screens=(-screen "${SCREEN_W}x$SCREEN_H" -resizeable)
  [[ -z "${NESTED_SCREENS:-}" ]] || read -ra screens <<<"$NESTED_SCREENS"
  Xephyr -displayfd 3 "${screens[@]}" -dpi 96 -nolisten tcp -noreset \
    3>"$SCENARIO_DIR/nested-display" >>"$SCENARIO_DIR/xephyr.log" 2>&1 &
  echo $! >>"$SCENARIO_DIR/helper-pid"
  wait_until 10 test -s "$SCENARIO_DIR/nested-display" || fail "Xephyr did not start"
  local n
  n=$(tr -d ' \n' <"$SCENARIO_DIR/nested-display")
  wait_until 10 display_up ":$n" || fail "Xephyr's display :$n does not answer"
  OUTER_DISPLAY=$DISPLAY
  wait_until 10 nested_window_shown || fail "no Xephyr window on $OUTER_DISPLAY"
  NESTED_WINDOW=$(xdotool search --onlyvisible --class Xephyr 2>/dev/null | head -1)
  export DISPLAY=":$n"
  "$@" >"$SCENARIO_DIR/nested-wm.log" 2>&1 &
  echo $! >>"$SCENARIO_DIR/helper-pid"
}
nested_window_shown() { [[ -n "$(xdotool search --onlyvisible --class Xephyr 2>/dev/null)" ]]; }

# The width of DISPLAY's screen: a nested one is as wide as Xephyr could make it in the outer one.
display_width() { xdpyinfo | sed -n 's/^ *dimensions: *\([0-9]*\)x.*/\1/p'; }

gave_up_said() { grep -q 'window manager keeps' "$SCENARIO_DIR/program.log"; }

# The about box's addresses are clicked in their middles (EMAIL_X/Y, URL_X/Y from the
# description), within its frame.

open_about() {
  click_sticker "$ABOUT_X"
  wait_until "$STEP_TIMEOUT" find_sized "$ABOUT_W" "$ABOUT_H" ||
    fail "no about box of ${ABOUT_W}x$ABOUT_H within ${STEP_TIMEOUT} s (windows: $(titles_seen))"
  ABOUT=$FOUND
  window_geometry "$ABOUT"
  ABOUT_X0=$WX
  ABOUT_Y0=$WY
}


# ---------------------------------------------------------------------------------------------
# The Windows program only
