"""The cases of the Windows packages: the ZIP unpacked and run from its folder, and the installer
under Wine, silently and page by page, with the uninstaller. The installer's cases share the
session's Wine prefix; each brings it to the state it starts from first (nothing installed, or
installed with or without settings), so that any of them runs alone."""

import datetime
import hashlib
import os
import pathlib
import re
import shutil
import subprocess
import zipfile

import packagelib as lib
from rig import settings

CASES = [
    "zip_contents",
    "zip_program_runs_in_its_folder",
    "installer_identity",
    "install_first_silent",
    "installed_program_saves_in_its_folder",
    "running_program_blocks_install_and_uninstall",
    "portable_copy_does_not_block",
    "quiet_uninstall_fails_on_a_held_program",
    "install_over_keeps_settings",
    "install_elsewhere_refused",
    "downgrade_needs_a_flag",
    "downgrade_asks",
    "uninstall_silent_keeps_settings",
    "uninstall_silent_removes_settings_on_request",
    "install_interactive",
    "install_over_interactive_sign_in",
    "uninstall_interactive_says_what_stays",
    "uninstall_interactive_waits_for_program",
]
ALONE = {"zip_contents", "installer_identity"}

UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\MorvaneSticker"
SETUP_TITLE = "Morvane Sticker Setup"
UNINSTALL_TITLE = "Morvane Sticker Uninstall"
LICENSE_TEXT = "MIT License"
INSTALLED_FILES = "LICENSE.txt README.txt Uninstall.exe morvane-sticker.exe"


def text(case, name, *variables):
    """The installer's own text NAME (packaging/windows/strings.nsh) as this release shows it."""
    return lib.installer_text(name, "Morvane Sticker", case.run.version, case.run.instdir_w,
                              variables)


def settings_file(case):
    return pathlib.Path(case.run.instdir) / "Quelbin.dat"


def first_start_settings():
    return settings.settings_bytes(datetime.date.today(), -1, 0)


# ---------------------------------------------------------------------------------------------
# The states a case starts from


def nothing_installed(case, *folders_w):
    """Nothing of an install in the prefix: no program folder (nor the FOLDERS_W named), no
    shortcut, no Uninstall key, no executable in the user's temporary folder."""
    case.step("from nothing installed")
    for folder in (case.run.instdir, *(lib.unix_path(f) for f in folders_w)):
        if folder:
            shutil.rmtree(folder, ignore_errors=True)
    for shortcut in (case.run.menu_lnk, case.run.startup_lnk):
        pathlib.Path(shortcut).unlink(missing_ok=True)
    if case.reg_key_exists(UNINSTALL_KEY):
        lib.run(["wine", "reg", "delete", UNINSTALL_KEY, "/f"], timeout=60)
    for leftover in pathlib.Path(case.run.temp_dir).rglob("*"):
        if leftover.suffix.lower() == ".exe":
            leftover.unlink(missing_ok=True)
    case.check(not case.reg_key_exists(UNINSTALL_KEY), "the Uninstall key stays")


def installed(case, with_settings=True, *switches):
    """The release installed silently from nothing (with SWITCHES), and with WITH_SETTINGS the
    settings a first start writes; returns those settings' bytes."""
    nothing_installed(case)
    status = case.run_windows(case.run.setup_exe, "/S", *switches)
    case.check(status == 0, f"the install the case starts from ended with exit code {status}")
    if not with_settings:
        return None
    data = first_start_settings()
    settings_file(case).write_bytes(data)
    return data


# ---------------------------------------------------------------------------------------------
# What an install leaves


def install_state(case):
    """Everything an install touches, to tell whether a run changed any of it."""
    state = []
    instdir = pathlib.Path(case.run.instdir)
    if instdir.is_dir():
        for path in sorted(instdir.rglob("*")):
            if path.is_file():
                state.append(f"{hashlib.sha256(path.read_bytes()).hexdigest()} "
                             f"{path.relative_to(instdir)}")
    for shortcut in (case.run.menu_lnk, case.run.startup_lnk):
        if os.path.isfile(shortcut):
            state.append(f"{hashlib.sha256(pathlib.Path(shortcut).read_bytes()).hexdigest()} "
                         f"{shortcut}")
    state.append(lib.output_of(["wine", "reg", "query", UNINSTALL_KEY]) or "no key")
    return "\n".join(state).replace("\r", "")


def expect_program_shortcut(case, path):
    """The shortcut starts the installed program in its folder."""
    case.check(os.path.isfile(path), f"no shortcut {path}")
    fields = case.shortcut(path)
    target = fields.get("target")
    instdir_w = case.run.instdir_w
    case.check(target == f"{instdir_w}\\morvane-sticker.exe", f"{path} starts '{target}'")
    case.check(fields.get("workdir") == instdir_w,
               f"{path} starts in '{fields.get('workdir')}', not in '{instdir_w}'")
    case.check(fields.get("icon") == f"{target},0", f"{path} shows the icon '{fields.get('icon')}'")


