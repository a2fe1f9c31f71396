#!/usr/bin/env bash
# The release command: builds the release programs from this folder's sources and makes, with
# CPack, the Windows ZIP and installer and the Debian package in build/release/, the source
# archive of the commit (git archive), what they were built with (BUILD-INFO.txt), and the
# SHA-256 of each in build/release/SHA256SUMS. Two runs from one commit give the same bytes, in
# any folder, under any umask and locale.
#
# Usage: scripts/release.sh [--dirty] [windows] [linux] [source] [-DVARIABLE=VALUE...]
# All parts by default. The -D settings (MORVANE_PUBLISHER, MORVANE_AUTHOR_EMAIL, ...) go to
# every configure step; each run configures afresh, so a setting holds for the run it is given to.
# A tree with changes that its commit does not hold makes no release, unless asked with --dirty
# (or MORVANE_RELEASE_DIRTY=1): then every package's version carries "+dirty", and the source
# archive holds the tree as it is.
#
# Signing: with MORVANE_SIGN_PKCS12 (a PKCS#12 file with the certificate and its key) and
# MORVANE_SIGN_PASSWORD (its password) in the environment, the Windows program, the installer
# and its uninstaller are signed with Authenticode (packaging/sign.sh); MORVANE_SIGN_TIMESTAMP,
# when set, is an RFC 3161 time stamp server's address.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

# The packages' modes come from the files made here, and makensis cannot read a non-ASCII path
# in the C locale: both are fixed for the run, as Debian's package builds fix them.
umask 022
export LC_ALL=C.UTF-8
unset LANGUAGE

usage() {
  echo "usage: $0 [--dirty] [windows] [linux] [source] [-DVARIABLE=VALUE...]" >&2
  exit 2
}
parts=()
settings=()
given_suffix=""
dirty=${MORVANE_RELEASE_DIRTY:-0}
for arg in "$@"; do
  case $arg in
  windows | linux | source) parts+=("$arg") ;;
  --dirty) dirty=1 ;;
  # A suffix given (a copy of a changed tree, without git) is the version's as a tree with
  # changes gives it.
  -DMORVANE_VERSION_SUFFIX=*) given_suffix=${arg#*=} ;;
  -D?*) settings+=("$arg") ;;
  *) usage ;;
  esac
