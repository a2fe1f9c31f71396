#!/bin/sh
# Starts the sticker from the desktop's menu. The sticker keeps its settings in its working
# folder, so it starts in a folder of the user's own: $XDG_DATA_HOME/morvane-sticker, by default
# ~/.local/share/morvane-sticker, made when it is missing.
set -e
folder="${XDG_DATA_HOME:-$HOME/.local/share}/morvane-sticker"
mkdir -p "$folder"
cd "$folder"
here=$(dirname "$0")
if [ -x "$here/morvane-sticker" ]; then
  exec "$here/morvane-sticker"
fi
exec morvane-sticker
