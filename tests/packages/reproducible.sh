# shellcheck shell=bash disable=SC2034  # its variables are read by the files that source it
# Reproducibility: a second release from a copy of the sources in another folder (its name has a
# blank and a non-ASCII letter), built while the other scenarios run under umask 077 and the C
# locale, gives the same Windows executable, ZIP, installer and Debian package; the source
# archive made again from a clone is the same. Then the copy makes a signed Windows release with
# a throwaway certificate: every Windows file carries a valid signature by it, and without its
# signature the program is the unsigned one. Sourced by run-package-tests.sh after lib.sh.

REPRODUCIBLE_SCENARIOS=(reproducible_release source_archive source_archive_style signed_release
  dirty_release)
SECOND_TIMEOUT=900 # a cold build on a small machine

# The time the release put on the ZIP's entries (the exact one of their UT extra field): the
# SOURCE_DATE_EPOCH it was made with.
release_epoch() {
  python3 - "$ZIP" <<'EOF'
import struct, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    extra = archive.infolist()[0].extra
at = 0
while at + 4 <= len(extra):
    tag, size = struct.unpack_from("<HH", extra, at)
    if tag == 0x5455 and size >= 5 and extra[at + 4] & 1:
        print(struct.unpack_from("<I", extra, at + 5)[0])
        sys.exit(0)
    at += 4 + size
sys.exit(1)
EOF
}

# copy_sources DIR: the sources as the first release saw them: the files git tracks or would
# track, as they are on disk (without git, everything but build/).
copy_sources() {
  mkdir -p "$1"
  if git -C "$SOURCE_DIR" rev-parse --git-dir >/dev/null 2>&1; then
    (cd "$SOURCE_DIR" && git ls-files -z --cached --others --exclude-standard |
      while IFS= read -r -d '' file; do [[ -e "$file" ]] && printf '%s\0' "$file"; done |
      tar -c --null -T - -f -) | tar -x -C "$1"
  else
    tar -C "$SOURCE_DIR" --exclude=./build -c . | tar -x -C "$1"
  fi
}

# A throwaway code-signing certificate and its key as a PKCS#12 file, SIGN_P12, with the
# password SIGN_PASSWORD; SIGN_CERT is the certificate, which verifies the signatures.
make_certificate() {
  local dir="$RUN_DIR/certificate"
  mkdir -p "$dir"
  SIGN_CERT="$dir/certificate.pem"
  SIGN_P12="$dir/certificate.p12"
  SIGN_PASSWORD="throwaway $RANDOM$RANDOM"
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$dir/key.pem" -out "$SIGN_CERT" -days 2 \
    -subj "/CN=Morvane Sticker test signer" -addext "extendedKeyUsage=codeSigning" \
    >"$OUT/logs/certificate.log" 2>&1 &&
    MORVANE_PASS=$SIGN_PASSWORD openssl pkcs12 -export -inkey "$dir/key.pem" -in "$SIGN_CERT" \
      -out "$SIGN_P12" -passout env:MORVANE_PASS >>"$OUT/logs/certificate.log" 2>&1
}