def start_from_shortcut(case, path):
    """Starts what the shortcut names in its working folder, as the shell does."""
    fields = case.shortcut(path)
    target = lib.unix_path(fields.get("target", ""))
    workdir = lib.unix_path(fields.get("workdir", ""))
    case.check(target and os.path.isfile(target) and os.path.isdir(workdir),
               f"the shortcut {path} names '{target}' in '{workdir}'")
    return case.start_windows(workdir, target)


def quiet_uninstall(case):
    """Runs the Uninstall key's QuietUninstallString as the system's list of apps does (a batch
    file carries it as it stands: Wine would quote its _?= argument); returns its exit code."""
    command = case.reg_value(UNINSTALL_KEY, "QuietUninstallString")
    case.check(command, "the Uninstall key has no QuietUninstallString")
    batch = case.dir / "uninstall.bat"
    batch.write_bytes(f"@{command}\r\n@exit /b %ERRORLEVEL%\r\n".encode())
    batch_w = lib.windows_path(batch)
    case.check(batch_w, f"no Windows path for {batch}")
    return case.run_windows("cmd", "/c", batch_w)


def only_settings_left(case):
    return lib.listing(case.run.instdir) == "Quelbin.dat"


def temp_executables(case):
    """The executables an uninstall left in the user's temporary folder (its copy of itself)."""
    temp = pathlib.Path(case.run.temp_dir)
    return " ".join(sorted(str(p.relative_to(temp)) for p in temp.rglob("*")
                           if p.suffix.lower() == ".exe"))


def install_folder_gone(case):
    return not os.path.exists(case.run.instdir)


def uninstall_finished(case):
    return (not case.reg_key_exists(UNINSTALL_KEY) and
            not os.path.exists(os.path.join(case.run.instdir, "Uninstall.exe")))


def expect_no_temp_executables(case, when):
    case.expect(lib.STEP_TIMEOUT, lambda: not temp_executables(case),
                lambda: f"after {when} the temporary folder holds: {temp_executables(case)}")


# ---------------------------------------------------------------------------------------------
# The ZIP


def expect_hardened(case, path):
    """The executable loads anywhere in the address space (ASLR, with 64-bit entropy), with no
    data executable (DEP), as its header says."""
    headers = lib.output_of(["x86_64-w64-mingw32-objdump", "-p", str(path)])
    case.check(headers is not None, f"objdump cannot read {path.name}")
    case.log_file(f"headers-{path.name}.txt", headers)
    flags = {line.strip() for line in headers.splitlines()}
    for flag in ("HIGH_ENTROPY_VA", "DYNAMIC_BASE", "NX_COMPAT"):
        case.check(flag in flags, f"{path.name} lacks {flag} (see its headers-{path.name}.txt)")


def zip_contents(case):
    """The ZIP holds one folder with the program, its read-me and the licence, nothing else; the
    read-me tells where the settings go, how to remove the program and what this version brings
    (the changelog's section), in Windows' line ends; the licence is the MIT licence of the
    sources, then the parts the program holds with theirs. The program is hardened (ASLR, DEP)
    and carries its version and its icon at every size Explorer reads."""
    package_run = case.run
    version = package_run.version
    folder = f"morvane-sticker-{version}-win64"
    with zipfile.ZipFile(package_run.zip) as archive:
        entries = sorted(archive.namelist())
    case.check(entries == [f"{folder}/LICENSE.txt", f"{folder}/README.txt",
                           f"{folder}/morvane-sticker.exe"], f"the ZIP holds: {' '.join(entries)}")
    reference = package_run.reference
    licence = (reference / "LICENSE.txt").read_bytes()
    case.check(all(line.endswith(b"\r") for line in licence.split(b"\n")[:-1]),
               "LICENSE.txt has lines without Windows' line end")
    sources_licence = (lib.SOURCE_DIR / "LICENSE").read_text(encoding="utf-8")
    licence_text = licence.decode("utf-8").replace("\r", "")
    case.check(licence_text.startswith(sources_licence),
               "LICENSE.txt does not begin with the sources' LICENSE")
    for part in ("libstdc++", "GCC Runtime Library Exception", "MinGW-w64 runtime",
                 "Zope Public License"):
        case.check(part in licence_text, f"LICENSE.txt does not name '{part}'")
    case.check(re.search(r"^Copyright \(c\) 2026 The Morvane Sticker authors", sources_licence,
                         re.MULTILINE) and sources_licence.startswith("MIT License"),
               "LICENSE is not the MIT licence")
    program = reference / "morvane-sticker.exe"
    kind = lib.output_of(["file", "-b", str(program)]) or ""
    case.check(kind.startswith("PE32+ executable (GUI) x86-64"), f"morvane-sticker.exe is {kind}")
    # Loaded anywhere in the address space (ASLR, with 64-bit entropy, and the relocations that
    # take), with no data executable (DEP).
    expect_hardened(case, program)
    sections = lib.output_of(["x86_64-w64-mingw32-objdump", "-h", str(program)]) or ""
    case.check(" .reloc " in sections, "morvane-sticker.exe has no relocations to be moved by")
    for name in ("FileVersion", "ProductVersion"):
        have = lib.pe_string(program, name)
        case.check(have == version, f"the program's {name} is '{have}'")
    readme = (reference / "README.txt").read_bytes()
    case.check(all(line.endswith(b"\r") for line in readme.split(b"\n")[:-1]),
               "README.txt has lines without Windows' line end")
    readme_text = readme.decode("utf-8").replace("\r", "")
    case.check(f"Morvane Sticker {version}" in readme_text, "README.txt does not name the version")
    case.check("Quelbin.dat, which it writes in the folder" in readme_text,
               "README.txt does not say where the settings file goes")
    case.check("delete this folder" in readme_text, "README.txt does not say how to remove it")
    notes = lib.changelog_section(version)
    case.check(notes, f"CHANGELOG.md has no section for {version}")
    case.check(notes[0] in readme_text.splitlines(),
               f"README.txt does not carry the changelog's section for {version}")
    case.check(str(lib.SOURCE_DIR).encode() not in program.read_bytes(),
               f"the program holds the build's path {lib.SOURCE_DIR}")
    # Its icon as Explorer reads it: the drawn 16, 24 and 32 pixels, the larger sizes from the SVG,
    # PNG-compressed.
    icon = subprocess.run(["wrestool", "-x", "-t", "14", str(program)], capture_output=True,
                          check=False).stdout
    case.check(icon, "the program has no icon")
    sizes = ",".join(sorted(lib.icon_sizes(icon)))
    case.check(sizes == "16x16 bmp,24x24 bmp,256x256 png,32x32 bmp,48x48 png",
               f"the program's icon holds: {sizes}")


