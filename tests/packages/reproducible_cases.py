"""Reproducibility: a second release from the source archive unpacked in another folder (its name
has a blank and a non-ASCII letter), with the time its files carry, as a rebuilder makes it,
built while the other cases run under umask 077 and the C locale, gives the same Windows
executable, ZIP, installer and Debian package; the source archive made again from a clone is the
same. Then the unpacked archive makes a signed Windows release with a throwaway certificate:
every Windows file carries a valid signature by it, and without its signature the program is the
unsigned one. A clone with a change makes no release unless asked with --dirty, and then says so
in every package's version."""

import os
import pathlib
import re
import secrets
import shutil
import subprocess
import tarfile
import zipfile

import packagelib as lib

CASES = ["reproducible_release", "source_archive", "source_archive_style", "signed_release",
         "dirty_release"]
ALONE = {"reproducible_release", "source_archive", "source_archive_style", "dirty_release"}
SECOND_TIMEOUT = 900  # a cold build on a small machine


def is_checkout():
    return lib.run(["git", "-C", str(lib.SOURCE_DIR), "rev-parse", "--git-dir"])[0] == 0


def copy_sources(target):
    """The sources as the first release saw them: the files git tracks or would track, as they
    are on disk (without git, everything but build/)."""
    target.mkdir(parents=True, exist_ok=True)
    if is_checkout():
        names = subprocess.run(["git", "ls-files", "-z", "--cached", "--others",
                                "--exclude-standard"], cwd=lib.SOURCE_DIR, capture_output=True,
                               check=True).stdout.split(b"\0")
        for name in names:
            source = lib.SOURCE_DIR / os.fsdecode(name)
            if name and (source.is_file() or source.is_symlink()):
                destination = target / os.fsdecode(name)
                destination.parent.mkdir(parents=True, exist_ok=True)
                shutil.copy2(source, destination, follow_symlinks=False)
    else:
        shutil.copytree(lib.SOURCE_DIR, target, dirs_exist_ok=True, symlinks=True,
                        ignore=lambda folder, _: ["build"] if pathlib.Path(folder) ==
                        lib.SOURCE_DIR else [])


def make_certificate(package_run):
    """A throwaway code-signing certificate and its key as a PKCS#12 file, with a password of
    its own; the certificate verifies the signatures."""
    folder = package_run.dir / "certificate"
    folder.mkdir(parents=True)
    cert, p12 = folder / "certificate.pem", folder / "certificate.p12"
    password = "throwaway " + secrets.token_hex(8)
    log = package_run.logs / "certificate.log"
    with open(log, "wb") as out:
        made = subprocess.run(
            ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
             str(folder / "key.pem"), "-out", str(cert), "-days", "2", "-subj",
             "/CN=Morvane Sticker test signer", "-addext", "extendedKeyUsage=codeSigning"],
            stdout=out, stderr=subprocess.STDOUT, check=False).returncode == 0 and \
            subprocess.run(["openssl", "pkcs12", "-export", "-inkey", str(folder / "key.pem"),
                            "-in", str(cert), "-out", str(p12), "-passout", "env:MORVANE_PASS"],
                           stdout=out, stderr=subprocess.STDOUT, check=False,
                           env=dict(os.environ, MORVANE_PASS=password)).returncode == 0
    if not made:
        raise lib.SetupFailed("openssl made no certificate (see logs/certificate.log)")
    package_run.state.update({"sign_cert": str(cert), "sign_p12": str(p12),
                              "sign_password": password})


# The second release: scripts/release.sh in the unpacked archive (its Windows part only when the
# first release has no Debian package), under umask 077 and the C locale, at a lower priority than
# the real-window cases; its packages and program are kept in second/unsigned. Then the Windows
# part again, signed with the throwaway certificate (the password through the environment, as a
# release's would, never on a command line).
SECOND_SCRIPT = r'''umask 077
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
echo $? >"$4/signed-rc"'''

# The clone with a change: refused without --dirty, then made with it.
DIRTY_SCRIPT = r'''cd "$1" || exit 1
env -u MORVANE_RELEASE_DIRTY scripts/release.sh >"$2/refused.log" 2>&1
echo $? >"$2/refused-rc"
nice -n 10 scripts/release.sh --dirty >"$2/release.log" 2>&1
echo $? >"$2/rc"'''


