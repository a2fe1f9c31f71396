# shellcheck shell=bash disable=SC2034,SC2153  # its variables are read by the files that source it
# Real-window scenarios of both programs on machines without the faces the windows were laid out
# with, and in locales whose character sets and fonts differ from the Western ones: the sticker's
# longest text and the options dialog's captions end inside their controls, read from the
# screen's pixels and by OCR (text_whole.py). Sourced by run-desktop-tests.sh after scenarios.sh.

FONT_SCENARIOS=(
  fonts_dejavu_only
  fonts_dejavu_only_german
  fonts_dejavu_only_at_high_dpi
  fonts_arabic_locale
  fonts_japanese_locale
  fonts_turkish_locale
)

# whole SHOT WINDOW CONTROL X Y PATTERN: the control's text, in the window whose client area is at
# X, Y, is whole on the screenshot; else notes why in WHOLE_PROBLEMS.
whole() {
  local said
  said=$(PYTHONPATH="$HERE/.." /usr/bin/python3 "$HERE/text_whole.py" "$@" \
    "$SCENARIO_DIR/read-$3.png" 2>&1) || WHOLE_PROBLEMS+="$said; "
  step "$said"
}

# How long the texts may take to read: one reading of the dialog is five crops and five OCR runs,
# some seconds on a loaded machine.
READ_TIMEOUT=30

# The sticker's text: four numbers (OCR may take a digit for a letter), each unit word read, the
# seconds' last.
ENGLISH_REMAINING='[^ ]+ Days [^ ]+ Hrs [^ ]+ Mins [^ ]+ Secs$'
GERMAN_REMAINING='[^ ]+ Tage [^ ]+ Std [^ ]+ Min [^ ]+ Sek$'

sticker_text_whole() {
  local shot="$SCENARIO_DIR/fonts-sticker.png"
  screenshot "$shot" || return 1
  WHOLE_PROBLEMS=""
  whole "$shot" ClockFrm MorvaneTxt "$STICKER_X" 0 "$1"
  [[ -z "$WHOLE_PROBLEMS" ]]
}

# dialog_texts_whole ENGLISH|GERMAN: the language options, the check box, the year list and the
# apply button show their captions whole.
dialog_texts_whole() {
  local shot="$SCENARIO_DIR/fonts-dialog.png" on_top=Top apply=Setting
  [[ $1 == GERMAN ]] && on_top=oben apply=bernehmen
  screenshot "$shot" || return 1
  dialog_client "$DIALOG"
  WHOLE_PROBLEMS=""
  whole "$shot" OptFrm LangOpt:0 "$CX" "$CY" 'English$'
  whole "$shot" OptFrm LangOpt:1 "$CX" "$CY" 'German$'
  whole "$shot" OptFrm OnTopChk "$CX" "$CY" "$on_top\$"
  whole "$shot" OptFrm YearTxt "$CX" "$CY" -
  whole "$shot" OptFrm Command1 "$CX" "$CY" "$apply\$"
  [[ -z "$WHOLE_PROBLEMS" ]]
}

# fonts_texts_whole [LANGUAGE]: the sticker counting down to the last day the dialog offers (its
# longest text) and the options dialog, each whole; keeps a screenshot of each.
fonts_texts_whole() {
  local language=${1:-0} remaining=$ENGLISH_REMAINING title=$ENGLISH_TITLE words=ENGLISH
  if ((language == 1)); then
    remaining=$GERMAN_REMAINING title=$GERMAN_TITLE words=GERMAN
  fi
  write_hex "$WORKDIR/Quelbin.dat" "$(settings_hex 2050-12-31 -2 "$language")"
  start_in_locale
  wait_until "$START_TIMEOUT" find_sticker ||
    fail "no sticker window within ${START_TIMEOUT} s (windows: $(titles_seen))"
  STICKER_X=0
  wait_sticker_drawn
  wait_until "$READ_TIMEOUT" sticker_text_whole "$remaining" ||
    fail "the sticker's text is not whole: $WHOLE_PROBLEMS"
  save_shot "$SCENARIO-sticker" 0 0 "$STICKER_W" "$STICKER_H" "$SCENARIO_DIR/fonts-sticker.png"
  open_options "$title"
  # The focus goes to the year list, whose text is read apart from its box: a focus rectangle
  # around an option's or the check box's caption would stand in their last column.
  activate "$DIALOG" || fail "the options dialog did not become the active window"
  press_keys Tab Tab
  wait_until "$READ_TIMEOUT" dialog_texts_whole "$words" ||
    fail "the options dialog's texts are not whole: $WHOLE_PROBLEMS"
  save_dialog_shot "$SCENARIO-dialog" "$DIALOG" "$SCENARIO_DIR/fonts-dialog.png"
}

# at_exit COMMAND: undone when the scenario ends, however it ends (the prefix outlives it).
at_exit() {
  AT_EXIT+="$1;"
  # shellcheck disable=SC2064  # the commands as they are now
  trap "$AT_EXIT" EXIT
}

