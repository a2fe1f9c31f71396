# shellcheck shell=bash disable=SC2034  # its variables are read by the files that source it
# Reproducibility: a second release from a copy of the sources in another folder, built while the
# other scenarios run, gives the same Windows executable, ZIP, installer and Debian package.
# Sourced by run-package-tests.sh after lib.sh.

REPRODUCIBLE_SCENARIOS=(reproducible_release)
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

# Starts scripts/release.sh in the copy (its Windows part only when the first release has no
# Debian package), in a session of its own (the runner ends it with its group), at a lower
# priority than the real-window scenarios.
start_second_release() {
  local epoch
  epoch=$(release_epoch) || return 1
  SECOND_DIR="$RUN_DIR/second/morvane-sticker-sources"
  copy_sources "$SECOND_DIR" || return 1
  local parts=windows
  [[ -z "$DEB" ]] || parts="windows linux"
  # shellcheck disable=SC2016  # the inner shell expands them ($3 into the parts' words)
  setsid bash -c 'cd "$1" && SOURCE_DATE_EPOCH="$2" nice -n 10 scripts/release.sh $3
    echo $? >"$4"' _ "$SECOND_DIR" "$epoch" "$parts" "$RUN_DIR/second/rc" \
    >"$OUT/logs/second-release.log" 2>&1 &
  SECOND_PID=$!
  echo "Second release from $SECOND_DIR (SOURCE_DATE_EPOCH=$epoch)" >"$OUT/logs/reproducible.txt"
}

second_release_done() { [[ -s "$RUN_DIR/second/rc" ]]; }

scenario_reproducible_release() {
  wait_until "$SECOND_TIMEOUT" second_release_done ||
    fail "the second release did not end within $SECOND_TIMEOUT s"
  [[ "$(cat "$RUN_DIR/second/rc")" == 0 ]] ||
    fail "the second release failed (see logs/second-release.log)"
  local pair first second
  local -a pairs=("$REFERENCE/morvane-sticker.exe|build/release-windows/morvane-sticker.exe"
    "$ZIP|build/release/${ZIP##*/}" "$SETUP|build/release/${SETUP##*/}")
  [[ -z "$DEB" ]] || pairs+=("$DEB|build/release/${DEB##*/}")
  for pair in "${pairs[@]}"; do
    first=${pair%%|*}
    second="$SECOND_DIR/${pair#*|}"
    [[ -f "$second" ]] || fail "the second release made no ${second##*/}"
    echo "$(sha256sum <"$first" | cut -d' ' -f1)  $(sha256sum <"$second" | cut -d' ' -f1)  ${first##*/}" \
      >>"$OUT/logs/reproducible.txt"
    cmp -s "$first" "$second" || fail "${first##*/} differs between the two folders (logs/reproducible.txt)"
  done
}