# Starts scripts/release.sh in the copy (its Windows part only when the first release has no
# Debian package), in a session of its own (the runner ends it with its group), at a lower
# priority than the real-window scenarios, under umask 077 and the C locale; its packages and
# program are kept in second/unsigned. Then the Windows part again, signed with the throwaway
# certificate.
start_second_release() {
  local epoch
  epoch=$(release_epoch) || return 1
  SECOND_DIR="$RUN_DIR/second/Morvane Stické sources"
  copy_sources "$SECOND_DIR" || return 1
  make_certificate || return 1
  local parts=windows
  [[ -z "$DEB" ]] || parts="windows linux"
  # A first release of a changed tree (the test command's of uncommitted work) has "+dirty" in
  # its version; the copy, without git, is told so.
  local suffix=""
  [[ "$VERSION" != *+dirty ]] || suffix=-DMORVANE_VERSION_SUFFIX=+dirty
  # shellcheck disable=SC2016  # the inner shell expands them ($3 into the parts' words, $6 the suffix)
  # The password goes through the environment, as a release's would, never on a command line.
  MORVANE_TEST_PASSWORD=$SIGN_PASSWORD setsid env -u LANG -u LANGUAGE LC_ALL=C bash -c 'umask 077
    cd "$1" || exit 1
    SOURCE_DATE_EPOCH="$2" nice -n 10 scripts/release.sh $3 $6
    rc=$?
    cp -a build/release "$4/unsigned"
    mkdir -p "$4/unsigned/program"
    cp build/release-windows/morvane-sticker.exe "$4/unsigned/program/"
    echo $rc >"$4/rc"
    ((rc == 0)) || exit
    SOURCE_DATE_EPOCH="$2" MORVANE_SIGN_PKCS12="$5" MORVANE_SIGN_PASSWORD=$MORVANE_TEST_PASSWORD \
      nice -n 10 scripts/release.sh windows $6 >"$4/signed.log" 2>&1
    echo $? >"$4/signed-rc"' _ "$SECOND_DIR" "$epoch" "$parts" "$RUN_DIR/second" "$SIGN_P12" \
    "$suffix" >"$OUT/logs/second-release.log" 2>&1 &
  SECOND_PID=$!
  echo "Second release from $SECOND_DIR (SOURCE_DATE_EPOCH=$epoch, umask 077, LC_ALL=C)" \
    >"$OUT/logs/reproducible.txt"
}

second_release_done() { [[ -s "$RUN_DIR/second/rc" ]]; }
signed_release_done() { [[ -s "$RUN_DIR/second/signed-rc" ]]; }

scenario_reproducible_release() {
  wait_until "$SECOND_TIMEOUT" second_release_done ||
    fail "the second release did not end within $SECOND_TIMEOUT s"
  [[ "$(cat "$RUN_DIR/second/rc")" == 0 ]] ||
    fail "the second release failed (see logs/second-release.log)"
  local pair first second
  local -a pairs=("$REFERENCE/morvane-sticker.exe|unsigned/program/morvane-sticker.exe"
    "$ZIP|unsigned/${ZIP##*/}" "$SETUP|unsigned/${SETUP##*/}")
  [[ -z "$DEB" ]] || pairs+=("$DEB|unsigned/${DEB##*/}" "$RELEASE/BUILD-INFO.txt|unsigned/BUILD-INFO.txt")
  for pair in "${pairs[@]}"; do
    first=${pair%%|*}
    second="$RUN_DIR/second/${pair#*|}"
    [[ -f "$second" ]] || fail "the second release made no ${second##*/}"
    echo "$(sha256sum <"$first" | cut -d' ' -f1)  $(sha256sum <"$second" | cut -d' ' -f1)  ${first##*/}" \
      >>"$OUT/logs/reproducible.txt"
    cmp -s "$first" "$second" || fail "${first##*/} differs between the two folders (logs/reproducible.txt)"
  done
  # What the release was built with: its time, the tools' packages and the compilers' commands.
  local info="$RELEASE/BUILD-INFO.txt"
  { grep -qx "SOURCE_DATE_EPOCH=$(release_epoch)" "$info" &&
    grep -qE '^  (g\+\+-mingw-w64-x86-64-win32|nsis|cmake) ' "$info" &&
    grep -q '^  compile: .*settings\.cpp$' "$info" && grep -q '^  link: ' "$info"; } ||
    fail "BUILD-INFO.txt does not say what the release was built with"
  grep -q '  BUILD-INFO.txt$' "$RELEASE/SHA256SUMS" || fail "SHA256SUMS does not list BUILD-INFO.txt"
  grep -q '^Unsigned: ' "$OUT/logs/second-release.log" ||
    fail "the unsigned release does not say that it is unsigned"
  [[ "$(grep -c '^Warning: .*placeholder' "$OUT/logs/second-release.log")" == 1 ]] ||
    fail "the release with the placeholder details does not warn of them in one line"
}

