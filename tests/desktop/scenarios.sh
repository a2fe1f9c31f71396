# shellcheck shell=bash disable=SC2034,SC2153  # its variables are read by the files that source it
# The scenarios of the real-window tests: each runs in its own subshell with a fresh working
# directory ($WORKDIR), starts the program there, drives it as a person would and ends it.
# Sourced by run-wine-tests.sh after lib.sh.

SCENARIOS=(
  first_start
  first_start_enter_saves_today
  first_start_close_saves_nothing
  invalid_date_message
  apply_not_on_top
  dock_button_moves_sticker
  exit_button_ends_program
  about_box_centred_and_escape
  german_options_title
)

# The sticker: 4080 x 285 twips, 272 x 19 pixels at 96 DPI, in the top-left corner.
STICKER_W=272
STICKER_H=19
# Button centres within the sticker, from their places in twips (left / 15 + 8).
EXIT_X=262
OPTIONS_X=246
DOCK_X=10
ABOUT_X=26
BUTTON_Y=10
# Button pictures, 16 x 16 pixels: the left edges of buttons 2, 3, 1, 0.
PICTURE_LEFTS="2 18 238 254"
# The options dialog's client area: 2400 x 1620 twips. The about box: 3975 x 2085 twips.
DIALOG_W=160
DIALOG_H=108
ABOUT_W=265
ABOUT_H=139

ENGLISH_TITLE=" Program Option"
GERMAN_TITLE=" Optionen"
INVALID_TITLE="Not a valid date"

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
  n=$(count_colour "$shot" 200 15 $((x + 36)) 2 FFFFFF)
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

# First start, no settings file: the sticker stands at the top-left corner, exactly 272 x 19,
# drawn as designed, and the options dialog opens by itself, centred, with its English title.
scenario_first_start() {
  start_and_find_sticker
  window_geometry "$STICKER"
  [[ "$WX,$WY ${WW}x$WH" == "0,0 ${STICKER_W}x$STICKER_H" ]] ||
    fail "sticker at $WX,$WY size ${WW}x$WH, expected 0,0 ${STICKER_W}x$STICKER_H"
  STICKER_X=0
  wait_for_dialog "$ENGLISH_TITLE"
  expect_exact_titles "$DIALOG" "$ENGLISH_TITLE"
  wait_sticker_drawn
  local shot="$SCENARIO_DIR/sticker-check.png"
  mkdir -p "$OUT/wine-screenshots"
  cp "$shot" "$OUT/wine-screenshots/first-start.png"
  save_shot sticker 0 0 "$STICKER_W" "$STICKER_H" "$shot"
  convert "$OUT/wine-screenshots/sticker.png" -filter point -resize 400% \
    "$OUT/wine-screenshots/sticker-x4.png"
  save_dialog_shot options-dialog "$DIALOG" "$shot"

  # The window (client area and Wine's frame metrics) is centred, so the client area's centre
  # lies half a caption below the screen's.
  dialog_client "$DIALOG"
  window_geometry "$DIALOG"
  step "options dialog: X window ${WW}x$WH at $WX,$WY, client area at $CX,$CY"
  if ((WW <= DIALOG_W + 2 && WH <= DIALOG_H + 2)); then
    ((WW == DIALOG_W && WH == DIALOG_H)) ||
      fail "the dialog's client area is ${WW}x$WH, expected ${DIALOG_W}x$DIALOG_H"
  fi
  local cx=$((CX + DIALOG_W / 2)) cy=$((CY + DIALOG_H / 2))
  ((cx >= SCREEN_W / 2 - 3 && cx <= SCREEN_W / 2 + 3 && cy >= SCREEN_H / 2 &&
    cy <= SCREEN_H / 2 + 20)) ||
    fail "dialog not centred: client area centre at $cx,$cy (window ${WW}x$WH at $WX,$WY)"
  expect_no_settings_file "while the first-start dialog is open"
}