def zip_program_runs_in_its_folder(case):
    """Unpacked anywhere, the program runs from its folder and writes its settings there."""
    with zipfile.ZipFile(case.run.zip) as archive:
        archive.extractall(case.dir / "unpacked")
    folder = case.dir / "unpacked" / f"morvane-sticker-{case.run.version}-win64"
    since = datetime.date.today()
    process = case.start_windows(folder, "./morvane-sticker.exe")
    case.wait_sticker("started from the unpacked ZIP")
    case.apply_options()
    case.expect_first_start_settings(folder / "Quelbin.dat", since)
    case.end_with_exit_button(process)
    case.check(lib.listing(folder) == "LICENSE.txt Quelbin.dat README.txt morvane-sticker.exe",
               f"the folder holds: {lib.listing(folder)}")


# ---------------------------------------------------------------------------------------------
# The installer, silently


def icon_images(case, path, name):
    """The SHA-256 of each icon image of the executable, sorted."""
    folder = case.dir / f"icons-{name}"
    folder.mkdir()
    lib.run(["wrestool", "-x", "--raw", "-t", "3", "-o", str(folder), str(path)])
    return sorted(hashlib.sha256(p.read_bytes()).hexdigest() for p in folder.iterdir())


def installer_identity(case):
    """The installer carries the program's icon and version information, its manifest asks for
    no elevation, and it is hardened as the program is."""
    setup = case.run.setup_exe
    expect_hardened(case, setup)
    for name, want in (("ProductName", "Morvane Sticker"), ("FileVersion", case.run.version),
                       ("CompanyName", case.run.publisher)):
        have = lib.pe_string(setup, name)
        case.check(have == want, f"the installer's {name} is '{have}', not '{want}'")
    # The same images, in whatever order makensis put them.
    setup_icons = icon_images(case, setup, "setup")
    case.check(setup_icons and setup_icons == icon_images(case, case.run.reference /
                                                          "morvane-sticker.exe", "program"),
               "the installer's icon images are not the program's")
    manifest = subprocess.run(["wrestool", "-x", "--raw", "-t", "24", str(setup)],
                              capture_output=True, check=False).stdout
    case.check(b'requestedExecutionLevel level="asInvoker"' in manifest,
               "the installer's manifest asks for more than the user's rights")


