# shellcheck shell=bash disable=SC2034,SC2153  # its variables are read by the files that source it
# The scenarios of the Debian package: what it holds and declares, lintian's verdict, and its
# program run from the unpacked tree (dpkg -x into a temporary folder; nothing is installed on
# the machine). Sourced by run-package-tests.sh after lib.sh, which sets DEB, VERSION and
# SOURCE_DIR.

DEBIAN_SCENARIOS=(
  deb_contents
  deb_program_hardened
  deb_appstream_and_icons
  deb_lintian
  deb_program_runs_unpacked
)

need_deb() { [[ -n "$DEB" && -f "$DEB" ]] || fail "no morvane-sticker_*_amd64.deb in $RELEASE"; }

# unpack_deb DIR: the package's files under DIR.
unpack_deb() {
  mkdir -p "$1"
  dpkg-deb -x "$DEB" "$1" || fail "dpkg-deb -x failed"
}

# The control fields, with the dependencies computed from the program's libraries; the program,
# its desktop entry (valid, naming the program and an icon that is there) and icons, the
# copyright and changelog, all owned by root under /usr; and no path of the build anywhere.
# The copyright file is machine-readable and gives the MIT licence; the changelog carries the
# version's section of CHANGELOG.md.
scenario_deb_contents() {
  need_deb
  local field expected have
  for field in "Package=morvane-sticker" "Version=$VERSION" "Architecture=amd64" "Section=utils"; do
    have=$(dpkg-deb -f "$DEB" "${field%%=*}")
    [[ "$have" == "${field#*=}" ]] || fail "control field ${field%%=*} is '$have'"
  done
  local depends
  depends=$(dpkg-deb -f "$DEB" Depends)
  [[ "$depends" =~ (^|, )libc6\ \(\>=\ [0-9] ]] ||
    fail "Depends does not name libc6 with its version, as dpkg-shlibdeps would: '$depends'"
  # What dpkg-shlibdeps cannot see: the libraries the program loads only when it needs them.
  local recommends lib
  recommends=$(dpkg-deb -f "$DEB" Recommends)
  for lib in libxrandr2 libatk-bridge2.0-0; do
    [[ "$recommends" =~ (^|, )$lib(,|$) ]] || fail "Recommends does not name $lib: '$recommends'"
  done
  # What the program holds, linked statically, by its Debian sources and their versions.
  local built_using fltk
  built_using=$(dpkg-deb -f "$DEB" Static-Built-Using)
  fltk=$(dpkg-query -W -f='${source:Package} (= ${source:Version})' libfltk1.3-dev 2>/dev/null)
  [[ "$built_using" =~ (^|, )"$fltk"(,|$) && "$built_using" =~ (^|, )gcc-[0-9]+\ \(=\ [0-9] ]] ||
    fail "Static-Built-Using is '$built_using', not naming $fltk and the GCC of the C++ runtime"
  [[ -n "$(dpkg-deb -f "$DEB" Maintainer)" && -n "$(dpkg-deb -f "$DEB" Description)" ]] ||
    fail "no Maintainer or Description"

  local listing
  listing=$(dpkg-deb -c "$DEB")
  printf '%s\n' "$listing" >"$SCENARIO_DIR/contents.txt"
  awk '$2 != "root/root" { bad = 1 } END { exit bad }' <<<"$listing" ||
    fail "files not owned by root: $(awk '$2 != "root/root" { print $6 }' <<<"$listing" | head -3)"
  local outside
  outside=$(awk '{ print $6 }' <<<"$listing" | grep -v -e '^\./$' -e '^\./usr/' || true)
  [[ -z "$outside" ]] || fail "files outside /usr: $outside"
  grep -q '^-rwxr-xr-x .* \./usr/bin/morvane-sticker$' <<<"$listing" ||
    fail "no executable ./usr/bin/morvane-sticker"
  local doc
  for doc in doc/morvane-sticker/copyright doc/morvane-sticker/changelog.gz \
    man/man1/morvane-sticker.1.gz; do
    grep -q " \./usr/share/$doc$" <<<"$listing" || fail "no /usr/share/$doc"
  done

  local root="$SCENARIO_DIR/root"
  unpack_deb "$root"
  local desktops
  mapfile -t desktops < <(find "$root/usr/share/applications" -name '*.desktop' 2>/dev/null)
  ((${#desktops[@]} == 1)) || fail "expected one desktop entry, found ${#desktops[@]}"
  desktop-file-validate "${desktops[0]}" >"$SCENARIO_DIR/desktop-file-validate.txt" 2>&1 ||
    fail "the desktop entry does not validate: $(head -1 "$SCENARIO_DIR/desktop-file-validate.txt")"
  local exec icon
  exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "${desktops[0]}" | head -1)
  icon=$(sed -n 's/^Icon=//p' "${desktops[0]}" | head -1)
  [[ -x "$root/usr/bin/${exec##*/}" ]] || fail "the desktop entry runs '$exec', which is not in /usr/bin"
  [[ -n "$(find "$root/usr/share/icons/hicolor" -path '*/apps/*' -name "$icon.*" 2>/dev/null)" ]] ||
    fail "no hicolor icon named '$icon' for the desktop entry"

  local doc="$root/usr/share/doc/morvane-sticker"
  head -1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not in the machine-readable format"
  { grep -qx 'License: Expat' "$doc/copyright" && grep -q 'MIT' "$doc/copyright" &&
    grep -qF ' Permission is hereby granted, free of charge' "$doc/copyright"; } ||
    fail "the copyright file does not give the MIT licence"
  ! grep -qi 'all rights reserved' "$doc/copyright" || fail "the copyright file reserves all rights"
  # The parts linked in, with their licences: FLTK (whose licence asks a program linked with it
  # statically to say that it uses FLTK) and the C++ runtime.
  local text
  for text in 'The program uses FLTK' 'GNU Library General Public License, version 2' \
    "FLTK licence's exceptions" 'libstdc++' 'GCC Runtime Library' '/usr/share/common-licenses/GPL-3'; do
    grep -qF "$text" "$doc/copyright" || fail "the copyright file does not say '$text'"
  done
  # The manual page: its sections, the variables the program reads, and the credit to FLTK.
  zcat "$root/usr/share/man/man1/morvane-sticker.1.gz" >"$SCENARIO_DIR/manual.1"
  for text in '.SH ENVIRONMENT' '.SH FILES' '.SH SEE ALSO' '.SH AUTHOR' '.B TZ' \
    '.B XDG_DATA_HOME' '.B NO_AT_BRIDGE' '.B AT_SPI_BUS_ADDRESS' 'This program uses FLTK'; do
    grep -qF -- "$text" "$SCENARIO_DIR/manual.1" || fail "the manual page lacks '$text'"
  done
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$SCENARIO_DIR/manual.1" >"$SCENARIO_DIR/manual.txt" \
    2>"$SCENARIO_DIR/manual-warnings.txt" || fail "man cannot format the manual page"
  [[ ! -s "$SCENARIO_DIR/manual-warnings.txt" ]] ||
    fail "the manual page has warnings: $(head -1 "$SCENARIO_DIR/manual-warnings.txt")"
  local notes
  notes=$(changelog_section "$VERSION" | sed 's/^- /* /; s/^/  /')
  [[ -n "$notes" ]] || fail "CHANGELOG.md has no section for $VERSION"
  zcat "$doc/changelog.gz" | grep -qxF -- "$(head -1 <<<"$notes")" ||
    fail "the Debian changelog does not carry the changelog's section for $VERSION"

  local leaks
  leaks=$(grep -rlF "$SOURCE_DIR" "$root" || true)
  [[ -z "$leaks" ]] || fail "build paths ($SOURCE_DIR) in: ${leaks//$root/}"
}

# The program as the package holds it is hardened: a position-independent executable whose
# relocations are read-only once it started (a GNU_RELRO segment, every symbol bound at start),
# with the stack protector and the C library's fortified calls.
scenario_deb_program_hardened() {
  need_deb
  unpack_deb "$SCENARIO_DIR/root"
  local program="$SCENARIO_DIR/root/usr/bin/morvane-sticker"
  readelf -hW "$program" >"$SCENARIO_DIR/header.txt" || fail "readelf cannot read the program"
  grep -q 'Type: *DYN (Position-Independent Executable file)' "$SCENARIO_DIR/header.txt" ||
    fail "the program is no position-independent executable"
  readelf -lW "$program" | grep -q '^ *GNU_RELRO ' || fail "the program has no GNU_RELRO segment"
  readelf -dW "$program" >"$SCENARIO_DIR/dynamic.txt"
  { grep -q '(FLAGS) *BIND_NOW' "$SCENARIO_DIR/dynamic.txt" &&
    grep -q '(FLAGS_1) *Flags: NOW' "$SCENARIO_DIR/dynamic.txt"; } ||
    fail "the program binds its symbols lazily (no BIND_NOW; see its dynamic.txt)"
  readelf --dyn-syms -W "$program" >"$SCENARIO_DIR/symbols.txt"
  grep -q ' __stack_chk_fail@' "$SCENARIO_DIR/symbols.txt" || fail "the program has no stack protector"
  grep -qE ' __(memcpy|snprintf|sprintf|strcpy)_chk@' "$SCENARIO_DIR/symbols.txt" ||
    fail "the program calls no fortified C library function"
}

# The AppStream metadata: one file, named by its id, which is the desktop entry's name, valid
# for appstreamcli without an error or a warning; its release is the changelog's. The hicolor
# icons at every size from 16 to 256 pixels and a scalable one.
scenario_deb_appstream_and_icons() {
  need_deb
  local root="$SCENARIO_DIR/root"
  unpack_deb "$root"
  local metainfos id desktop
  mapfile -t metainfos < <(find "$root/usr/share/metainfo" -name '*.xml' 2>/dev/null)
  ((${#metainfos[@]} == 1)) || fail "expected one file in /usr/share/metainfo, found ${#metainfos[@]}"
  id=$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "${metainfos[0]}")
  [[ "${metainfos[0]##*/}" == "$id.metainfo.xml" ]] || fail "${metainfos[0]##*/} does not carry the id '$id'"
  desktop=$(find "$root/usr/share/applications" -name '*.desktop' -printf '%f\n')
  [[ "$desktop" == "$id.desktop" ]] || fail "the desktop entry is $desktop, the AppStream id $id"
  grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "${metainfos[0]}" ||
    fail "the AppStream metadata does not launch $id.desktop"
  # The icon is named after the id too, in the entry and the metadata alike; the entry speaks
  # German as well.
  grep -qx "Icon=$id" "$root/usr/share/applications/$desktop" ||
    fail "the desktop entry's icon is not named $id"
  grep -qF "<icon type=\"stock\">$id</icon>" "${metainfos[0]}" || fail "the AppStream icon is not $id"
  { grep -q '^Comment\[de\]=.' "$root/usr/share/applications/$desktop" &&
    grep -q '^Keywords\[de\]=.' "$root/usr/share/applications/$desktop"; } ||
    fail "the desktop entry has no German comment and keywords"
  grep -qF "<release version=\"$VERSION\" date=\"$(changelog_date "$VERSION")\">" "${metainfos[0]}" ||
    fail "the AppStream metadata has no release $VERSION of the changelog's date"
  # Pedantic, but for two notes: the id's capitals (the reverse-DNS form software centres use)
  # and <developer>, which this appstreamcli (0.16) is older than.
  local rc=0 notes
  appstreamcli validate --pedantic --no-net "${metainfos[0]}" >"$OUT/logs/appstreamcli.txt" 2>&1 ||
    rc=$?
  notes=$(grep -E '^[EWIP]: ' "$OUT/logs/appstreamcli.txt" |
    grep -vE '^P: .*cid-contains-uppercase-letter|^I: .*unknown-tag developer$' || true)
  { ((rc == 0)) && [[ -z "$notes" ]]; } || fail "appstreamcli: $(head -3 <<<"$notes" | tr '\n' ' ')"
  # What a store's listing wants: a short summary, the developer (not the deprecated
  # developer_name), branding colours for both schemes, the bug tracker and the sources, the
  # texts in German too, and release notes that say the Linux program has screen readers too.
  python3 - "${metainfos[0]}" >"$SCENARIO_DIR/listing.txt" 2>&1 <<'PY' || fail "the store's listing: $(cat "$SCENARIO_DIR/listing.txt")"
import sys
import xml.etree.ElementTree as ET

root = ET.parse(sys.argv[1]).getroot()
lang = "{http://www.w3.org/XML/1998/namespace}lang"
problems = []
summaries = {e.get(lang): e.text for e in root.findall("summary")}
if len(summaries.get(None) or "") > 35:
    problems.append(f"summary of {len(summaries[None])} characters")
if not summaries.get("de"):
    problems.append("no German summary")
if not root.findall("description/p[@{http://www.w3.org/XML/1998/namespace}lang='de']"):
    problems.append("no German description")
if root.find("developer_name") is not None or root.find("developer/name") is None:
    problems.append("no <developer> with a name, or developer_name")
schemes = {c.get("scheme_preference") for c in root.findall("branding/color[@type='primary']")}
if schemes != {"light", "dark"}:
    problems.append(f"branding colours for {sorted(s for s in schemes if s)}")
for kind in ("homepage", "bugtracker", "vcs-browser"):
    if not (root.findtext(f"url[@type='{kind}']") or "").startswith("https://"):
        problems.append(f"no {kind} address")
notes = " ".join(root.find("releases/release/description").itertext())
if "AT-SPI" not in notes or "Linux" not in notes:
    problems.append("the release notes do not say screen readers work on Linux")
print("; ".join(problems))
sys.exit(1 if problems else 0)
PY

  local size png
  for size in 16 24 32 48 64 128 256; do
    png="$root/usr/share/icons/hicolor/${size}x$size/apps/$id.png"
    [[ -f "$png" ]] || fail "no ${size}x$size hicolor icon"
    [[ "$(png_size "$png")" == "${size}x$size" ]] ||
      fail "the ${size}x$size icon is $(png_size "$png" || echo 'no PNG')"
  done
  local svg="$root/usr/share/icons/hicolor/scalable/apps/$id.svg"
  { [[ -f "$svg" ]] && grep -q '<svg' "$svg"; } || fail "no scalable hicolor icon"
}

# lintian finds no error (its whole report is kept in logs/lintian.txt). It exits with 1 for
# errors found and with more when it could not check the package.
scenario_deb_lintian() {
  need_deb
  local rc=0
  lintian --info "$DEB" >"$OUT/logs/lintian.txt" 2>&1 || rc=$?
  ((rc <= 1)) || fail "lintian could not check the package: $(head -1 "$OUT/logs/lintian.txt")"
  local errors
  errors=$(grep '^E: ' "$OUT/logs/lintian.txt" || true)
  [[ -z "$errors" && rc -eq 0 ]] || fail "lintian: ${errors//$'\n'/; }"
}

# Any of the X server's mapped windows: the unpacked program is the only client on the display.
any_windows() { xdotool search --onlyvisible --class . 2>/dev/null; }

# The Linux sticker: a thin bar at the top edge; sets STICKER and its geometry.
find_linux_sticker() {
  local ids
  mapfile -t ids < <(any_windows)
  sticker_among "${ids[@]}"
}

# The program from the unpacked tree starts, maps its sticker and its first-start dialog, applies
# with Enter, writes its settings in its working folder and ends with its exit button.
scenario_deb_program_runs_unpacked() {
  need_deb
  local root="$SCENARIO_DIR/root" work="$SCENARIO_DIR/work" since
  unpack_deb "$root"
  mkdir -p "$work"
  since=$(date +%F)
  step "start $root/usr/bin/morvane-sticker in $work"
  (cd "$work" && exec "$root/usr/bin/morvane-sticker") >>"$SCENARIO_DIR/wine.log" 2>&1 &
  PID=$!
  echo "$PID" >>"$SCENARIO_DIR/pids"
  wait_until "$START_TIMEOUT" find_linux_sticker ||
    fail "no sticker mapped within $START_TIMEOUT s$(process_running "$PID" || echo ' (the program ended)')"
  keep_screen deb-program
  activate_titled "$OPTIONS_TITLE"
  press_keys Return
  wait_until "$STEP_TIMEOUT" x_untitled "$OPTIONS_TITLE" || fail "the options dialog stays open"
  expect_first_start_settings "$work/Quelbin.dat" "$since"
  find_linux_sticker || fail "the sticker is gone"
  click_at $((WX + WW * EXIT_X / STICKER_W)) $((WY + WH * BUTTON_Y / STICKER_H))
  wait_until "$STEP_TIMEOUT" process_ended "$PID" || fail "the program runs on after its exit button"
}
