# shellcheck shell=bash disable=SC2034  # its variables are read by the files that source it
# What the real-window tests know of the program itself: how its sticker looks among the X
# windows, and its 13-byte settings file. Sourced by the runners after session.sh, whose
# window_geometry and window_title it uses; find_sticker asks the runner's program_windows.

# The program's texts and places as the build's description of it has them (tests/rig,
# REALWINDOW_DESCRIPTION): the sticker's size at 96 DPI (STICKER_W, STICKER_H) and its buttons'
# centres (EXIT_X, OPTIONS_X, DOCK_X, ABOUT_X, BUTTON_Y) and pictures' left edges
# (PICTURE_LEFTS), the options dialog's and the about box's client sizes (DIALOG_W, DIALOG_H,
# ABOUT_W, ABOUT_H), the dialog's titles (ENGLISH_TITLE, GERMAN_TITLE, DESIGN_TITLE), the
# messages' (INVALID_TITLE, NOT_SAVED_TITLE), the about box's heading (ABOUT_NAME) and the
# middles of its addresses (EMAIL_X/Y, URL_X/Y), the language options' circles
# (ENGLISH_CIRCLE_X, GERMAN_CIRCLE_X, OPTION_CIRCLE_Y) and the name the Linux program gives the
# sticker (STICKER_NAME; the Windows program leaves it untitled).
DESCRIPTION_VALUES=$(PYTHONPATH=$RIG_DIR /usr/bin/python3 -m rig describe-shell) || {
  echo "FAIL setup: no description of the program to read the expected texts from"
  echo "0 passed, 1 failed"
  exit 1
}
eval "$DESCRIPTION_VALUES"

# sticker_among ID...: sets STICKER, and WX WY WW WH, to the first of the windows that is the
# sticker: a thin bar at the top edge of the screen.
sticker_among() {
  local id
  for id in "$@"; do
    window_geometry "$id" || continue
    if ((WY == 0 && WH < 40 && WW > 100)); then
      STICKER=$id
      return 0
    fi
  done
  return 1
}

# find_sticker: sets STICKER, and WX WY WW WH, to the program's window that is the sticker,
# untitled or named by the program's name.
find_sticker() {
  local id title candidates=()
  for id in $(program_windows); do
    title=$(window_title "$id" 2>/dev/null)
    [[ -z "$title" || "$title" == "$STICKER_NAME" ]] && candidates+=("$id")
  done
  sticker_among "${candidates[@]}"
}

# about_box_texts PROGRAM: exports AUTHOR_EMAIL, AUTHOR_HOMEPAGE and CREDIT, the about box's
# addresses and credit as the build that made PROGRAM set them (the build's defaults when its
# folder holds no CMakeCache.txt).
about_box_texts() {
  local cache
  cache="$(dirname "$1")/CMakeCache.txt"
  AUTHOR_EMAIL=author@example.org
  AUTHOR_HOMEPAGE=https://www.example.org/
  CREDIT="Written by the Morvane authors"
  if [[ -f "$cache" ]]; then
    AUTHOR_EMAIL=$(sed -n 's/^MORVANE_AUTHOR_EMAIL:[A-Z]*=//p' "$cache")
    AUTHOR_HOMEPAGE=$(sed -n 's/^MORVANE_AUTHOR_HOMEPAGE:[A-Z]*=//p' "$cache")
    CREDIT=$(sed -n 's/^MORVANE_CREDIT:[A-Z]*=//p' "$cache")
  fi
  export AUTHOR_EMAIL AUTHOR_HOMEPAGE CREDIT
}

# ---------------------------------------------------------------------------------------------
# The settings file: TargetDate (binary64 days since 1899-12-30), InsertAfter (int32), Language
# (byte), all little-endian, 13 bytes.

# settings_hex DATE INSERT_AFTER LANGUAGE: the 13 bytes of a settings file as hex, for a target
# date YYYY-MM-DD (tests/rig/settings.py).
settings_hex() { PYTHONPATH=$RIG_DIR /usr/bin/python3 -m rig settings-hex "$1" "$2" "$3"; }

# write_hex FILE HEX: writes the bytes.
write_hex() {
  local file=$1 hex=$2 esc="" i
  for ((i = 0; i < ${#hex}; i += 2)); do esc+="\\x${hex:i:2}"; done
  printf %b "$esc" >"$file"
}

# file_hex FILE: the file's bytes as one line of hex.
file_hex() { od -An -v -tx1 "$1" | tr -d ' \n'; }
