"""The cases of the Debian package: what it holds and declares, lintian's verdict, and its program
run from the unpacked tree (dpkg -x into the case's folder; nothing is installed on the
machine)."""

import datetime
import gzip
import os
import pathlib
import re
import subprocess
import xml.etree.ElementTree as ET

import packagelib as lib

CASES = ["deb_contents", "deb_program_hardened", "deb_appstream_and_icons", "deb_lintian",
         "deb_program_runs_unpacked", "deb_listing_screenshots"]
# Those that need neither the display nor the Wine prefix.
ALONE = {"deb_contents", "deb_program_hardened", "deb_appstream_and_icons", "deb_lintian"}

XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)


def need_deb(case):
    deb = case.run.deb
    case.check(deb is not None and deb.is_file(),
               f"no morvane-sticker_*_amd64.deb in {case.run.release}")
    return deb


def field(deb, name):
    return (lib.output_of(["dpkg-deb", "-f", str(deb), name]) or "").strip()


def unpack(case):
    """The package's files under the case's root/."""
    root = case.dir / "root"
    root.mkdir(exist_ok=True)
    status, text = case.command(["dpkg-deb", "-x", need_deb(case), root], log="dpkg.log")
    case.check(status == 0, f"dpkg-deb -x failed: {text.strip()}")
    return root


def names_in(listing, name):
    """NAME stands in a list such as Depends' (", " between its items)."""
    return re.search(rf"(^|, ){re.escape(name)}(,|$)", listing) is not None