# The source archive is in SHA256SUMS, holds the commit's files under morvane-sticker-VERSION/
# with the commit's time and no owner but root, and is made again with the same bytes from a
# clone in a folder with a blank and a non-ASCII letter, under umask 077 and the C locale.
scenario_source_archive() {
  local archive="$RELEASE/morvane-sticker-$VERSION.tar.gz"
  [[ -f "$archive" ]] || fail "no ${archive##*/} in the release"
  grep -q "  ${archive##*/}\$" "$RELEASE/SHA256SUMS" || fail "SHA256SUMS does not list ${archive##*/}"
  (cd "$RELEASE" && sha256sum --quiet -c SHA256SUMS) >"$SCENARIO_DIR/sums.txt" 2>&1 ||
    fail "SHA256SUMS does not match: $(head -1 "$SCENARIO_DIR/sums.txt")"
  tar -tvzf "$archive" >"$SCENARIO_DIR/listing.txt" || fail "the source archive does not unpack"
  { grep -q " morvane-sticker-$VERSION/CMakeLists.txt$" "$SCENARIO_DIR/listing.txt" &&
    grep -q " morvane-sticker-$VERSION/LICENSE$" "$SCENARIO_DIR/listing.txt"; } ||
    fail "the source archive does not hold morvane-sticker-$VERSION/CMakeLists.txt and LICENSE"
  awk '$2 != "root/root" || ($1 !~ /^-rw-r--r--|^-rwxr-xr-x|^drwxr-xr-x|^lrwxrwxrwx/) { bad = 1 }
    END { exit bad }' "$SCENARIO_DIR/listing.txt" ||
    fail "the source archive has other owners or modes (see its listing.txt)"
  # A rebuilder takes SOURCE_DATE_EPOCH from the archive (README): its files' time is the
  # release's.
  local mtime
  mtime=$(python3 -c 'import sys, tarfile; print(tarfile.open(sys.argv[1]).getmember(sys.argv[2]).mtime)' \
    "$archive" "morvane-sticker-$VERSION/CMakeLists.txt" 2>/dev/null)
  [[ "$mtime" == "$(release_epoch)" ]] ||
    fail "the archive's CMakeLists.txt has the time '$mtime', not the release's $(release_epoch)"
  git -C "$SOURCE_DIR" rev-parse --git-dir >/dev/null 2>&1 || fail "the sources are no git checkout"
  # A release of a changed tree holds what no clone has.
  [[ "$VERSION" != *+dirty ]] || return 0
  local clone="$SCENARIO_DIR/Quell ü clone" commit
  commit=$(git -C "$SOURCE_DIR" rev-parse HEAD)
  { git clone -q --no-checkout "$SOURCE_DIR" "$clone" >"$SCENARIO_DIR/clone.log" 2>&1 &&
    git -C "$clone" checkout -q --detach "$commit" >>"$SCENARIO_DIR/clone.log" 2>&1; } ||
    fail "could not clone the sources (see its clone.log)"
  (cd "$clone" && umask 077 && env -u LANG LC_ALL=C scripts/release.sh source) \
    >"$SCENARIO_DIR/release.log" 2>&1 || fail "scripts/release.sh source failed in the clone"
  cmp -s "$archive" "$clone/build/release/${archive##*/}" ||
    fail "the source archive made in the clone differs"
}

# Unpacked, the source archive (no git) has the test command's style check: it checks as many
# files as the checkout's, passes, and fails on a file that clang-format would change, naming it.
scenario_source_archive_style() {
  local archive="$RELEASE/morvane-sticker-$VERSION.tar.gz" tree
  [[ -f "$archive" ]] || fail "no ${archive##*/} in the release"
  tar -xzf "$archive" -C "$SCENARIO_DIR" || fail "the source archive does not unpack"
  tree="$SCENARIO_DIR/morvane-sticker-$VERSION"
  [[ ! -e "$tree/.git" ]] || fail "the source archive holds .git"
  "$tree/scripts/style.sh" >"$SCENARIO_DIR/style.log" 2>&1 ||
    fail "the style check fails on the unpacked archive (see its style.log)"
  local expected
  expected=$(cd "$SOURCE_DIR" && git ls-files -- '*.h' '*.cpp' | wc -l)
  grep -qx "style: $expected C++ files as clang-format keeps them" "$SCENARIO_DIR/style.log" ||
    fail "the style check of the archive did not check the checkout's $expected files: $(tail -1 "$SCENARIO_DIR/style.log")"
  printf 'int   misformatted( ){return 1;}\n' >"$tree/src/core/misformatted.cpp"
  ! "$tree/scripts/style.sh" >"$SCENARIO_DIR/misformatted.log" 2>&1 ||
    fail "the style check of the archive passes a misformatted file"
  grep -q 'src/core/misformatted.cpp' "$SCENARIO_DIR/misformatted.log" ||
    fail "the failed style check does not name the file (see its misformatted.log)"
}