# Enter in the first-start dialog applies: it writes the 13-byte file with today's date,
# topmost and English, and closes the dialog; the program goes on running.
scenario_first_start_enter_saves_today() {
  local before after
  before=$(date +%F)
  start_and_find_sticker
  STICKER_X=0
  wait_for_dialog "$ENGLISH_TITLE"
  activate "$DIALOG" || fail "the dialog did not become the active window"
  press_keys Return
  wait_dialog_gone "$ENGLISH_TITLE"
  after=$(date +%F)
  [[ -f "$WORKDIR/Quelbin.dat" ]] || fail "Enter closed the dialog but wrote no Quelbin.dat"
  local have
  have=$(file_hex "$WORKDIR/Quelbin.dat")
  [[ "$have" == "$(settings_hex "$before" -1 0)" || "$have" == "$(settings_hex "$after" -1 0)" ]] ||
    fail "Quelbin.dat holds $have, expected $(settings_hex "$after" -1 0) (today, topmost, English)"
  program_running || fail "the program ended after applying"
  find_sticker || fail "the sticker is gone after applying"
  exit_with_button
  expect_settings_hex "after the exit" "$have"
}

# Closing the first-start dialog with the title bar's close (Alt+F4) stores nothing; a settings
# file of the wrong length found at start is deleted first.
scenario_first_start_close_saves_nothing() {
  write_hex "$WORKDIR/Quelbin.dat" "$(settings_hex 2030-01-01 -1 0)00"
  start_and_find_sticker
  STICKER_X=0
  wait_for_dialog "$ENGLISH_TITLE"
  expect_no_settings_file "a 14-byte settings file at start"
  activate "$DIALOG" || fail "the dialog did not become the active window"
  press_keys alt+F4
  wait_dialog_gone "$ENGLISH_TITLE"
  program_running || fail "the program ended when the dialog was closed"
  wait_sticker_drawn
  expect_no_settings_file "after closing the first-start dialog"
  exit_with_button
  expect_no_settings_file "after the exit"
}

# An impossible date (31 April) brings up the message box; after it is dismissed the dialog is
# still open with the focus on the day list, and a valid day then applies.
scenario_invalid_date_message() {
  local stored
  stored=$(settings_hex 2030-04-30 -1 0)
  write_hex "$WORKDIR/Quelbin.dat" "$stored"
  start_and_find_sticker
  STICKER_X=0
  wait_sticker_drawn
  open_options "$ENGLISH_TITLE"
  activate "$DIALOG" || fail "the options dialog did not become the active window"
  dialog_client "$DIALOG"
  # The day list: Frame1 (top 600) holds DayTxt at 120, 220, 615 x 315 twips. A click drops
  # its list and gives it the focus; Escape folds the list up again; End picks day 31.
  click_at $((CX + 28)) $((CY + 65))
  press_keys Escape End Return
  wait_for_dialog "$INVALID_TITLE"
  local box=$DIALOG
  save_dialog_shot invalid-date "$box"
  find_titled "$ENGLISH_TITLE" || fail "the options dialog closed behind the message box"
  expect_settings_hex "with the message box open" "$stored"
  activate "$box" || fail "the message box did not become the active window"
  press_keys Return
  wait_dialog_gone "$INVALID_TITLE"
  find_titled "$ENGLISH_TITLE" || fail "the options dialog closed when the message was dismissed"
  DIALOG=$FOUND
  expect_settings_hex "after the message" "$stored"
  # The focus is back on the day list: Home picks day 01, Enter (with Ctrl) applies 2030-04-01.
  activate "$DIALOG" || fail "the options dialog did not become active again"
  press_keys Home ctrl+Return
  wait_dialog_gone "$ENGLISH_TITLE"
  expect_settings_hex "after applying 01 Apr 2030" "$(settings_hex 2030-04-01 -1 0)"
  exit_with_button
}

