#!/usr/bin/env bash
# Builds the program and starts the sticker on the current display: on Linux the native Linux
# program (FLTK); with --wine the Windows program under Wine instead. On Windows run
# build/windows-*/morvane-sticker.exe directly. The settings file is kept in build/run/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

case "${1:-}" in
  "") target=linux ;;
  --wine) target=wine ;;
  *)
    echo "usage: $0 [--wine]" >&2
    exit 2
    ;;
esac
if (($# > 1)); then
  echo "usage: $0 [--wine]" >&2
  exit 2
fi
if [[ -z "${DISPLAY:-}" ]]; then
  echo "No display (DISPLAY is not set): start this from a desktop session to see the sticker." >&2
  exit 1
fi

if [[ $target == linux ]]; then
  scripts/deps.sh "${RUN_PACKAGES[@]}"
  cmake --preset linux-fltk >/dev/null
  cmake --build --preset linux-fltk
  program="$PWD/build/linux-fltk/morvane-sticker"
else
  scripts/deps.sh "${RUN_WINE_PACKAGES[@]}"
  cmake --preset windows-cross >/dev/null
  cmake --build --preset windows-cross
  program="$PWD/build/windows-cross/morvane-sticker.exe"
fi
echo "Built $program"

mkdir -p build/run
cd build/run
if [[ $target == linux ]]; then
  exec "$program"
fi
WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" exec wine "$program"