# verify_signature FILE: osslsigncode finds a valid signature by the throwaway certificate.
verify_signature() {
  local log="$SCENARIO_DIR/verify-${1##*/}.txt"
  { osslsigncode verify -CAfile "$SIGN_CERT" -in "$1" >"$log" 2>&1 &&
    grep -q 'Subject: /CN=Morvane Sticker test signer$' "$log"; } ||
    fail "${1##*/} has no valid signature by the test certificate (see $log)"
}

# The signed release: the program in its ZIP, the installer and the uninstaller the installer
# puts in place carry valid signatures by the certificate; the program without its signature is
# the unsigned release's; the signing release said nothing of being unsigned.
scenario_signed_release() {
  wait_until "$SECOND_TIMEOUT" second_release_done || fail "the second release did not end"
  [[ "$(cat "$RUN_DIR/second/rc")" == 0 ]] || fail "the second release failed"
  wait_until "$SECOND_TIMEOUT" signed_release_done ||
    fail "the signed release did not end within $SECOND_TIMEOUT s"
  cp "$RUN_DIR/second/signed.log" "$OUT/logs/signed-release.log"
  [[ "$(cat "$RUN_DIR/second/signed-rc")" == 0 ]] ||
    fail "the signed release failed (see logs/signed-release.log)"
  ! grep -q '^Unsigned' "$RUN_DIR/second/signed.log" || fail "the signed release says it is unsigned"
  ! grep -qF "$SIGN_PASSWORD" "$RUN_DIR/second/signed.log" || fail "the release log shows the password"
  local signed="$SECOND_DIR/build/release"
  local zip="$signed/${ZIP##*/}" setup="$signed/${SETUP##*/}"
  mkdir -p "$SCENARIO_DIR/zip"
  unzip -q "$zip" -d "$SCENARIO_DIR/zip" || fail "the signed ZIP does not unpack"
  local program="$SCENARIO_DIR/zip/morvane-sticker-$VERSION-win64/morvane-sticker.exe"
  verify_signature "$program"
  verify_signature "$setup"
  osslsigncode remove-signature -in "$program" -out "$SCENARIO_DIR/unsigned.exe" \
    >"$SCENARIO_DIR/remove-signature.txt" 2>&1 || fail "osslsigncode could not remove the signature"
  cmp -s "$SCENARIO_DIR/unsigned.exe" "$REFERENCE/morvane-sticker.exe" ||
    fail "the signed program without its signature is not the unsigned release's"
  ! grep -rqF "$SIGN_PASSWORD" "$SECOND_DIR/build" || fail "the password is in the build folder"
  # The uninstaller exists only once the installer wrote it: installed into a folder of its own.
  local folder_w="C:\\signed-install" folder
  run_windows "$setup" /S "/D=$folder_w" || fail "the signed installer ended with exit code $?"
  folder=$(unix_path "$folder_w")
  [[ -f "$folder/Uninstall.exe" ]] || fail "the signed installer wrote no Uninstall.exe"
  verify_signature "$folder/Uninstall.exe"
  verify_signature "$folder/morvane-sticker.exe"
}