def start_releases(package_run):
    """Starts the second release and the release with --dirty, each in a session of its own
    (the clean-up ends them with their groups), to build while the other cases run."""
    epoch = lib.zip_epoch(package_run.zip)
    if epoch is None:
        raise lib.SetupFailed("the ZIP's entries carry no time of the release")
    second = package_run.dir / "second"
    second_dir = second / "Morvane Stické sources"
    # As a rebuilder makes it again (README): from the source archive, with the time its files
    # carry; without one (a release from a tree without git), from a copy of the sources.
    archive = package_run.release / f"morvane-sticker-{package_run.version}.tar.gz"
    source = epoch
    if archive.is_file():
        with tarfile.open(archive) as tar:
            tar.extractall(second)
        (second / f"morvane-sticker-{package_run.version}").rename(second_dir)
        source = int((second_dir / "CMakeLists.txt").stat().st_mtime)
    else:
        copy_sources(second_dir)
    make_certificate(package_run)
    parts = "windows linux" if package_run.deb else "windows"
    # A first release of a changed tree (the test command's of uncommitted work) has "+dirty" in
    # its version; the copy, without git, is told so.
    suffix = "-DMORVANE_VERSION_SUFFIX=+dirty" if package_run.version.endswith("+dirty") else ""
    env = {key: value for key, value in os.environ.items() if key not in ("LANG", "LANGUAGE")}
    env.update({"LC_ALL": "C", "MORVANE_TEST_PASSWORD": package_run.state["sign_password"],
                # The copy is no checkout: git in it must not find the one around build/.
                "GIT_CEILING_DIRECTORIES": str(second)})
    with open(package_run.logs / "second-release.log", "wb") as log:
        process = subprocess.Popen(["bash", "-c", SECOND_SCRIPT, "_", str(second_dir),
                                    str(source), parts, str(second),
                                    package_run.state["sign_p12"], suffix],
                                   stdin=subprocess.DEVNULL, stdout=log,
                                   stderr=subprocess.STDOUT, env=env, start_new_session=True)
    (package_run.logs / "reproducible.txt").write_text(
        f"Second release from {second_dir} ({archive.name if archive.is_file() else 'a copy'}"
        f", SOURCE_DATE_EPOCH={source} from its files, umask 077, LC_ALL=C)\n",
        encoding="utf-8")
    package_run.state.update({"second_dir": str(second_dir), "second_pid": process.pid,
                              "epoch": epoch})

    dirty = package_run.dir / "dirty"
    dirty.mkdir(parents=True)
    package_run.state["dirty_pid"] = None
    if not is_checkout():
        return  # the case says so
    clone = dirty / "dirty clone"
    commit = lib.output_of(["git", "-C", str(lib.SOURCE_DIR), "rev-parse", "HEAD"]).strip()
    status, text = lib.run(["git", "clone", "-q", "--no-checkout", str(lib.SOURCE_DIR),
                            str(clone)])
    if status == 0:
        status, more = lib.run(["git", "-C", str(clone), "checkout", "-q", "--detach", commit])
        text += more
    (dirty / "clone.log").write_text(text, encoding="utf-8")
    if status != 0:
        raise lib.SetupFailed("could not clone the sources for the release with --dirty")
    with open(clone / "README.md", "a", encoding="utf-8") as readme:
        readme.write("A change of this clone's own.\n")
    process = subprocess.Popen(["bash", "-c", DIRTY_SCRIPT, "_", str(clone), str(dirty)],
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, start_new_session=True)
    package_run.state["dirty_pid"] = process.pid


def end_releases(package_run):
    for key, script in (("second_pid", SECOND_SCRIPT), ("dirty_pid", DIRTY_SCRIPT)):
        if package_run.state.get(key):
            lib.end_group(package_run.state[key], script.splitlines()[0])


def read_status(path):
    try:
        return int(pathlib.Path(path).read_text().strip())
    except (OSError, ValueError):
        return None


def wait_second_release(case):
    second = case.run.dir / "second"
    case.expect(SECOND_TIMEOUT, lambda: read_status(second / "rc") is not None,
                f"the second release did not end within {SECOND_TIMEOUT} s")
    case.check(read_status(second / "rc") == 0,
               "the second release failed (see logs/second-release.log)")
    return second


def sha256(path):
    return (lib.output_of(["sha256sum", str(path)]) or "").split(" ")[0]


