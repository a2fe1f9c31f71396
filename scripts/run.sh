#!/usr/bin/env bash
# Builds the Windows program and starts the sticker. On Windows run build/windows-*/
# morvane-sticker.exe directly; on Linux this starts it under Wine on the current display.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/deps.sh "${RUN_PACKAGES[@]}"

cmake --preset windows-cross >/dev/null
cmake --build --preset windows-cross
exe="$PWD/build/windows-cross/morvane-sticker.exe"
echo "Built $exe"

if [[ -z "${DISPLAY:-}" ]]; then
  echo "No DISPLAY: start it from a desktop session to see the sticker." >&2
  exit 1
fi
# The settings file lives in the working directory; keep it with the build.
mkdir -p build/run
cd build/run
WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" exec wine "$exe"