# The window manager's note that the sticker stays above other windows.
sticker_topmost() { xprop -id "$STICKER" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_ABOVE; }
sticker_not_topmost() { ! sticker_topmost; }

# Stored topmost, the sticker goes above the other windows after start; applying the options
# with the check box cleared stores -2 and takes that away at once.
scenario_apply_not_on_top() {
  write_hex "$WORKDIR/Quelbin.dat" "$(settings_hex 2030-01-01 -1 0)"
  start_and_find_sticker
  STICKER_X=0
  wait_until "$STEP_TIMEOUT" sticker_topmost || fail "stored topmost, the sticker is not kept above"
  open_options "$ENGLISH_TITLE"
  activate "$DIALOG" || fail "the options dialog did not become the active window"
  dialog_client "$DIALOG"
  # OnTopChk: 240, 400, 2055 x 255 twips; a click on its box clears it.
  click_at $((CX + 24)) $((CY + 35))
  press_keys Return
  wait_dialog_gone "$ENGLISH_TITLE"
  expect_settings_hex "after applying with the check box cleared" "$(settings_hex 2030-01-01 -2 0)"
  wait_until "$STEP_TIMEOUT" sticker_not_topmost || fail "the sticker is still kept above after applying"
  exit_with_button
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

# The dock button moves the sticker to the right end of the top edge and back; it never moves
# vertically, and the button's arrow turns with every move.
scenario_dock_button_moves_sticker() {
  write_hex "$WORKDIR/Quelbin.dat" "$(settings_hex 2030-01-01 -1 0)"
  start_and_find_sticker
  STICKER_X=0
  wait_sticker_drawn
  picture_of_dock "$SCENARIO_DIR/arrow-right.png"
  local right=$((SCREEN_W - STICKER_W))
  click_sticker "$DOCK_X"
  wait_until "$STEP_TIMEOUT" sticker_at "$right" ||
    fail "after one press the sticker is at $WX,$WY, expected $right,0"
  ((WY == 0 && WW == STICKER_W && WH == STICKER_H)) ||
    fail "after one press the sticker is ${WW}x$WH at $WX,$WY"
  STICKER_X=$right
  wait_sticker_drawn
  wait_until "$STEP_TIMEOUT" dock_picture_differs "$SCENARIO_DIR/arrow-right.png" ||
    fail "the dock button shows the same arrow at the right end"
  save_shot sticker-right "$right" 0 "$STICKER_W" "$STICKER_H"
  click_sticker "$DOCK_X"
  wait_until "$STEP_TIMEOUT" sticker_at 0 ||
    fail "after two presses the sticker is at $WX,$WY, expected 0,0"
  ((WY == 0 && WW == STICKER_W && WH == STICKER_H)) ||
    fail "after two presses the sticker is ${WW}x$WH at $WX,$WY"
  STICKER_X=0
  wait_until "$STEP_TIMEOUT" dock_picture_is "$SCENARIO_DIR/arrow-right.png" ||
    fail "back at the left end the dock button does not show the right arrow again"
  exit_with_button
}

# The exit button ends the program at once and writes nothing.
scenario_exit_button_ends_program() {
  local stored
  stored=$(settings_hex 2030-01-01 -2 0)
  write_hex "$WORKDIR/Quelbin.dat" "$stored"
  start_and_find_sticker
  STICKER_X=0
  wait_sticker_drawn
  exit_with_button
  wait_until "$STEP_TIMEOUT" no_program_windows || fail "windows are left after the exit"
  expect_settings_hex "after the exit" "$stored"
  local files
  files=$(ls -A "$WORKDIR")
  [[ "$files" == "Quelbin.dat" ]] || fail "the working directory holds '$files' after the exit"
}

about_gone() { ! window_geometry "$ABOUT"; }

# The about button opens the about box centred on the screen; Escape closes it after showing
# the pressed exit image for a moment.
scenario_about_box_centred_and_escape() {
  write_hex "$WORKDIR/Quelbin.dat" "$(settings_hex 2030-01-01 -1 0)"
  start_and_find_sticker
  STICKER_X=0
  wait_sticker_drawn
  click_sticker "$ABOUT_X"
  wait_until "$STEP_TIMEOUT" find_untitled_sized "$ABOUT_W" "$ABOUT_H" ||
    fail "no about box of ${ABOUT_W}x$ABOUT_H within ${STEP_TIMEOUT} s (windows: $(titles_seen))"
  ABOUT=$FOUND
  window_geometry "$ABOUT"
  ((WW == ABOUT_W && WH == ABOUT_H)) || fail "about box is ${WW}x$WH, expected ${ABOUT_W}x$ABOUT_H"
  local x0=$(((SCREEN_W - ABOUT_W) / 2)) y0=$(((SCREEN_H - ABOUT_H) / 2))
  ((WX >= x0 - 3 && WX <= x0 + 3 && WY >= y0 - 3 && WY <= y0 + 3)) ||
    fail "about box at $WX,$WY, expected about $x0,$y0 (centred)"
  local shot="$SCENARIO_DIR/about.png" black
  # The box is black apart from its texts and pictures.
  wait_until "$STEP_TIMEOUT" screenshot "$shot"
  black=$(count_colour "$shot" "$ABOUT_W" "$ABOUT_H" "$WX" "$WY" 000000)
  ((black > ABOUT_W * ABOUT_H / 2)) || fail "about box: only $black pixels black"
  save_shot about "$WX" "$WY" "$ABOUT_W" "$ABOUT_H" "$shot"
  # Wine hands the key to the window that Windows deems focused, whichever X window has the X
  # focus (the window manager does not focus a window that opens right after a click elsewhere).
  local pressed
  pressed=$(now_ms)
  press_keys Escape
  wait_until "$STEP_TIMEOUT" about_gone || fail "the about box is still open after Escape"
  local took=$(($(now_ms) - pressed))
  ((took >= 150)) || fail "the about box closed $took ms after Escape, expected about 200 ms"
  program_running || fail "the program ended with the about box"
  # Opened again, it closes at once when the sticker is clicked (on its text, which does nothing).
  click_sticker "$ABOUT_X"
  wait_until "$STEP_TIMEOUT" find_untitled_sized "$ABOUT_W" "$ABOUT_H" ||
    fail "the about box did not open a second time"
  ABOUT=$FOUND
  click_sticker $((STICKER_W / 2))
  wait_until "$STEP_TIMEOUT" about_gone || fail "the about box stays open when the sticker is clicked"
  exit_with_button
}

# With German stored, the options dialog opened from the sticker carries the German title, and
# the sticker behind it keeps counting.
scenario_german_options_title() {
  local stored
  stored=$(settings_hex 2030-01-01 -1 1)
  write_hex "$WORKDIR/Quelbin.dat" "$stored"
  start_and_find_sticker
  STICKER_X=0
  wait_sticker_drawn
  save_shot sticker-german 0 0 "$STICKER_W" "$STICKER_H"
  open_options "$GERMAN_TITLE"
  expect_exact_titles "$DIALOG" "$GERMAN_TITLE"
  save_dialog_shot options-dialog-german "$DIALOG"
  # The seconds go on counting on the sticker while the modal dialog is open (the pointer moves
  # away first, so that no tooltip lies over the text).
  park_pointer
  text_of_sticker "$SCENARIO_DIR/text-before.png"
  wait_until 3 sticker_text_changed "$SCENARIO_DIR/text-before.png" ||
    fail "the sticker's text did not change within 3 s while the dialog was open"
  activate "$DIALOG" || fail "the options dialog did not become the active window"
  press_keys alt+F4
  wait_dialog_gone "$GERMAN_TITLE"
  expect_settings_hex "after closing the dialog" "$stored"
  exit_with_button
}