def install_first_silent(case):
    """From nothing: /S installs the program and its read-me, the Start-menu shortcut that starts
    it in its folder, no Startup shortcut (the box is cleared by default), and the Uninstall key
    with its fields."""
    package_run = case.run
    nothing_installed(case)
    status = case.run_windows(package_run.setup_exe, "/S")
    case.check(status == 0, f"the silent install ended with exit code {status}")
    instdir = pathlib.Path(package_run.instdir)
    case.check(lib.listing(instdir) == INSTALLED_FILES,
               f"the program's folder holds: {lib.listing(instdir)}")
    # The licence as the ZIP has it: the program's, then the parts it holds with theirs.
    for name in ("morvane-sticker.exe", "README.txt", "LICENSE.txt"):
        case.check((instdir / name).read_bytes() == (package_run.reference / name).read_bytes(),
                   f"the installed {name} is not the released one")
    expect_program_shortcut(case, package_run.menu_lnk)
    case.check(not os.path.exists(package_run.startup_lnk),
               "a first install without /SIGNIN made a Startup shortcut")

    homepage = case.reg_value(UNINSTALL_KEY, "URLInfoAbout") or ""
    case.check(homepage.startswith("http"), f"Uninstall key: URLInfoAbout is '{homepage}'")
    instdir_w = package_run.instdir_w
    exe = f"{instdir_w}\\morvane-sticker.exe"
    uninstaller = f'"{instdir_w}\\Uninstall.exe"'
    expected = {
        "DisplayName": "Morvane Sticker",
        "DisplayVersion": package_run.version,
        "Publisher": package_run.publisher,
        "VersionMajor": f"0x{int(package_run.version.split('.')[0]):x}",
        "HelpLink": homepage,
        "URLUpdateInfo": homepage,
        "InstallDate": datetime.date.today().strftime("%Y%m%d"),
        "DisplayIcon": f"{exe},0",
        "InstallLocation": instdir_w,
        "UninstallString": uninstaller,
        "QuietUninstallString": f"{uninstaller} /S _?={instdir_w}",
        "NoModify": "0x1",
        "NoRepair": "0x1",
    }
    for name, want in expected.items():
        have = case.reg_value(UNINSTALL_KEY, name)
        case.check(have == want, f"Uninstall key: {name} is '{have}', expected '{want}'")
    # One publisher: the holder of the licence's copyright.
    case.check(f"Copyright (c) 2026 {package_run.publisher}" in
               (lib.SOURCE_DIR / "LICENSE").read_text(encoding="utf-8").splitlines(),
               f"the publisher '{package_run.publisher}' is not the licence's copyright holder")
    size = case.reg_value(UNINSTALL_KEY, "EstimatedSize") or ""
    kib = (instdir / "morvane-sticker.exe").stat().st_size // 1024
    case.check(size.startswith("0x") and kib <= int(size, 16) < 4 * kib,
               f"Uninstall key: EstimatedSize is '{size}' KiB; the program alone is {kib} KiB")


def installed_program_saves_in_its_folder(case):
    """Started from the Start-menu shortcut, the installed program runs, applies its first-start
    dialog and writes its settings in the program's folder; started again, it reads them (no
    dialog opens by itself), and the options dialog that the sticker's options button opens,
    applied with Enter, writes them there again."""
    installed(case, False)
    path = settings_file(case)
    since = datetime.date.today()
    process = start_from_shortcut(case, case.run.menu_lnk)
    case.wait_sticker("started from the Start-menu shortcut")
    case.apply_options()
    case.expect_first_start_settings(path, since)
    case.end_with_exit_button(process)
    saved = path.read_bytes()

    process = start_from_shortcut(case, case.run.menu_lnk)
    case.wait_sticker("started again from the Start-menu shortcut")
    path.unlink()
    case.click_sticker("OPTIONS_X")
    case.apply_options()
    case.check(path.is_file() and path.read_bytes() == saved,
               "applying the options dialog did not write the settings in the program's folder "
               "again")
    case.end_with_exit_button(process)


def running_program_blocks_install_and_uninstall(case):
    """While the program runs (it has settings, so only its sticker shows), a silent install and
    a silent uninstall end with exit code 2 and change nothing."""
    installed(case)
    process = start_from_shortcut(case, case.run.menu_lnk)
    case.wait_sticker("started from the Start-menu shortcut")
    before = install_state(case)
    status = case.run_windows(case.run.setup_exe, "/S", "/SIGNIN=1")
    case.check(status == 2, f"the install with the program running ended with exit code {status}")
    case.check(install_state(case) == before, "the refused install changed the install")
    status = quiet_uninstall(case)
    case.check(status == 2,
               f"the quiet uninstall with the program running ended with exit code {status}")
    case.check(install_state(case) == before, "the refused uninstall changed the install")
    case.check(process.poll() is None, "the program ended during the refused runs")
    case.end_with_exit_button(process)


def portable_copy_does_not_block(case):
    """A copy of the program running from another folder (the ZIP's) does not block: a silent
    install over the installed one ends with 0; the registered quiet uninstall returns only when
    it is done, with 0: the program, its read-me and licence, the shortcuts and the Uninstall key
    are gone the moment it returns, the uninstaller's own file a moment later; a silent install
    puts it back with the settings kept."""
    saved = installed(case)
    portable = case.dir / "portable"
    portable.mkdir()
    shutil.copy(case.run.reference / "morvane-sticker.exe", portable)
    shutil.copy(settings_file(case), portable)
    process = case.start_windows(portable, "./morvane-sticker.exe")
    case.wait_sticker("the portable copy")
    status = case.run_windows(case.run.setup_exe, "/S")
    case.check(status == 0, f"the silent install beside a portable copy ended with exit code "
               f"{status}")
    status = quiet_uninstall(case)
    case.check(status == 0, f"the quiet uninstall beside a portable copy ended with exit code "
               f"{status}")
    # Its own file, which it holds open, goes a moment later.
    left = lib.listing(case.run.instdir)
    case.step(f"the folder holds: {left}")
    case.check(left in ("Quelbin.dat", "Quelbin.dat Uninstall.exe"),
               f"when the quiet uninstall returned the folder held: {left}")
    case.check(not case.reg_key_exists(UNINSTALL_KEY),
               "when the quiet uninstall returned the Uninstall key was left")
    case.check(not os.path.exists(case.run.menu_lnk),
               "when the quiet uninstall returned the Start-menu shortcut was left")
    case.expect(lib.STEP_TIMEOUT, only_settings_left, lambda: "after the quiet uninstall the "
                f"folder holds: {lib.listing(case.run.instdir)}", case)
    expect_no_temp_executables(case, "the quiet uninstall")
    case.check(process.poll() is None, "the portable copy ended")
    case.end_with_exit_button(process)
    status = case.run_windows(case.run.setup_exe, "/S")
    case.check(status == 0, "the install after the quiet uninstall failed")
    case.check(settings_file(case).read_bytes() == saved, "the settings changed")