def reproducible_release(case):
    """The second release's packages are the first's, byte for byte; BUILD-INFO.txt says what
    the release was built with, and SHA256SUMS lists it; the release says in one line that it is
    unsigned and in one line that it has the placeholder details."""
    second = wait_second_release(case)
    package_run = case.run
    pairs = [(package_run.reference / "morvane-sticker.exe",
              second / "unsigned/program/morvane-sticker.exe"),
             (package_run.zip, second / "unsigned" / package_run.zip.name),
             (package_run.setup_exe, second / "unsigned" / package_run.setup_exe.name)]
    if package_run.deb:
        pairs += [(package_run.deb, second / "unsigned" / package_run.deb.name),
                  (package_run.release / "BUILD-INFO.txt", second / "unsigned/BUILD-INFO.txt")]
    with open(package_run.logs / "reproducible.txt", "a", encoding="utf-8") as sums:
        for first, made in pairs:
            case.check(made.is_file(), f"the second release made no {made.name}")
            sums.write(f"{sha256(first)}  {sha256(made)}  {first.name}\n")
            case.check(first.read_bytes() == made.read_bytes(),
                       f"{first.name} differs between the two folders (logs/reproducible.txt)")
    # What the release was built with: its time, the tools' packages and the compilers' commands.
    info = (package_run.release / "BUILD-INFO.txt").read_text(encoding="utf-8")
    case.check(f"SOURCE_DATE_EPOCH={package_run.epoch}\n" in info and
               re.search(r"^  (g\+\+-mingw-w64-x86-64-win32|nsis|cmake) ", info, re.MULTILINE) and
               re.search(r"^  compile: .*settings\.cpp$", info, re.MULTILINE) and
               re.search(r"^  link: ", info, re.MULTILINE),
               "BUILD-INFO.txt does not say what the release was built with")
    sums = (package_run.release / "SHA256SUMS").read_text(encoding="utf-8")
    case.check(re.search(r"  BUILD-INFO.txt$", sums, re.MULTILINE),
               "SHA256SUMS does not list BUILD-INFO.txt")
    log = (package_run.logs / "second-release.log").read_text(encoding="utf-8", errors="replace")
    case.check(re.search(r"^Unsigned: ", log, re.MULTILINE),
               "the unsigned release does not say that it is unsigned")
    case.check(len(re.findall(r"^Warning: .*placeholder", log, re.MULTILINE)) == 1,
               "the release with the placeholder details does not warn of them in one line")


def source_archive(case):
    """The source archive is in SHA256SUMS, holds the commit's files under
    morvane-sticker-VERSION/ with the commit's time and no owner but root, and is made again with
    the same bytes from a clone in a folder with a blank and a non-ASCII letter, under umask 077
    and the C locale."""
    package_run = case.run
    version = package_run.version
    archive = package_run.release / f"morvane-sticker-{version}.tar.gz"
    case.check(archive.is_file(), f"no {archive.name} in the release")
    sums = (package_run.release / "SHA256SUMS").read_text(encoding="utf-8")
    case.check(re.search(rf"  {re.escape(archive.name)}$", sums, re.MULTILINE),
               f"SHA256SUMS does not list {archive.name}")
    status, text = case.command(["sha256sum", "--quiet", "-c", "SHA256SUMS"], log="sums.txt",
                                cwd=package_run.release)
    case.check(status == 0, f"SHA256SUMS does not match: {text.strip()[:200]}")
    with tarfile.open(archive) as tar:
        members = tar.getmembers()
    case.log_file("listing.txt", "\n".join(f"{m.mode:o} {m.uname}/{m.gname} {m.name}"
                                           for m in members))
    names = {member.name for member in members}
    case.check({f"morvane-sticker-{version}/CMakeLists.txt",
                f"morvane-sticker-{version}/LICENSE"} <= names,
               f"the source archive does not hold morvane-sticker-{version}/CMakeLists.txt and "
               "LICENSE")
    odd = [m.name for m in members
           if (m.uname, m.gname) != ("root", "root") or
           (m.isfile() and m.mode not in (0o644, 0o755)) or (m.isdir() and m.mode != 0o755)]
    case.check(not odd, f"the source archive has other owners or modes: {odd[:3]}")
    # A rebuilder takes SOURCE_DATE_EPOCH from the archive (README): its files' time is the
    # release's.
    mtime = next(m.mtime for m in members if m.name == f"morvane-sticker-{version}/CMakeLists.txt")
    case.check(mtime == package_run.epoch, f"the archive's CMakeLists.txt has the time {mtime}, "
               f"not the release's {package_run.epoch}")
    case.check(is_checkout(), "the sources are no git checkout")
    # A release of a changed tree holds what no clone has.
    if version.endswith("+dirty"):
        return
    clone = case.dir / "Quell ü clone"
    commit = lib.output_of(["git", "-C", str(lib.SOURCE_DIR), "rev-parse", "HEAD"]).strip()
    status = case.command(["git", "clone", "-q", "--no-checkout", lib.SOURCE_DIR, clone],
                          log="clone.log")[0]
    status = status or case.command(["git", "-C", clone, "checkout", "-q", "--detach", commit],
                                    log="clone.log")[0]
    case.check(status == 0, "could not clone the sources (see its clone.log)")
    env = {key: value for key, value in os.environ.items() if key != "LANG"}
    env["LC_ALL"] = "C"
    status = case.command(["bash", "-c", "umask 077 && exec scripts/release.sh source"],
                          timeout=300, log="release.log", cwd=clone, env=env)[0]
    case.check(status == 0, "scripts/release.sh source failed in the clone")
    case.check(archive.read_bytes() == (clone / "build/release" / archive.name).read_bytes(),
               "the source archive made in the clone differs")


