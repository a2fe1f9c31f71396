#!/usr/bin/env bash
# The release command: builds the release programs from this folder's sources and makes, with
# CPack, the Windows ZIP and installer and the Debian package in build/release/, with their
# SHA-256 in build/release/SHA256SUMS. Two runs from one commit give the same bytes.
#
# Usage: scripts/release.sh [windows] [linux] [-DVARIABLE=VALUE...]
# Both parts by default. The -D settings (MORVANE_PUBLISHER, MORVANE_AUTHOR_EMAIL, ...) go to
# every configure step; each run configures afresh, so a setting holds for the run it is given to.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

usage() {
  echo "usage: $0 [windows] [linux] [-DVARIABLE=VALUE...]" >&2
  exit 2
}
parts=()
settings=()
for arg in "$@"; do
  case $arg in
  windows | linux) parts+=("$arg") ;;
  -D?*) settings+=("$arg") ;;
  *) usage ;;
  esac
done
((${#parts[@]} > 0)) || parts=(windows linux)
packages=("${RELEASE_PACKAGES[@]}")
[[ " ${parts[*]} " == *" linux "* ]] && packages+=("${RELEASE_LINUX_PACKAGES[@]}")
scripts/deps.sh "${packages[@]}"

# Every time the programs and packages keep is the commit's. The DOS times in a ZIP are local
# times, so the time zone is fixed too.
if [[ -z "${SOURCE_DATE_EPOCH:-}" ]]; then
  if ! SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null); then
    echo "Not a git checkout: set SOURCE_DATE_EPOCH to the time of the sources (seconds)." >&2
    exit 1
  fi
fi
export SOURCE_DATE_EPOCH TZ=UTC
if [[ -n "$(git status --porcelain --untracked-files=no 2>/dev/null || true)" ]]; then
  echo "Note: the working tree has changes that commit $(git rev-parse --short HEAD) does not." >&2
fi

out=build/release
rm -rf "$out"
mkdir -p "$out"

# release PART: configures, builds and packages one part and copies its packages to $out.
release() {
  local preset="release-$1" started=$SECONDS
  echo "== $preset"
  cmake --preset "$preset" --fresh "${settings[@]}" >/dev/null
  cmake --build --preset "$preset"
  rm -rf "build/$preset/packages"
  cpack --preset "$preset"
  find "build/$preset/packages" -maxdepth 1 -type f \( -name '*.zip' -o -name '*.exe' -o \
    -name '*.deb' \) -exec cp {} "$out/" \;
  echo "$preset took $((SECONDS - started)) s"
}

for part in "${parts[@]}"; do
  if [[ "$part" == linux && ! -f src/ui/fltk/CMakeLists.txt ]]; then
    echo "The Linux program (src/ui/fltk/) is not in this tree: no Debian package." >&2
    exit 1
  fi
  release "$part"
done

(
  cd "$out"
  mapfile -t artifacts < <(find . -maxdepth 1 -type f -printf '%f\n' | LC_ALL=C sort)
  sha256sum -- "${artifacts[@]}" >SHA256SUMS
)
echo "== $out (SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH)"
cat "$out/SHA256SUMS"