def hold_program(case, mode):
    """winspy.exe holds the installed program file (hold: others may write it but not delete it;
    read: others may only read it); returns its process."""
    log = case.dir / f"hold-{mode}.log"
    case.step(f"winspy.exe {mode}s the program file")
    with open(log, "wb") as out:
        holder = subprocess.Popen(["wine", str(case.run.spy), mode,
                                   f"{case.run.instdir_w}\\morvane-sticker.exe"],
                                  cwd=case.dir, stdin=subprocess.DEVNULL, stdout=out,
                                  stderr=subprocess.STDOUT)
    case.processes.append(holder)
    case.expect(lib.STEP_TIMEOUT, lambda: "held" in log.read_text(errors="replace"),
                f"winspy.exe could not {mode} the program file")
    return holder


def release_program(case, holder):
    holder.kill()
    case.expect(lib.STEP_TIMEOUT, lambda: holder.poll() is not None, "winspy.exe runs on")


def quiet_uninstall_fails_on_a_held_program(case):
    """The program file open in another program, which lets it be written but not deleted, or
    only read (as a virus scanner holds a file, which is not the program running): the quiet
    uninstall ends with 3, and every file, the shortcut and the Uninstall key stay, so that the
    system still lists it; a silent install over it puts back what went."""
    saved = installed(case)
    for mode in ("hold", "read"):
        holder = hold_program(case, mode)
        files = lib.listing(case.run.instdir)
        status = quiet_uninstall(case)
        case.check(status == 3,
                   f"the quiet uninstall of a program held ({mode}) ended with exit code {status}")
        case.check(lib.listing(case.run.instdir) == files,
                   f"the failed uninstall ({mode}) left only: {lib.listing(case.run.instdir)}")
        case.check(case.reg_key_exists(UNINSTALL_KEY),
                   "the Uninstall key went, though the program stays")
        case.check(os.path.exists(case.run.menu_lnk),
                   "the Start-menu shortcut went, though the program stays")
        release_program(case, holder)
        status = case.run_windows(case.run.setup_exe, "/S")
        case.check(status == 0, f"the install after the failed uninstall ended with exit code "
                   f"{status}")
        case.check(lib.listing(case.run.instdir) == "LICENSE.txt Quelbin.dat README.txt "
                   "Uninstall.exe morvane-sticker.exe",
                   f"after the install the folder holds: {lib.listing(case.run.instdir)}")
        case.check(settings_file(case).read_bytes() == saved, "the settings changed")


def install_over_keeps_settings(case):
    """Installs over an earlier one replace the program and keep the settings; the Startup
    shortcut follows /SIGNIN, and without it stays as the earlier install left it; a wrong
    /SIGNIN changes nothing."""
    saved = installed(case)
    program = pathlib.Path(case.run.instdir) / "morvane-sticker.exe"
    # An earlier program, as far as the installer can tell.
    program.write_bytes(b"an earlier program")
    runs = [
        # switch, exit code, Startup shortcut after
        ("/SIGNIN=1", 0, True),
        (None, 0, True),
        ("/SIGNIN=0", 0, False),
        (None, 0, False),
        ("/SIGNIN=on", 2, False),
    ]
    reference = (case.run.reference / "morvane-sticker.exe").read_bytes()
    for switch, code, startup in runs:
        shown = switch or "no /SIGNIN"
        before = install_state(case)
        status = case.run_windows(case.run.setup_exe, "/S", *([switch] if switch else []))
        case.check(status == code, f"install over, {shown}: exit code {status}, expected {code}")
        case.check(code == 0 or install_state(case) == before,
                   f"install over, {shown}: the refused run changed the install")
        case.check(program.read_bytes() == reference,
                   f"install over, {shown}: the program was not replaced")
        case.check(settings_file(case).read_bytes() == saved,
                   f"install over, {shown}: the settings changed")
        expect_program_shortcut(case, case.run.menu_lnk)
        if startup:
            expect_program_shortcut(case, case.run.startup_lnk)
        else:
            case.check(not os.path.exists(case.run.startup_lnk),
                       f"install over, {shown}: a Startup shortcut is there")