# A clone with a change that its commit does not hold: the release stops and says why, making
# nothing; asked with --dirty, every package's version says "+dirty" (the packages' names, the
# Debian package's version and its AppStream release, the programs' and the installer's version
# information), and the source archive holds the changed file. Started with the second release,
# at the same low priority, so that it builds while the packages are tested.
DIRTY_DIR="$RUN_DIR/dirty"
start_dirty_release() {
  local clone="$DIRTY_DIR/dirty clone" commit
  mkdir -p "$DIRTY_DIR"
  commit=$(git -C "$SOURCE_DIR" rev-parse HEAD 2>/dev/null) || return 0  # the scenario says so
  git clone -q --no-checkout "$SOURCE_DIR" "$clone" >"$DIRTY_DIR/clone.log" 2>&1 &&
    git -C "$clone" checkout -q --detach "$commit" >>"$DIRTY_DIR/clone.log" 2>&1 || return 1
  echo "A change of this clone's own." >>"$clone/README.md"
  # shellcheck disable=SC2016  # the inner shell expands them
  setsid bash -c 'cd "$1" || exit 1
    env -u MORVANE_RELEASE_DIRTY scripts/release.sh >"$2/refused.log" 2>&1
    echo $? >"$2/refused-rc"
    nice -n 10 scripts/release.sh --dirty >"$2/release.log" 2>&1
    echo $? >"$2/rc"' _ "$clone" "$DIRTY_DIR" </dev/null >/dev/null 2>&1 &
  DIRTY_PID=$!
}
dirty_release_done() { [[ -s "$DIRTY_DIR/rc" ]]; }

scenario_dirty_release() {
  local clone="$DIRTY_DIR/dirty clone"
  git -C "$SOURCE_DIR" rev-parse --git-dir >/dev/null 2>&1 || fail "the sources are no git checkout"
  [[ -d "$clone" ]] || fail "could not clone the sources (see its clone.log)"
  wait_until "$SECOND_TIMEOUT" dirty_release_done ||
    fail "the release with --dirty did not end within $SECOND_TIMEOUT s"
  cp "$DIRTY_DIR"/*.log "$SCENARIO_DIR/" 2>/dev/null || true
  local rc
  rc=$(cat "$DIRTY_DIR/refused-rc")
  ((rc == 1)) || fail "the release from a changed tree ended with exit code $rc, not 1"
  grep -q 'has changes that commit .* does not hold: commit them, or .*--dirty' \
    "$SCENARIO_DIR/refused.log" || fail "the refused release does not say why (see its refused.log)"
  [[ "$(cat "$DIRTY_DIR/rc")" == 0 ]] || fail "the release with --dirty failed (see its release.log)"
  local dirty="${VERSION%%+*}+dirty" made="$clone/build/release"
  [[ "$(listing "$made")" == "BUILD-INFO.txt SHA256SUMS morvane-sticker-$dirty-win64-setup.exe morvane-sticker-$dirty-win64.zip morvane-sticker-$dirty.tar.gz morvane-sticker_${dirty}_amd64.deb" ]] ||
    fail "the release with --dirty made: $(listing "$made")"
  [[ "$(dpkg-deb -f "$made/morvane-sticker_${dirty}_amd64.deb" Version)" == "$dirty" ]] ||
    fail "the Debian package's version is not $dirty"
  mkdir -p "$SCENARIO_DIR/deb" "$SCENARIO_DIR/zip"
  dpkg-deb -x "$made/morvane-sticker_${dirty}_amd64.deb" "$SCENARIO_DIR/deb"
  grep -q "<release version=\"$dirty\"" "$SCENARIO_DIR"/deb/usr/share/metainfo/*.xml ||
    fail "the AppStream metadata has no release $dirty"
  unzip -q "$made/morvane-sticker-$dirty-win64.zip" -d "$SCENARIO_DIR/zip" || fail "the ZIP does not unpack"
  local program="$SCENARIO_DIR/zip/morvane-sticker-$dirty-win64/morvane-sticker.exe" setup
  setup="$made/morvane-sticker-$dirty-win64-setup.exe"
  [[ "$(pe_string "$program" ProductVersion)" == "$dirty" ]] ||
    fail "the program's ProductVersion is '$(pe_string "$program" ProductVersion)'"
  [[ "$(pe_string "$setup" ProductVersion)" == "$dirty" ]] ||
    fail "the installer's ProductVersion is '$(pe_string "$setup" ProductVersion)'"
  tar -xOzf "$made/morvane-sticker-$dirty.tar.gz" "morvane-sticker-$dirty/README.md" |
    grep -q "^A change of this clone's own.$" || fail "the source archive does not hold the change"
}
