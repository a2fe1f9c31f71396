#!/usr/bin/env bash
# The settings file's Windows file calls under Wine: runs files_probe.exe in a fresh Wine prefix
# of its own (no display needed: the probe opens no window). The probe checks a file with the
# read-only attribute, a file another program holds open without sharing, a file with two names,
# the leftovers of earlier saves, two copies saving side by side, and, made here on the host, a
# symbolic link, a named pipe under the file's name and (as root) a folder mounted read-only.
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
# A named pipe under the file's name.
PIPE="$OUT/wine-files-pipe"
rm -rf "$PIPE"
mkdir -p "$PIPE"
mkfifo "$PIPE/Quelbin.dat"
# A disk mounted read-only (a bind mount of a folder, made read-only; root only), holding a
# settings file of every write permission.
DISK="$OUT/wine-files-disk"
[[ -d "$DISK" ]] && { umount "$DISK" 2>/dev/null || true; }
rm -rf "$DISK"
mkdir -p "$DISK"
printf '\x00\x00\x00\x00\x60\x9e\xe3\x40\xff\xff\xff\xff\x01' >"$DISK/Quelbin.dat"
chmod 666 "$DISK/Quelbin.dat"
folders=(link "Z:${LINKED//\//\\}" pipe "Z:${PIPE//\//\\}")
mounted=0
if ((EUID != 0)); then
  echo "SKIP read-only disk: mounting needs root"
elif mount --bind "$DISK" "$DISK" 2>"$OUT/wine-files-logs/mount.log"; then
  trap 'umount "$DISK" 2>/dev/null; end_session' EXIT
  if mount -o remount,ro,bind "$DISK" 2>>"$OUT/wine-files-logs/mount.log"; then
    folders+=(read-only-disk "Z:${DISK//\//\\}")
  else
    echo "FAIL read-only disk: the folder could not be made read-only (see wine-files-logs/mount.log)"
    mounted=1
  fi
else
  echo "FAIL read-only disk: the folder could not be mounted (see wine-files-logs/mount.log)"
  mounted=1
fi
timeout 120 wine "$PROBE" "${folders[@]}" 2>"$OUT/wine-files-logs/probe.log" | tr -d '\r'
status=${PIPESTATUS[0]}
((mounted == 0)) || status=1
if [[ ! -L "$LINKED/Quelbin.dat" || "$(readlink "$LINKED/Quelbin.dat")" != dotfiles/quelbin ]]; then
  echo "FAIL symbolic link kept: Quelbin.dat is no longer the link to dotfiles/quelbin"
  status=1
else
  echo "PASS symbolic link kept"
fi
((status == 0)) || echo "files_probe.exe exited with $status (see wine-files-logs/probe.log)"
exit "$status"