def install_elsewhere_refused(case):
    """An install into another folder (/D=, as winget's install-location option passes it) than
    the earlier install's is refused with exit code 4 and changes nothing, neither the install
    nor the other folder; /D= naming the same folder in other letter case installs over it."""
    installed(case)
    # NSIS reads /D= to the end of its command line unquoted, and Wine would quote a blank.
    other_w = "C:\\Tools\\MorvaneSticker"
    before = install_state(case)
    status = case.run_windows(case.run.setup_exe, "/S", f"/D={other_w}")
    case.check(status == 4, f"the install into another folder ended with exit code {status}, "
               "not 4")
    case.check(install_state(case) == before, "the refused install changed the install")
    case.check(not os.path.exists(lib.unix_path(other_w)), f"the refused install made {other_w}")
    status = case.run_windows(case.run.setup_exe, "/S", f"/D={case.run.instdir_w.lower()}")
    case.check(status == 0, f"the install into the same folder in lower case ended with exit "
               f"code {status}")
    expect_program_shortcut(case, case.run.menu_lnk)
    have = case.reg_value(UNINSTALL_KEY, "InstallLocation")
    case.check(have == case.run.instdir_w,
               f"the install in lower case moved the Uninstall key's folder to '{have}'")


def later_version_installed(case):
    """The install as a later version's, 9.10, as far as the installer can tell (the Uninstall
    key's version)."""
    installed(case)
    for name, kind, value in (("VersionMajor", "REG_DWORD", "9"),
                              ("DisplayVersion", "REG_SZ", "9.10")):
        status = lib.run(["wine", "reg", "add", UNINSTALL_KEY, "/v", name, "/t", kind, "/d",
                          value, "/f"], timeout=60)[0]
        case.check(status == 0, "could not make the Uninstall key name 9.10")


def downgrade_needs_a_flag(case):
    """Over a later version (as the Uninstall key names it) a silent install ends with exit code
    5 and changes nothing; with /DOWNGRADE=1 it installs."""
    later_version_installed(case)
    before = install_state(case)
    status = case.run_windows(case.run.setup_exe, "/S")
    case.check(status == 5, f"the silent install over 9.10 ended with exit code {status}, not 5")
    case.check(install_state(case) == before, "the refused downgrade changed the install")
    status = case.run_windows(case.run.setup_exe, "/S", "/DOWNGRADE=1")
    case.check(status == 0, f"the install with /DOWNGRADE=1 ended with exit code {status}")
    have = case.reg_value(UNINSTALL_KEY, "DisplayVersion")
    case.check(have == case.run.version, f"after the downgrade the Uninstall key names {have}")


def downgrade_asks(case):
    """Over a later version an interactive install asks first, naming both versions, with No as
    its default: Enter (No) ends it with exit code 5 and changes nothing; Yes (its access key Y)
    goes on to the pages, which install the earlier version over it with the settings kept."""
    later_version_installed(case)
    saved = settings_file(case).read_bytes()
    version = case.run.version
    question = text(case, "Downgrade", "", "9.10")
    case.check(version in question and "9.10" in question,
               f"the question names not both versions: {question}")
    before = install_state(case)
    setup = case.start_windows(case.dir, case.run.setup_exe)
    case.wait_page(question, lib.START_TIMEOUT)
    case.check(not case.shows(f"Welcome to {SETUP_TITLE}"), "the pages show before the question")
    case.keep_screen("installer-downgrade")
    case.activate_titled(re.escape(SETUP_TITLE) + ".*")
    case.keys("Return")
    case.expect(lib.STEP_TIMEOUT, lambda: setup.poll() is not None,
                "the installer runs on after No")
    case.check(setup.returncode == 5, f"the installer answered No ended with exit code "
               f"{setup.returncode}, not 5")
    case.check(install_state(case) == before, "the downgrade answered No changed the install")

    setup = case.start_windows(case.dir, case.run.setup_exe)
    case.wait_page(question, lib.START_TIMEOUT)
    case.activate_titled(re.escape(SETUP_TITLE) + ".*")
    case.keys("y")
    case.wait_page(f"Welcome to {SETUP_TITLE}")
    case.activate_titled(re.escape(SETUP_TITLE) + ".*")
    case.keys("Return")
    case.wait_page(LICENSE_TEXT)
    case.keys("Return")
    case.wait_page(text(case, "SignInBox"))
    case.keys("Return")
    case.wait_page(text(case, "StartNow"))
    # The program is not started: this case is about the install.
    case.keys("alt+s")
    case.expect(lib.STEP_TIMEOUT, case.checked, "Alt+S did not clear the box",
                text(case, "StartNow"), "0")
    case.keys("Return")
    case.expect(lib.STEP_TIMEOUT, lambda: setup.poll() is not None, "the installer stays open")
    case.check(setup.returncode == 0, f"the downgrade ended with exit code {setup.returncode}")
    have = case.reg_value(UNINSTALL_KEY, "DisplayVersion")
    case.check(have == version, f"after the downgrade the Uninstall key names {have}")
    case.check((pathlib.Path(case.run.instdir) / "morvane-sticker.exe").read_bytes() ==
               (case.run.reference / "morvane-sticker.exe").read_bytes(),
               "the downgrade did not put the release's program in place")
    case.check(settings_file(case).read_bytes() == saved, "the downgrade changed the settings")


