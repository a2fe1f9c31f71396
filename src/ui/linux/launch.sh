#!/bin/sh
# Starts the sticker from the desktop's menu. The sticker keeps its settings in its working
# folder, so it starts in a folder of the user's own: $XDG_DATA_HOME/morvane-sticker, by default
# ~/.local/share/morvane-sticker, made when it is missing. A menu start shows no error output:
# when there is no such folder to be had, a message on the desktop says why, and the sticker does
# not start anywhere else.

# fail TEXT: says TEXT on the error output and in a message on the desktop (the first dialog
# tool found), and ends the launcher.
fail() {
  echo "morvane-sticker-launch: $1" >&2
  text="Morvane Sticker cannot start: $1"
  if command -v zenity >/dev/null 2>&1; then
    zenity --error --title "Morvane Sticker" --no-markup --text "$text" 2>/dev/null
  elif command -v kdialog >/dev/null 2>&1; then
    kdialog --title "Morvane Sticker" --error "$text" 2>/dev/null
  elif command -v xmessage >/dev/null 2>&1; then
    xmessage -center -title "Morvane Sticker" "$text" 2>/dev/null
  elif command -v notify-send >/dev/null 2>&1; then
    notify-send --urgency=critical -- "Morvane Sticker" "$text" 2>/dev/null
  fi
  exit 1
}

# The program beside this launcher (a relative path taken before the working folder changes),
# else the one on the PATH.
program=
case $0 in
*/*)
  here=$(dirname -- "$0")
  if [ -f "$here/morvane-sticker" ] && [ -x "$here/morvane-sticker" ]; then
    program=$(cd -- "$here" && pwd)/morvane-sticker
  fi
  ;;
esac
if [ -n "$program" ]; then
  :
elif program=$(command -v morvane-sticker); then
  :
else
  fail "the program morvane-sticker was not found beside $0 or on the PATH."
fi

# A relative XDG_DATA_HOME is ignored, as the base-directory rules say; so is an empty one.
data=${XDG_DATA_HOME-}
case $data in
/*) ;;
*) data= ;;
esac
if [ -z "$data" ]; then
  case ${HOME-} in
  /*) data=$HOME/.local/share ;;
  *) fail "neither HOME nor XDG_DATA_HOME names a folder, so there is no place for the settings." ;;
  esac
fi
folder=$data/morvane-sticker
if ! reason=$(mkdir -p -- "$folder" 2>&1) || [ ! -d "$folder" ]; then
  # mkdir's reason without its own name and the path it names.
  fail "the folder $folder cannot be made: ${reason##*: }."
fi
cd -- "$folder" 2>/dev/null || fail "the folder $folder cannot be entered."
exec "$program"