def source_archive_style(case):
    """Unpacked, the source archive (no git) has the test command's style check: it checks as
    many files as the checkout's, passes, and fails on a file that clang-format would change,
    naming it."""
    version = case.run.version
    archive = case.run.release / f"morvane-sticker-{version}.tar.gz"
    case.check(archive.is_file(), f"no {archive.name} in the release")
    with tarfile.open(archive) as tar:
        tar.extractall(case.dir)
    tree = case.dir / f"morvane-sticker-{version}"
    case.check(not (tree / ".git").exists(), "the source archive holds .git")
    status, log = case.command([tree / "scripts/style.sh"], timeout=300, log="style.log")
    case.check(status == 0, "the style check fails on the unpacked archive (see its style.log)")
    files = lib.output_of(["git", "ls-files", "--", "*.h", "*.cpp"], cwd=lib.SOURCE_DIR) or ""
    expected = len(files.split())
    case.check(f"style: {expected} C++ files as clang-format keeps them" in log.splitlines(),
               f"the style check of the archive did not check the checkout's {expected} files: "
               f"{(log.splitlines() or [''])[-1]}")
    (tree / "src/core/misformatted.cpp").write_text("int   misformatted( ){return 1;}\n")
    status, log = case.command([tree / "scripts/style.sh"], timeout=300, log="misformatted.log")
    case.check(status != 0, "the style check of the archive passes a misformatted file")
    case.check("src/core/misformatted.cpp" in log,
               "the failed style check does not name the file (see its misformatted.log)")


def verify_signature(case, path):
    """osslsigncode finds a valid signature by the throwaway certificate."""
    status, text = case.command(["osslsigncode", "verify", "-CAfile", case.run.sign_cert, "-in",
                                 path], log=f"verify-{pathlib.Path(path).name}.txt")
    case.check(status == 0 and re.search(r"Subject: /CN=Morvane Sticker test signer$", text,
                                         re.MULTILINE),
               f"{pathlib.Path(path).name} has no valid signature by the test certificate "
               f"(see its verify-{pathlib.Path(path).name}.txt)")


def signed_release(case):
    """The signed release: the program in its ZIP, the installer and the uninstaller and program
    the installer puts in place carry valid signatures by the certificate; the program without
    its signature is the unsigned release's; the signing release said nothing of being unsigned,
    and the password is in no log and nowhere in the build folder."""
    import windows_cases  # pylint: disable=import-outside-toplevel
    second = wait_second_release(case)
    case.expect(SECOND_TIMEOUT, lambda: read_status(second / "signed-rc") is not None,
                f"the signed release did not end within {SECOND_TIMEOUT} s")
    shutil.copy(second / "signed.log", case.run.logs / "signed-release.log")
    case.check(read_status(second / "signed-rc") == 0,
               "the signed release failed (see logs/signed-release.log)")
    log = (second / "signed.log").read_text(encoding="utf-8", errors="replace")
    case.check(not re.search(r"^Unsigned", log, re.MULTILINE),
               "the signed release says it is unsigned")
    password = case.run.sign_password
    case.check(password not in log, "the release log shows the password")
    signed = pathlib.Path(case.run.second_dir) / "build/release"
    with zipfile.ZipFile(signed / case.run.zip.name) as archive:
        archive.extractall(case.dir / "zip")
    program = case.dir / "zip" / f"morvane-sticker-{case.run.version}-win64/morvane-sticker.exe"
    verify_signature(case, program)
    verify_signature(case, signed / case.run.setup_exe.name)
    status = case.command(["osslsigncode", "remove-signature", "-in", program, "-out",
                           case.dir / "unsigned.exe"], log="remove-signature.txt")[0]
    case.check(status == 0, "osslsigncode could not remove the signature")
    case.check((case.dir / "unsigned.exe").read_bytes() ==
               (case.run.reference / "morvane-sticker.exe").read_bytes(),
               "the signed program without its signature is not the unsigned release's")
    status = lib.run(["grep", "-rqF", password, str(pathlib.Path(case.run.second_dir) / "build")],
                     timeout=300)[0]
    case.check(status == 1, "the password is in the build folder")
    # The uninstaller exists only once the installer wrote it: installed into a folder of its
    # own, with nothing installed before, and removed again after.
    windows_cases.nothing_installed(case)
    folder_w = "C:\\signed-install"
    try:
        status = case.run_windows(signed / case.run.setup_exe.name, "/S", f"/D={folder_w}")
        case.check(status == 0, f"the signed installer ended with exit code {status}")
        folder = pathlib.Path(lib.unix_path(folder_w))
        case.check((folder / "Uninstall.exe").is_file(), "the signed installer wrote no "
                   "Uninstall.exe")
        verify_signature(case, folder / "Uninstall.exe")
        verify_signature(case, folder / "morvane-sticker.exe")
    finally:
        windows_cases.nothing_installed(case, folder_w)