def uninstall_silent_keeps_settings(case):
    """The silent uninstaller removes the program, its read-me, itself, the shortcuts and the
    key, leaves the settings file in the folder and no copy of itself in the temporary folder."""
    saved = installed(case, True, "/SIGNIN=1")
    status = case.run_windows(pathlib.Path(case.run.instdir) / "Uninstall.exe", "/S")
    case.check(status == 0, f"the uninstaller ended with exit code {status}")
    case.expect(lib.STEP_TIMEOUT, uninstall_finished, "the uninstall did not finish", case)
    case.expect(lib.STEP_TIMEOUT, only_settings_left, lambda: "after the uninstall the folder "
                f"holds: {lib.listing(case.run.instdir)}", case)
    expect_no_temp_executables(case, "the uninstall")
    case.check(settings_file(case).read_bytes() == saved, "the settings changed")
    case.check(not os.path.exists(case.run.menu_lnk) and
               not os.path.exists(case.run.startup_lnk), "a shortcut is left")


def uninstall_silent_removes_settings_on_request(case):
    """An install over the settings an uninstall kept finds them; /REMOVESETTINGS=1 removes them
    and the folder."""
    nothing_installed(case)
    saved = first_start_settings()
    pathlib.Path(case.run.instdir).mkdir(parents=True)
    settings_file(case).write_bytes(saved)
    status = case.run_windows(case.run.setup_exe, "/S")
    case.check(status == 0, "the install over the kept settings failed")
    case.check(settings_file(case).read_bytes() == saved, "the install changed them")
    status = case.run_windows(pathlib.Path(case.run.instdir) / "Uninstall.exe", "/S",
                              "/REMOVESETTINGS=1")
    case.check(status == 0, "the uninstaller failed")
    case.expect(lib.STEP_TIMEOUT, uninstall_finished, "the uninstall did not finish", case)
    case.expect(lib.STEP_TIMEOUT, install_folder_gone, lambda: "the folder is left, holding: "
                f"{lib.listing(case.run.instdir)}", case)


# ---------------------------------------------------------------------------------------------
# The installer, page by page with real key presses


def activate_setup(case, title=SETUP_TITLE):
    case.activate_titled(re.escape(title) + ".*")


def install_interactive(case):
    """From nothing installed: the welcome, the licence (for information: it goes on with Next),
    the folder (the user's own program folder), the options page with its box cleared, and the
    finish page, whose box (its access key Alt+S) starts the program in its folder."""
    nothing_installed(case)
    since = datetime.date.today()
    setup = case.start_windows(case.dir, case.run.setup_exe)
    case.wait_page(f"Welcome to {SETUP_TITLE}", lib.START_TIMEOUT)
    case.keep_screen("installer-welcome")
    activate_setup(case)
    case.keys("Return")
    case.wait_page(LICENSE_TEXT)
    case.keep_screen("installer-licence")
    # The MIT licence asks for no agreement: the page goes on with Next, and says so.
    case.check(case.shows("&Next >") and not case.shows("I &Agree") and
               not case.shows("License Agreement"), "the licence page asks the user to agree")
    case.check(case.shows(text(case, "LicenseBottom")),
               "the licence page does not say it informs")
    case.keys("Return")
    case.wait_page(case.run.instdir_w)
    case.keep_screen("installer-folder")
    case.keys("Return")
    case.check(case.wait_page(text(case, "SignInBox")) == "0",
               "the sign-in box is ticked on a first install")
    case.keep_screen("installer-options")
    case.keys("Return")
    case.check(case.wait_page(text(case, "StartNow")) == "1",
               "the finish page does not offer to start the program")
    case.keep_screen("installer-finish")
    case.keys("alt+s")
    case.expect(lib.STEP_TIMEOUT, case.checked, "Alt+S did not clear the box",
                text(case, "StartNow"), "0")
    case.keys("alt+s")
    case.expect(lib.STEP_TIMEOUT, case.checked, "Alt+S did not tick the box",
                text(case, "StartNow"), "1")
    case.keys("Return")
    case.expect(lib.STEP_TIMEOUT, lambda: setup.poll() is not None, "the installer stays open")
    case.wait_sticker("started by the finish page")
    case.apply_options()
    case.expect_first_start_settings(settings_file(case), since)
    case.end_with_exit_button()
    expect_program_shortcut(case, case.run.menu_lnk)
    case.check(not os.path.exists(case.run.startup_lnk),
               "the install with the box cleared made a Startup shortcut")


def options_or_folder_page(case):
    """Which of the two pages shows: "options" or "folder"; None for neither."""
    rows = [row for row in case.spy() if row[3] == "1"]
    if any(row[5].startswith(text(case, "SignInBox")) for row in rows):
        return "options"
    if any(row[5].startswith(case.run.instdir_w) for row in rows):
        return "folder"
    return None