# Only DejaVu's faces: on Linux a fontconfig configuration whose one font folder is DejaVu's
# (with the system's rules, so that "sans-serif" is DejaVu Sans); under Wine "Arial" substituted
# by DejaVu Sans in the prefix, for this scenario alone.
only_dejavu() {
  if [[ $KIND == wine ]]; then
    local key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes'
    wine reg add "$key" /v Arial /t REG_SZ /d "DejaVu Sans" /f >>"$SCENARIO_DIR/steps.log" 2>&1 ||
      fail "could not substitute DejaVu Sans for Arial (see logs/$SCENARIO.steps)"
    at_exit "wine reg delete '$key' /v Arial /f >/dev/null 2>&1"
    return
  fi
  [[ -d /usr/share/fonts/truetype/dejavu ]] || fail "DejaVu's faces are not installed"
  cat >"$SCENARIO_DIR/fonts.conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <cachedir>$SCENARIO_DIR/font-cache</cachedir>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
</fontconfig>
EOF
  export FONTCONFIG_FILE="$SCENARIO_DIR/fonts.conf"
}

scenario_fonts_dejavu_only() {
  only_dejavu
  fonts_texts_whole 0
}

scenario_fonts_dejavu_only_german() {
  only_dejavu
  fonts_texts_whole 1
}

# in_locale NAME: the program (not the test's own tools) runs in the locale NAME.UTF-8, made once
# for the session in a folder of its own (LOCPATH), so the machine's locales stay as they are.
in_locale() {
  local folder="$OUT/locales"
  if [[ ! -d "$folder/$1.UTF-8" ]]; then
    mkdir -p "$folder"
    localedef -i "$1" -f UTF-8 "$folder/$1.UTF-8" >>"$SCENARIO_DIR/steps.log" 2>&1 ||
      fail "could not make the locale $1.UTF-8"
  fi
  PROGRAM_LOCALE=$1.UTF-8
}

start_in_locale() {
  if [[ -n "${PROGRAM_LOCALE:-}" ]]; then
    # The shell itself cannot switch to a locale of LOCPATH's, and says so.
    { local -x LOCPATH="$OUT/locales" LANG=$PROGRAM_LOCALE LC_ALL=$PROGRAM_LOCALE; } 2>/dev/null
  fi
  start_program
}

# Arabic: Wine used to give DejaVu Sans for "Arial" asked for with the locale's character set.
scenario_fonts_arabic_locale() {
  in_locale ar_SA
  fonts_texts_whole 0
}

# Japanese, where the one CJK face is a fallback face: Wine used to show boxes for every text.
scenario_fonts_japanese_locale() {
  in_locale ja_JP
  fonts_texts_whole 0
}

# Turkish, whose lower case of "I" is a dotless i: the faces' names still match.
scenario_fonts_turkish_locale() {
  in_locale tr_TR
  fonts_texts_whole 0
}

# sticker_at_dpi DPI: sets STICKER to the program's window at the top edge that is as high as the
# sticker at DPI (285 twips).
sticker_at_dpi() {
  local id height=$(((285 * $1 + 720) / 1440))
  for id in $(program_windows); do
    window_geometry "$id" || continue
    if ((WY == 0 && WH >= height - 1 && WH <= height + 1)); then
      STICKER=$id
      return 0
    fi
  done
  return 1
}

# set_dpi DPI: the Linux program's screen has DPI (Xft.dpi); Wine's prefix does (LogPixels, read
# when its programs start: the server starts afresh), until the scenario ends.
set_dpi() {
  if [[ $KIND == linux ]]; then
    xprop -root -format RESOURCE_MANAGER 8s -set RESOURCE_MANAGER $'Xft.dpi:\t'"$1"$'\n' ||
      fail "could not set Xft.dpi"
    return
  fi
  local key='HKCU\Control Panel\Desktop'
  wine reg add "$key" /v LogPixels /t REG_DWORD /d "$1" /f >>"$SCENARIO_DIR/steps.log" 2>&1 ||
    fail "could not set the prefix's DPI"
  [[ "${AT_EXIT:-}" == *LogPixels* ]] ||
    at_exit "wine reg add '$key' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1; restart_wineserver"
  restart_wineserver
}

# With DejaVu's faces alone, the sticker's longest texts, English and German, are whole at every
# DPI from 96 to 240, where fonts round to other sizes than the design's places do (five steps;
# under Wine four, as each new DPI starts its server afresh).
scenario_fonts_dejavu_only_at_high_dpi() {
  only_dejavu
  local dpi language remaining dpis=(96 120 144 192 240)
  [[ $KIND == wine ]] && dpis=(96 144 192 240)
  for dpi in "${dpis[@]}"; do
    set_dpi "$dpi"
    for language in 0 1; do
      remaining=$ENGLISH_REMAINING
      ((language == 1)) && remaining=$GERMAN_REMAINING
      write_hex "$WORKDIR/Quelbin.dat" "$(settings_hex 2050-12-31 -2 "$language")"
      start_program
      wait_until "$START_TIMEOUT" sticker_at_dpi "$dpi" ||
        fail "no sticker at $dpi DPI within ${START_TIMEOUT} s (windows: $(titles_seen))"
      STICKER_X=0
      TEXT_DPI=$dpi wait_until "$READ_TIMEOUT" sticker_text_whole "$remaining" ||
        fail "at $dpi DPI the sticker's text is not whole: $WHOLE_PROBLEMS"
      save_shot "$SCENARIO-$dpi-$language" 0 0 "$WW" "$WH" "$SCENARIO_DIR/fonts-sticker.png"
      kill "$PROGRAM_PID"
      wait_until "$STEP_TIMEOUT" program_ended || fail "the program did not end at $dpi DPI"
      wait_until "$STEP_TIMEOUT" no_program_windows || fail "the sticker stayed at $dpi DPI"
    done
  done
}