done
if ((${#parts[@]} == 0)); then
  parts=(windows linux)
  # A tree without git (an unpacked source archive) has no commit to archive.
  git rev-parse -q --verify HEAD >/dev/null 2>&1 && parts+=(source)
fi
signing=0
if [[ -n "${MORVANE_SIGN_PKCS12:-}" ]]; then
  signing=1
  export MORVANE_SIGN_PKCS12 MORVANE_SIGN_PASSWORD MORVANE_SIGN_TIMESTAMP
  if [[ ! -r "$MORVANE_SIGN_PKCS12" ]]; then
    echo "MORVANE_SIGN_PKCS12: cannot read $MORVANE_SIGN_PKCS12" >&2
    exit 1
  fi
fi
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
# The sources a release is made of, as a commit: HEAD, or for a tree with changes a commit of
# the tree as it is, the files git does not track yet but would (not ignored) with them: what
# the build reads. It is made through an index of its own, which changes nothing of the
# checkout's.
tree=HEAD
suffix=$given_suffix
if [[ -n "$(git status --porcelain --untracked-files=no 2>/dev/null || true)" ]]; then
  if [[ "$dirty" != 1 ]]; then
    echo "The working tree has changes that commit $(git rev-parse --short HEAD) does not hold:" \
      "commit them, or make a release marked as such with --dirty (MORVANE_RELEASE_DIRTY=1)." >&2
    exit 1
  fi
  suffix=+dirty
  index=$(mktemp)
  GIT_INDEX_FILE=$index git read-tree HEAD
  GIT_INDEX_FILE=$index git add -A
  files=$(GIT_INDEX_FILE=$index git write-tree)
  rm -f "$index"
  # The commit of the tree as it is has the release's time, which the archive's files carry, and
  # one author whoever makes it, so that its id (in the archive's header) is the tree's alone.
  tree=$(GIT_COMMITTER_DATE="$SOURCE_DATE_EPOCH +0000" GIT_AUTHOR_DATE="$SOURCE_DATE_EPOCH +0000" \
    GIT_AUTHOR_NAME=release GIT_AUTHOR_EMAIL=release GIT_COMMITTER_NAME=release \
    GIT_COMMITTER_EMAIL=release git commit-tree -p HEAD -m "The tree as it is" "$files")
  echo "Note: the working tree has changes that commit $(git rev-parse --short HEAD) does not" \
    "hold: every package's version says $suffix." >&2
fi
if [[ -n "$suffix" ]]; then settings+=("-DMORVANE_VERSION_SUFFIX=$suffix"); fi

out=build/release
rm -rf "$out"
mkdir -p "$out"

placeholders=0
built=()
# release PART: configures, builds and packages one part and copies its packages to $out.
release() {
  local preset="release-$1" started=$SECONDS
  echo "== $preset"
  cmake --preset "$preset" --fresh "${settings[@]}" >/dev/null
  if grep -qE '^MORVANE_(AUTHOR_EMAIL|AUTHOR_HOMEPAGE|PUBLISHER|APP_ID):[A-Z]+=.*(example\.org|org\.example)' \
    "build/$preset/CMakeCache.txt"; then
    placeholders=1
  fi
  cmake --build --preset "$preset"
  if [[ "$1" == windows ]] && ((signing)); then
    packaging/sign.sh "build/$preset/morvane-sticker.exe"
  fi
  rm -rf "build/$preset/packages"
  cpack --preset "$preset"
  find "build/$preset/packages" -maxdepth 1 -type f \( -name '*.zip' -o -name '*.exe' -o \
    -name '*.deb' \) -exec cp {} "$out/" \;
  built+=("$preset")
  echo "$preset took $((SECONDS - started)) s"
}

# The source archive: the commit's files as git archive gives them, with one owner, one time
# (the commit's) and modes 0644 and 0755 whatever the machine's git settings, compressed without
# a name or time in the header.
source_archive() {
  local version name
  version=$(sed -n 's/^project(MorvaneSticker VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)$suffix
  name="morvane-sticker-$version"
  echo "== source archive $name.tar.gz"
  if ! git rev-parse --verify -q HEAD >/dev/null 2>&1; then
    echo "Not a git checkout: no source archive." >&2
    return 1
  fi
  git -c tar.umask=0022 -c core.autocrlf=false archive --format=tar --prefix="$name/" "$tree" |
    gzip -9 -n >"$out/$name.tar.gz"
}

for part in "${parts[@]}"; do
  if [[ "$part" == linux && ! -f src/ui/fltk/CMakeLists.txt ]]; then
    echo "The Linux program (src/ui/fltk/) is not in this tree: no Debian package." >&2
    exit 1
  fi
  if [[ "$part" == source ]]; then
    source_archive
  else
    release "$part"
  fi
done

# What the release was built with, for a rebuild of the same bytes (README, Rebuilding): the
# time, the Debian packages of the tools and libraries, the tools' versions, and per program the
# compiler's command for one of its files and its link flags, with this folder as "." (and
# without the quotes a folder with a blank would have).
build_info() {
  # What it writes informs: a tool that fails to say its version fails nothing.
  local -
  set +e +o pipefail
  local preset file
  echo "Morvane Sticker release, built by scripts/release.sh"
  echo "SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH"
  echo "umask 022, LC_ALL=C.UTF-8, TZ=UTC"
  if [[ -n "$suffix" ]]; then echo "Version suffix: $suffix (a tree with changes)"; fi
  echo
  echo "Debian packages:"
  dpkg-query -W -f='  ${Package} ${Version}\n' cmake ninja-build g++-12 libstdc++-12-dev libc6-dev \
    binutils g++-mingw-w64-x86-64-win32 mingw-w64-x86-64-dev binutils-mingw-w64-x86-64 nsis \
    libfltk1.3-dev dpkg-dev strip-nondeterminism gzip librsvg2-bin pngquant 2>/dev/null || true
  echo
  echo "Tools:"
  {
    cmake --version | sed -n 1p
    echo "ninja $(ninja --version)"
    g++ --version | sed -n 1p
    x86_64-w64-mingw32-g++-win32 --version | sed -n 1p
    echo "makensis $(makensis -VERSION)"
    dpkg-deb --version | sed -n 1p
  } 2>/dev/null | sed 's/^/  /'
  for preset in "${built[@]}"; do
    echo
    echo "$preset:"
    file=$(python3 - "build/$preset/compile_commands.json" <<'PY'
import json, sys
for entry in json.load(open(sys.argv[1])):
    if entry["file"].endswith("/src/core/settings.cpp"):
        print(entry.get("command", ""))
PY
    )
    echo "  compile: $file"
    echo "  link: $(grep -m1 -A2 '^build morvane-sticker[.a-z]*: CXX_EXECUTABLE_LINKER' "build/$preset/build.ninja" |
      sed -n 's/^  LINK_FLAGS = //p')"
  done | sed "s|$PWD/|./|g; s|$PWD|.|g" | tr -d '"'
}
if ((${#built[@]} > 0)); then build_info >"$out/BUILD-INFO.txt"; fi

(
  cd "$out"
  mapfile -t artifacts < <(find . -maxdepth 1 -type f -printf '%f\n' | LC_ALL=C sort)
  sha256sum -- "${artifacts[@]}" >SHA256SUMS
)
echo "== $out (SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH)"
cat "$out/SHA256SUMS"
if [[ " ${parts[*]} " == *" windows "* ]] && ((!signing)); then
  echo "Unsigned: set MORVANE_SIGN_PKCS12 and MORVANE_SIGN_PASSWORD to sign the Windows files."
fi
if ((placeholders)); then
  echo "Warning: the author and publisher details are the placeholders under example.org;" \
    "set -DMORVANE_AUTHOR_EMAIL=... -DMORVANE_AUTHOR_HOMEPAGE=... -DMORVANE_APP_ID=..." >&2
fi