def install_over_interactive_sign_in(case):
    """Over an earlier install the folder page is left out; ticking the box (Alt+S) makes the
    Startup shortcut; the settings stay."""
    saved = installed(case)
    setup = case.start_windows(case.dir, case.run.setup_exe)
    case.wait_page(f"Welcome to {SETUP_TITLE}", lib.START_TIMEOUT)
    activate_setup(case)
    case.keys("Return")
    case.wait_page(LICENSE_TEXT)
    case.keys("Return")
    page = case.expect(lib.STEP_TIMEOUT, options_or_folder_page, "no page after the licence page",
                       case)
    case.check(page == "options", "an install over an earlier one asks for the folder")
    case.check(case.checked(text(case, "SignInBox"), "0"),
               "the sign-in box is ticked without a Startup shortcut")
    case.keys("alt+s")
    case.expect(lib.STEP_TIMEOUT, case.checked, "Alt+S did not tick the box",
                text(case, "SignInBox"), "1")
    case.keys("Return")
    case.wait_page(text(case, "StartNow"))
    case.keys("Return")
    case.expect(lib.STEP_TIMEOUT, lambda: setup.poll() is not None, "the installer stays open")
    case.wait_sticker("started by the finish page, with its settings")
    case.end_with_exit_button()
    expect_program_shortcut(case, case.run.startup_lnk)
    case.check(settings_file(case).read_bytes() == saved, "the settings changed")


def uninstall_interactive_says_what_stays(case):
    """With the program file held by another program, the interactive uninstaller's finish page
    says that it was not removed and why, and everything stays: the files, the shortcuts, the
    key."""
    installed(case)
    holder = hold_program(case, "hold")
    before = install_state(case)
    case.start_windows(case.dir, pathlib.Path(case.run.instdir) / "Uninstall.exe")
    case.wait_page(text(case, "RemoveSettingsBox"), lib.START_TIMEOUT)
    activate_setup(case, UNINSTALL_TITLE)
    case.keys("Return")
    case.wait_page(text(case, "NotRemovedTitle"))
    case.keep_screen("uninstall-not-removed")
    case.check(case.shows(text(case, "NotRemovedText")),
               "the finish page does not say which file is in use and what stays")
    case.check(not case.shows(text(case, "UninstallFinishText")),
               "the finish page says the program was removed")
    case.keys("Return")
    case.expect(lib.STEP_TIMEOUT, lambda: case.titled(re.escape(UNINSTALL_TITLE) + ".*") is None,
                "the uninstaller stays open")
    case.check(install_state(case) == before, "the failed uninstall changed the install")
    release_program(case, holder)


def uninstall_interactive_waits_for_program(case):
    """With the program running (started from the Startup shortcut), the uninstaller asks for it
    to be ended and changes nothing until then; Retry goes on; ticking "Also remove my settings"
    (Alt+R) removes the settings and the folder with the rest, its finish page saying so, and no
    copy of the uninstaller stays in the temporary folder."""
    installed(case, True, "/SIGNIN=1")
    program = start_from_shortcut(case, case.run.startup_lnk)
    case.wait_sticker("started from the Startup shortcut")
    before = install_state(case)
    case.start_windows(case.dir, pathlib.Path(case.run.instdir) / "Uninstall.exe")
    case.wait_page(text(case, "Running"), lib.START_TIMEOUT)
    case.keep_screen("uninstall-program-running")
    case.check(install_state(case) == before, "the uninstaller changed the install while it asked")
    case.end_with_exit_button(program)
    activate_setup(case, UNINSTALL_TITLE)
    case.keys("Return")
    case.check(case.wait_page(text(case, "RemoveSettingsBox")) == "0",
               "'Also remove my settings' is ticked by default")
    case.check(case.shows(case.run.instdir_w), "the uninstaller does not show the folder")
    case.keep_screen("uninstall-confirm")
    case.keys("alt+r")
    case.expect(lib.STEP_TIMEOUT, case.checked, "Alt+R did not tick the box",
                text(case, "RemoveSettingsBox"), "1")
    case.keys("Return")
    case.wait_page(f"Completing {UNINSTALL_TITLE}")
    case.wait_page(text(case, "UninstallFinishText"))
    case.keep_screen("uninstall-finish")
    case.keys("Return")
    case.expect(lib.STEP_TIMEOUT, lambda: case.titled(re.escape(UNINSTALL_TITLE) + ".*") is None,
                "the uninstaller stays open")
    case.expect(lib.STEP_TIMEOUT, install_folder_gone, lambda: "the folder is left, holding: "
                f"{lib.listing(case.run.instdir)}", case)
    case.check(not case.reg_key_exists(UNINSTALL_KEY), "the Uninstall key is left")
    case.check(not os.path.exists(case.run.menu_lnk) and
               not os.path.exists(case.run.startup_lnk), "a shortcut is left")
    expect_no_temp_executables(case, "the uninstall")