def deb_contents(case):
    """The control fields, with the dependencies computed from the program's libraries; the
    program, its desktop entry (valid, naming the program and an icon that is there) and icons,
    the copyright and changelog, all owned by root under /usr; and no path of the build anywhere.
    The copyright file is machine-readable and gives the MIT licence and the parts linked in with
    theirs; the changelog carries the version's section of CHANGELOG.md; the manual page has its
    sections and formats without a warning."""
    deb = need_deb(case)
    version = case.run.version
    for name, want in (("Package", "morvane-sticker"), ("Version", version),
                       ("Architecture", "amd64"), ("Section", "utils")):
        have = field(deb, name)
        case.check(have == want, f"control field {name} is '{have}'")
    depends = field(deb, "Depends")
    case.check(re.search(r"(^|, )libc6 \(>= [0-9]", depends),
               f"Depends does not name libc6 with its version, as dpkg-shlibdeps would: "
               f"'{depends}'")
    # What dpkg-shlibdeps cannot see: the libraries the program loads only when it needs them.
    recommends = field(deb, "Recommends")
    for library in ("libxrandr2", "libsystemd0"):
        case.check(names_in(recommends, library),
                   f"Recommends does not name {library}: '{recommends}'")
    # What the program holds, linked statically, by its Debian sources and their versions.
    built_using = field(deb, "Static-Built-Using")
    fltk = lib.output_of(["dpkg-query", "-W", "-f=${source:Package} (= ${source:Version})",
                          "libfltk1.3-dev"]) or "libfltk1.3-dev not installed"
    case.check(names_in(built_using, fltk) and
               re.search(r"(^|, )gcc-[0-9]+ \(= [0-9]", built_using),
               f"Static-Built-Using is '{built_using}', not naming {fltk} and the GCC of the C++ "
               "runtime")
    case.check(field(deb, "Maintainer") and field(deb, "Description"),
               "no Maintainer or Description")

    listing = lib.output_of(["dpkg-deb", "-c", str(deb)]) or ""
    case.log_file("contents.txt", listing)
    entries = [line.split() for line in listing.splitlines() if line.strip()]
    not_root = [entry[5] for entry in entries if entry[1] != "root/root"]
    case.check(not not_root, f"files not owned by root: {' '.join(not_root[:3])}")
    outside = [entry[5] for entry in entries
               if entry[5] != "./" and not entry[5].startswith("./usr/")]
    case.check(not outside, f"files outside /usr: {' '.join(outside)}")
    case.check(any(entry[0] == "-rwxr-xr-x" and entry[5] == "./usr/bin/morvane-sticker"
                   for entry in entries), "no executable ./usr/bin/morvane-sticker")
    paths = {entry[5] for entry in entries}
    for doc in ("doc/morvane-sticker/copyright", "doc/morvane-sticker/changelog.gz",
                "man/man1/morvane-sticker.1.gz"):
        case.check(f"./usr/share/{doc}" in paths, f"no /usr/share/{doc}")

    root = unpack(case)
    desktops = sorted((root / "usr/share/applications").glob("*.desktop"))
    case.check(len(desktops) == 1, f"expected one desktop entry, found {len(desktops)}")
    status, text = case.command(["desktop-file-validate", desktops[0]],
                                log="desktop-file-validate.txt")
    case.check(status == 0, f"the desktop entry does not validate: {text.strip()[:200]}")
    entry = desktops[0].read_text(encoding="utf-8")
    exec_line = re.search(r"^Exec=(\S*)", entry, re.MULTILINE)
    icon_line = re.search(r"^Icon=(.*)$", entry, re.MULTILINE)
    program = exec_line.group(1).rsplit("/", 1)[-1] if exec_line else ""
    case.check(program and os.access(root / "usr/bin" / program, os.X_OK),
               f"the desktop entry runs '{program}', which is not in /usr/bin")
    icon = icon_line.group(1) if icon_line else ""
    case.check(icon and list((root / "usr/share/icons/hicolor").glob(f"*/apps/{icon}.*")),
               f"no hicolor icon named '{icon}' for the desktop entry")

    doc = root / "usr/share/doc/morvane-sticker"
    copyright_text = (doc / "copyright").read_text(encoding="utf-8")
    case.check(copyright_text.splitlines()[0] ==
               "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
               "the copyright file is not in the machine-readable format")
    case.check("\nLicense: Expat\n" in copyright_text and "MIT" in copyright_text and
               " Permission is hereby granted, free of charge" in copyright_text,
               "the copyright file does not give the MIT licence")
    case.check("all rights reserved" not in copyright_text.lower(),
               "the copyright file reserves all rights")
    # The parts linked in, with their licences: FLTK (whose licence asks a program linked with it
    # statically to say that it uses FLTK) and the C++ runtime.
    for text in ("The program uses FLTK", "GNU Library General Public License, version 2",
                 "FLTK licence's exceptions", "libstdc++", "GCC Runtime Library",
                 "/usr/share/common-licenses/GPL-3"):
        case.check(text in copyright_text, f"the copyright file does not say '{text}'")
    # The manual page: its sections, the variables the program reads, and the credit to FLTK.
    manual = gzip.decompress((root / "usr/share/man/man1/morvane-sticker.1.gz").read_bytes())
    (case.dir / "manual.1").write_bytes(manual)
    manual_text = manual.decode("utf-8")
    for text in (".SH ENVIRONMENT", ".SH FILES", ".SH SEE ALSO", ".SH AUTHOR", ".B TZ",
                 ".B XDG_DATA_HOME", ".B NO_AT_BRIDGE", ".B AT_SPI_BUS_ADDRESS",
                 "This program uses FLTK"):
        case.check(text in manual_text, f"the manual page lacks '{text}'")
    done = subprocess.run(["man", "--warnings", "-l", str(case.dir / "manual.1")],
                          capture_output=True, check=False, timeout=60,
                          env=dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80"))
    (case.dir / "manual.txt").write_bytes(done.stdout)
    case.check(done.returncode == 0, "man cannot format the manual page")
    warnings = done.stderr.decode("utf-8", "replace").strip()
    case.check(not warnings,
               f"the manual page has warnings: {(warnings.splitlines() or [''])[0]}")
    notes = lib.changelog_section(version)
    case.check(notes, f"CHANGELOG.md has no section for {version}")
    first = "  " + re.sub(r"^- ", "* ", notes[0])
    changelog = gzip.decompress((doc / "changelog.gz").read_bytes()).decode("utf-8")
    case.check(first in changelog.splitlines(),
               f"the Debian changelog does not carry the changelog's section for {version}")

    source = str(lib.SOURCE_DIR).encode()
    leaks = [str(path.relative_to(root)) for path in root.rglob("*")
             if path.is_file() and not path.is_symlink() and source in path.read_bytes()]
    case.check(not leaks, f"build paths ({lib.SOURCE_DIR}) in: {' '.join(leaks)}")


def deb_program_hardened(case):
    """The program as the package holds it is hardened: a position-independent executable whose
    relocations are read-only once it started (a GNU_RELRO segment, every symbol bound at start),
    with the stack protector and the C library's fortified calls."""
    program = unpack(case) / "usr/bin/morvane-sticker"
    header = lib.output_of(["readelf", "-hW", str(program)])
    case.check(header is not None, "readelf cannot read the program")
    case.log_file("header.txt", header)
    case.check(re.search(r"Type: *DYN \(Position-Independent Executable file\)", header),
               "the program is no position-independent executable")
    segments = lib.output_of(["readelf", "-lW", str(program)]) or ""
    case.check(re.search(r"^ *GNU_RELRO ", segments, re.MULTILINE),
               "the program has no GNU_RELRO segment")
    dynamic = lib.output_of(["readelf", "-dW", str(program)]) or ""
    case.log_file("dynamic.txt", dynamic)
    case.check(re.search(r"\(FLAGS\) *BIND_NOW", dynamic) and
               re.search(r"\(FLAGS_1\) *Flags: NOW", dynamic),
               "the program binds its symbols lazily (no BIND_NOW; see its dynamic.txt)")
    symbols = lib.output_of(["readelf", "--dyn-syms", "-W", str(program)]) or ""
    case.log_file("symbols.txt", symbols)
    case.check(" __stack_chk_fail@" in symbols, "the program has no stack protector")
    case.check(re.search(r" __(memcpy|snprintf|sprintf|strcpy)_chk@", symbols),
               "the program calls no fortified C library function")


def listing_problems(metainfo):
    """What a store's listing wants and the metadata lacks: a short summary, the developer (not
    the deprecated developer_name), branding colours for both schemes, the bug tracker and the
    sources, the texts in German too, screenshots of the sticker and the options dialog, and
    release notes that say the Linux program has screen readers too."""
    root = ET.parse(metainfo).getroot()
    problems = []
    summaries = {e.get(XML_LANG): e.text for e in root.findall("summary")}
    if len(summaries.get(None) or "") > 35:
        problems.append(f"summary of {len(summaries[None])} characters")
    if not summaries.get("de"):
        problems.append("no German summary")
    if not root.findall(f"description/p[@{XML_LANG}='de']"):
        problems.append("no German description")
    if root.find("developer_name") is not None or root.find("developer/name") is None:
        problems.append("no <developer> with a name, or developer_name")
    schemes = {c.get("scheme_preference") for c in root.findall("branding/color[@type='primary']")}
    if schemes != {"light", "dark"}:
        problems.append(f"branding colours for {sorted(s for s in schemes if s)}")
    for kind in ("homepage", "bugtracker", "vcs-browser"):
        if not (root.findtext(f"url[@type='{kind}']") or "").startswith("https://"):
            problems.append(f"no {kind} address")
    shots = root.findall("screenshots/screenshot")
    images = [(shot.findtext("image") or "") for shot in shots]
    if len(shots) < 2 or not all(image.startswith("https://") for image in images):
        problems.append(f"screenshots: {images}")
    elif [shot.get("type") for shot in shots].count("default") != 1:
        problems.append("not one default screenshot")
    for shot in shots:
        captions = {c.get(XML_LANG) for c in shot.findall("caption")}
        if not {None, "de"} <= captions:
            problems.append(f"a screenshot without captions in English and German: {captions}")
    release = root.find("releases/release/description")
    notes = " ".join(release.itertext()) if release is not None else ""
    if "AT-SPI" not in notes or "Linux" not in notes:
        problems.append("the release notes do not say screen readers work on Linux")
    return problems


def deb_appstream_and_icons(case):
    """The AppStream metadata: one file, named by its id, which is the desktop entry's name and
    the icon's, valid for appstreamcli; its release is the changelog's, and it has what a store's
    listing wants. The desktop entry speaks German too. The hicolor icons at every size from 16
    to 256 pixels and a scalable one."""
    root = unpack(case)
    version = case.run.version
    metainfos = sorted((root / "usr/share/metainfo").glob("*.xml"))
    case.check(len(metainfos) == 1, f"expected one file in /usr/share/metainfo, found "
               f"{len(metainfos)}")
    metainfo = metainfos[0]
    text = metainfo.read_text(encoding="utf-8")
    found = re.search(r"<id>(.*)</id>", text)
    app_id = found.group(1) if found else ""
    case.check(metainfo.name == f"{app_id}.metainfo.xml",
               f"{metainfo.name} does not carry the id '{app_id}'")
    desktops = [path.name for path in (root / "usr/share/applications").glob("*.desktop")]
    case.check(desktops == [f"{app_id}.desktop"],
               f"the desktop entry is {desktops}, the AppStream id {app_id}")
    case.check(f'<launchable type="desktop-id">{app_id}.desktop</launchable>' in text,
               f"the AppStream metadata does not launch {app_id}.desktop")
    entry = (root / "usr/share/applications" / desktops[0]).read_text(encoding="utf-8")
    case.check(f"\nIcon={app_id}\n" in entry, f"the desktop entry's icon is not named {app_id}")
    case.check(f'<icon type="stock">{app_id}</icon>' in text,
               f"the AppStream icon is not {app_id}")
    case.check(re.search(r"^Comment\[de\]=.", entry, re.MULTILINE) and
               re.search(r"^Keywords\[de\]=.", entry, re.MULTILINE),
               "the desktop entry has no German comment and keywords")
    case.check(f'<release version="{version}" date="{lib.changelog_date(version)}">' in text,
               f"the AppStream metadata has no release {version} of the changelog's date")
    # Pedantic, but for two notes: the id's capitals (the reverse-DNS form software centres use)
    # and <developer>, which this appstreamcli (0.16) is older than.
    status, report = case.command(["appstreamcli", "validate", "--pedantic", "--no-net",
                                   metainfo], log="appstreamcli.txt")
    (case.run.logs / "appstreamcli.txt").write_text(report, encoding="utf-8")
    notes = [line for line in report.splitlines() if re.match(r"^[EWIP]: ", line) and
             not re.search(r"^P: .*cid-contains-uppercase-letter|^I: .*unknown-tag developer$",
                           line)]
    case.check(status == 0 and not notes, f"appstreamcli: {' '.join(notes[:3])}")
    problems = listing_problems(metainfo)
    case.check(not problems, f"the store's listing: {'; '.join(problems)}")

    for size in ICON_SIZES:
        png = root / f"usr/share/icons/hicolor/{size}x{size}/apps/{app_id}.png"
        case.check(png.is_file(), f"no {size}x{size} hicolor icon")
        have = lib.png_size(png)
        case.check(have == (size, size), f"the {size}x{size} icon is {have or 'no PNG'}")
    svg = root / f"usr/share/icons/hicolor/scalable/apps/{app_id}.svg"
    case.check(svg.is_file() and "<svg" in svg.read_text(encoding="utf-8"),
               "no scalable hicolor icon")


def deb_lintian(case):
    """lintian finds no error (its whole report is kept in logs/lintian.txt). It exits with 1 for
    errors found and with more when it could not check the package."""
    status, report = case.command(["lintian", "--info", need_deb(case)], timeout=600,
                                  log="lintian.txt")
    (case.run.logs / "lintian.txt").write_text(report, encoding="utf-8")
    case.check(status <= 1, f"lintian could not check the package: "
               f"{(report.splitlines() or [''])[0]}")
    errors = [line for line in report.splitlines() if line.startswith("E: ")]
    case.check(not errors and status == 0, f"lintian: {'; '.join(errors)}")


def deb_program_runs_unpacked(case):
    """The program from the unpacked tree starts, maps its sticker and its first-start dialog,
    applies with Enter, writes its settings in its working folder and ends with its exit
    button."""
    root = unpack(case)
    work = case.dir / "work"
    work.mkdir()
    since = datetime.date.today()
    process = case.start(work, [root / "usr/bin/morvane-sticker"])

    # The unpacked program is the only client on the display.
    def sticker():
        return case.sticker_among(lib.x.search("--class", "."))

    if not case.wait(lib.START_TIMEOUT, sticker):
        ended = " (the program ended)" if process.poll() is not None else ""
        case.fail(f"no sticker mapped within {lib.START_TIMEOUT} s{ended}")
    case.keep_screen("deb-program")
    case.apply_options()
    case.expect_first_start_settings(work / "Quelbin.dat", since)
    case.expect(lib.STEP_TIMEOUT, sticker, "the sticker is gone")
    case.end_with_exit_button(process, sticker)


SCREENSHOTS = lib.SOURCE_DIR / "packaging" / "screenshots"
# The day the sticker counts down to in the listing's pictures: 100 days on.
SCREENSHOT_DAYS = 100


def deb_listing_screenshots(case):
    """The store listing's pictures, made from the program the package holds: the sticker
    counting down to a day 100 days on, and the options dialog over it, each the whole screen,
    kept in OUT/screenshots/listing/. The pictures committed in packaging/screenshots/ are of the
    same sizes, and the AppStream metadata names each at its size (MORVANE_UPDATE_SCREENSHOTS=1
    puts the new ones there)."""
    root = unpack(case)
    work = case.dir / "work"
    work.mkdir()
    target = datetime.date.today() + datetime.timedelta(days=SCREENSHOT_DAYS)
    (work / "Quelbin.dat").write_bytes(lib.settings.settings_bytes(target, -1, 0))
    process = case.start(work, [root / "usr/bin/morvane-sticker"])

    def sticker():
        return case.sticker_among(lib.x.search("--class", "."))

    case.wait_sticker("started from the unpacked package", sticker)
    made = case.run.out / "screenshots" / "listing"
    made.mkdir(parents=True, exist_ok=True)
    # The countdown's text is drawn once the sticker shows: a picture with it, not before.
    values = case.description()

    def text_drawn():
        found = sticker()
        shot = str(case.dir / "shot.png")
        return (found and lib.x.screenshot(shot) and
                lib.x.count_colour(shot, 200, 15, found[1] + 36, found[2] + 2, "FFFFFF", 25) >= 20)

    case.expect(lib.STEP_TIMEOUT, text_drawn, "the sticker's text is not drawn")
    case.check(lib.x.screenshot(str(made / "sticker.png")), "no screenshot of the sticker")
    case.click_sticker("OPTIONS_X", sticker)
    title = values["ENGLISH_TITLE"]
    dialog = case.expect(lib.STEP_TIMEOUT, case.titled, f"no options dialog '{title}'",
                         re.escape(title))
    case.expect(lib.STEP_TIMEOUT, lambda: lib.x.geometry(dialog), "the dialog is not mapped")
    lib.x.mousemove(*lib.PARKED)
    case.check(lib.x.screenshot(str(made / "options.png")), "no screenshot of the dialog")
    case.activate_titled(re.escape(title))
    case.keys("alt+F4")
    case.expect(lib.STEP_TIMEOUT, lambda: case.titled(re.escape(title)) is None,
                "the options dialog stays open after Alt+F4")
    case.end_with_exit_button(process, sticker)

    if os.environ.get("MORVANE_UPDATE_SCREENSHOTS") == "1":
        SCREENSHOTS.mkdir(exist_ok=True)
        for name in ("sticker.png", "options.png"):
            (SCREENSHOTS / name).write_bytes((made / name).read_bytes())
    metainfo = next((root / "usr/share/metainfo").glob("*.xml"))
    images = {pathlib.PurePosixPath(image.text or "").name: image
              for image in ET.parse(metainfo).getroot().findall("screenshots/screenshot/image")}
    for name in ("sticker.png", "options.png"):
        size = lib.png_size(made / name)
        committed = SCREENSHOTS / name
        case.check(committed.is_file(), f"no {committed.relative_to(lib.SOURCE_DIR)}")
        case.check(lib.png_size(committed) == size,
                   f"{committed.relative_to(lib.SOURCE_DIR)} is {lib.png_size(committed)}, the "
                   f"program's screen {size}")
        image = images.get(name)
        case.check(image is not None, f"the AppStream metadata has no screenshot {name}")
        case.check((image.get("width"), image.get("height")) == (str(size[0]), str(size[1])),
                   f"the AppStream metadata gives {name} as {image.get('width')}x"
                   f"{image.get('height')}, not {size[0]}x{size[1]}")
