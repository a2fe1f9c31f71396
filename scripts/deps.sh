#!/usr/bin/env bash
# Makes sure the Debian packages a command needs are installed: as root it installs what is
# missing with apt-get; otherwise it prints the one apt-get line to run and fails.
# Usage: scripts/deps.sh [--no-recommends] PACKAGE...
# (--no-recommends: without the packages they recommend, for one that would bring a whole
# desktop with it.)
set -euo pipefail

recommends=()
if [[ ${1:-} == --no-recommends ]]; then
  recommends=(--no-install-recommends)
  shift
fi

missing=()
for pkg in "$@"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
((${#missing[@]} == 0)) && exit 0

if [[ $(id -u) -eq 0 ]]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # Another command of the project may be installing at the same time: wait for its lock.
  apt-get -o DPkg::Lock::Timeout=900 update -qq
  apt-get -o DPkg::Lock::Timeout=900 install -y -qq "${recommends[@]}" "${missing[@]}" >/dev/null
else
  echo "Missing Debian packages. Run this once, then try again:" >&2
  echo "  sudo apt-get install -y ${recommends[*]} ${missing[*]}" >&2
  exit 1
fi
