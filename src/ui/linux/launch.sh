#!/bin/sh
# Starts the sticker from the desktop's menu. The sticker keeps its settings in its working
# folder, so it starts in a folder of the user's own: $XDG_DATA_HOME/morvane-sticker, by default
# ~/.local/share/morvane-sticker, made when it is missing. A menu start shows no error output:
# when there is no such folder to be had, a message on the desktop says why, and the sticker does
# not start anywhere else.
#
# morvane-sticker-launch --autostart on|off switches the start at log-in on or off: an XDG
# autostart entry, $XDG_CONFIG_HOME/autostart/morvane-sticker.desktop (by default under
# ~/.config), that runs this launcher, written or removed.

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

# autostart on|off: writes or removes the autostart entry, says what it did, and ends.
autostart() {
  # A relative XDG_CONFIG_HOME is ignored, as the base-directory rules say; so is an empty one.
  config=${XDG_CONFIG_HOME-}
  case $config in
  /*) ;;
  *)
    case ${HOME-} in
    /*) config=$HOME/.config ;;
    *)
      echo "morvane-sticker-launch: neither HOME nor XDG_CONFIG_HOME names a folder, so there is no place for the autostart entry." >&2
      exit 1
      ;;
    esac
    ;;
  esac
  entry=$config/autostart/morvane-sticker.desktop
  case $1 in
  off)
    if ! reason=$(rm -f -- "$entry" 2>&1); then
      echo "morvane-sticker-launch: $entry cannot be removed: ${reason##*: }." >&2
      exit 1
    fi
    echo "The sticker no longer starts at log-in ($entry removed)."
    exit 0
    ;;
  esac
  # The entry runs this very launcher, by its absolute path, quoted as desktop entries quote an
  # argument (and a backslash doubled again for the file's own escapes) where it needs it.
  case $0 in
  /*) self=$0 ;;
  */*) self=$(cd -- "$(dirname -- "$0")" && pwd)/${0##*/} ;;
  *) self=$(command -v -- "$0") || self=$0 ;;
  esac
  case $self in
  *[!A-Za-z0-9/._+-]*)
    exec_line=\"$(printf '%s' "$self" | sed 's/[\\"`$]/\\&/g; s/\\/\\\\/g; s/%/%%/g')\" ;;
  *) exec_line=$self ;;
  esac
  if ! reason=$(mkdir -p -- "$config/autostart" 2>&1) || [ ! -d "$config/autostart" ]; then
    echo "morvane-sticker-launch: the folder $config/autostart cannot be made: ${reason##*: }." >&2
    exit 1
  fi
  # Written beside, then renamed: a log-in meanwhile reads the old entry or the new one whole.
  new=$entry.new.$$
  if ! {
    printf '%s\n' "[Desktop Entry]" "Type=Application" "Name=Morvane Sticker" \
      "Comment=Starts the countdown sticker at log-in" "Icon=morvane-sticker" \
      "Exec=$exec_line" "Terminal=false" "X-GNOME-Autostart-enabled=true" >"$new" &&
      mv -f -- "$new" "$entry"
  } 2>/dev/null; then
    rm -f -- "$new"
    echo "morvane-sticker-launch: $entry cannot be written." >&2
    exit 1
  fi
  echo "The sticker starts at log-in ($entry)."
  exit 0
}

case ${1-} in
'') ;;
--autostart)
  case ${2-} in
  on | off) [ $# -eq 2 ] && autostart "$2" ;;
  esac
  echo "usage: morvane-sticker-launch [--autostart on|off]" >&2
  exit 2
  ;;
*)
  echo "usage: morvane-sticker-launch [--autostart on|off]" >&2
  exit 2
  ;;
esac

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
