#!/usr/bin/env bash
# The settings file's Windows file calls under Wine: runs files_probe.exe in a fresh Wine prefix
# of its own (no display needed: the probe opens no window). The probe checks a file with the
# read-only attribute, a file another program holds open without sharing, a file with two names,
# the leftovers of earlier saves, and a symbolic link made here on the host.
#
# Usage: tests/core/wine/run-wine-files.sh PATH/TO/files_probe.exe OUTPUT-DIR
# Prints the probe's "PASS case" and "FAIL case: why" lines; exits non-zero when one failed.
# In OUTPUT-DIR: wine-files-logs/, wineboot's log; the prefix while the run lasts.
# shellcheck source-path=SCRIPTDIR
set -u

HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../lib/session.sh
source "$HERE/../../lib/session.sh"

if (($# != 2)); then
  echo "usage: $0 PATH/TO/files_probe.exe OUTPUT-DIR" >&2
  exit 2
fi
PROBE=$(realpath -m "$1")
mkdir -p "$2"
OUT=$(cd "$2" && pwd)
[[ -f "$PROBE" ]] || setup_failed "no probe at $PROBE"
need_tools wine wineboot wineserver timeout

rm -rf "$OUT/wine-files-logs"
mkdir -p "$OUT/wine-files-logs"
trap end_session EXIT
trap 'exit 130' INT TERM
unset DISPLAY WAYLAND_DISPLAY
make_wine_prefix "$OUT/wine-files-prefix" "$OUT/wine-files-logs" ||
  setup_failed "wineboot failed (see wine-files-logs/wineboot.log)"
# A symbolic link made here, as a dotfiles folder has it: the probe saves through it.
LINKED="$OUT/wine-files-link"
rm -rf "$LINKED"
mkdir -p "$LINKED/dotfiles"
printf '\x00\x00\x00\x00\x60\x9e\xe3\x40\xff\xff\xff\xff\x01' >"$LINKED/dotfiles/quelbin"
ln -s dotfiles/quelbin "$LINKED/Quelbin.dat"
timeout 120 wine "$PROBE" link "Z:${LINKED//\//\\}" 2>"$OUT/wine-files-logs/probe.log" | tr -d '\r'
status=${PIPESTATUS[0]}
if [[ ! -L "$LINKED/Quelbin.dat" || "$(readlink "$LINKED/Quelbin.dat")" != dotfiles/quelbin ]]; then
  echo "FAIL symbolic link kept: Quelbin.dat is no longer the link to dotfiles/quelbin"
  status=1
else
  echo "PASS symbolic link kept"
fi
((status == 0)) || echo "files_probe.exe exited with $status (see wine-files-logs/probe.log)"
exit "$status"