def dirty_release(case):
    """A clone with a change that its commit does not hold: the release stops and says why,
    making nothing; asked with --dirty, every package's version says "+dirty" (the packages'
    names, the Debian package's version and its AppStream release, the programs' and the
    installer's version information), and the source archive holds the changed file."""
    dirty = case.run.dir / "dirty"
    clone = dirty / "dirty clone"
    case.check(is_checkout(), "the sources are no git checkout")
    case.check(clone.is_dir(), "could not clone the sources (see its clone.log)")
    case.expect(SECOND_TIMEOUT, lambda: read_status(dirty / "rc") is not None,
                f"the release with --dirty did not end within {SECOND_TIMEOUT} s")
    for log in dirty.glob("*.log"):
        shutil.copy(log, case.dir)
    status = read_status(dirty / "refused-rc")
    case.check(status == 1, f"the release from a changed tree ended with exit code {status}, "
               "not 1")
    refused = (dirty / "refused.log").read_text(encoding="utf-8", errors="replace")
    case.check(re.search(r"has changes that commit .* does not hold: commit them, or .*--dirty",
                         refused),
               "the refused release does not say why (see its refused.log)")
    case.check(read_status(dirty / "rc") == 0,
               "the release with --dirty failed (see its release.log)")
    version = case.run.version.split("+")[0] + "+dirty"
    made = clone / "build/release"
    expected = (f"BUILD-INFO.txt SHA256SUMS morvane-sticker-{version}-win64-setup.exe "
                f"morvane-sticker-{version}-win64.zip morvane-sticker-{version}.tar.gz "
                f"morvane-sticker_{version}_amd64.deb")
    case.check(lib.listing(made) == expected, f"the release with --dirty made: "
               f"{lib.listing(made)}")
    deb = made / f"morvane-sticker_{version}_amd64.deb"
    have = (lib.output_of(["dpkg-deb", "-f", str(deb), "Version"]) or "").strip()
    case.check(have == version, f"the Debian package's version is '{have}', not {version}")
    case.command(["dpkg-deb", "-x", deb, case.dir / "deb"], log="dpkg.log")
    metainfo = " ".join(path.read_text(encoding="utf-8")
                        for path in (case.dir / "deb/usr/share/metainfo").glob("*.xml"))
    case.check(f'<release version="{version}"' in metainfo,
               f"the AppStream metadata has no release {version}")
    with zipfile.ZipFile(made / f"morvane-sticker-{version}-win64.zip") as archive:
        archive.extractall(case.dir / "zip")
    program = case.dir / f"zip/morvane-sticker-{version}-win64/morvane-sticker.exe"
    for path, what in ((program, "program"),
                       (made / f"morvane-sticker-{version}-win64-setup.exe", "installer")):
        have = lib.pe_string(path, "ProductVersion")
        case.check(have == version, f"the {what}'s ProductVersion is '{have}'")
    with tarfile.open(made / f"morvane-sticker-{version}.tar.gz") as tar:
        readme = tar.extractfile(f"morvane-sticker-{version}/README.md").read().decode("utf-8")
    case.check("A change of this clone's own." in readme.splitlines(),
               "the source archive does not hold the change")
