#!/usr/bin/python3
"""The settings file's Windows file calls under Wine, on a real file system: each case runs
files_probe.exe in a Wine prefix (no display: the probe opens no window). The probe checks a
file with the read-only attribute, a file another program holds open without sharing, a file
with two names, the leftovers of earlier saves, two copies saving side by side, and, made here on
the host, a symbolic link (which must stay one), a named pipe under the file's name and (as
root) a folder mounted read-only.

Usage: wine_files.py --list
       wine_files.py PATH/TO/files_probe.exe OUTPUT-DIR [CASE...]
In a CTest fixture's session with a prefix (REALWINDOW_SESSION) it runs the cases there;
otherwise it starts a session of its own for all of them. Prints the probe's "PASS case" and
"FAIL case: why" lines ("SKIP case: why" for a case this machine cannot have); exits non-zero
when one failed, 77 when the only case named was skipped. In OUTPUT-DIR: wine-files-logs/, the
probe's output per case; the folders made on the host.
"""

import os
import shutil
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "accessibility"))
import harness  # noqa: E402  (the session, shared with the accessibility runners)

PROBE_TIMEOUT = 120  # one case
SKIPPED = 77  # CTest's SKIP_RETURN_CODE for the case

# An earlier version's settings (the probe's `kOld`): 2010-01-01, topmost, German.
OLD_SETTINGS = b"\x00\x00\x00\x00\x60\x9e\xe3\x40\xff\xff\xff\xff\x01"

# The probe's cases, as it names them, and those that need a folder made here on the host.
CASES = ["read-only attribute", "held open without sharing", "hard link", "leftovers",
         "two copies side by side", "symbolic link", "pipe under the name", "read-only disk"]


def case_id(name):
    return name.replace(" ", "-")


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


class Skip(Exception):
    pass


def make_link(folder):
    """A symbolic link made here, as a dotfiles folder has it: the probe saves through it."""
    (folder / "dotfiles").mkdir(parents=True)
    (folder / "dotfiles" / "quelbin").write_bytes(OLD_SETTINGS)
    (folder / "Quelbin.dat").symlink_to("dotfiles/quelbin")


def link_kept(folder):
    """The link is still the link to dotfiles/quelbin; the reason it is not, or None."""
    link = folder / "Quelbin.dat"
    if not link.is_symlink() or os.readlink(link) != "dotfiles/quelbin":
        return "Quelbin.dat is no longer the link to dotfiles/quelbin"
    return None


def make_pipe(folder):
    """A named pipe under the file's name."""
    folder.mkdir(parents=True)
    os.mkfifo(folder / "Quelbin.dat")


def mount_read_only(folder, logs):
    """A disk mounted read-only (a bind mount of a folder, made read-only; root only), holding a
    settings file of every write permission."""
    if os.geteuid() != 0:
        raise Skip("mounting needs root")
    folder.mkdir(parents=True)
    (folder / "Quelbin.dat").write_bytes(OLD_SETTINGS)
    (folder / "Quelbin.dat").chmod(0o666)
    with open(logs / "mount.log", "w") as log:
        if subprocess.run(["mount", "--bind", str(folder), str(folder)], stderr=log).returncode:
            raise RuntimeError("the folder could not be mounted (see wine-files-logs/mount.log)")
        if subprocess.run(["mount", "-o", "remount,ro,bind", str(folder)],
                          stderr=log).returncode:
            unmount(folder)
            raise RuntimeError("the folder could not be made read-only "
                               "(see wine-files-logs/mount.log)")


def unmount(folder):
    subprocess.run(["umount", str(folder)], stderr=subprocess.DEVNULL)


def run_probe(probe, arguments, log):
    """Runs the probe without a display; returns its exit status (124: out of time) and its
    output's lines."""
    environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    with open(log, "w") as errors:
        try:
            found = subprocess.run(["wine", str(probe), *arguments], env=environment,
                                   stdout=subprocess.PIPE, stderr=errors, text=True,
                                   errors="replace", timeout=PROBE_TIMEOUT)
        except subprocess.TimeoutExpired:
            return 124, []
    return found.returncode, found.stdout.replace("\r", "").splitlines()


def run_case(name, probe, out):
    """Runs one case; returns its report lines and its verdict: True, False or None (skipped)."""
    logs = out / "wine-files-logs"
    log = logs / ("%s.log" % case_id(name))
    folder = out / ("wine-files-%s" % case_id(name))
    if folder.is_dir() and name == "read-only disk":
        unmount(folder)
    shutil.rmtree(folder, ignore_errors=True)
    arguments = [case_id(name)]
    try:
        if name == "symbolic link":
            make_link(folder)
        elif name == "pipe under the name":
            make_pipe(folder)
        elif name == "read-only disk":
            mount_read_only(folder, logs)
        if folder.is_dir():
            arguments.append(windows_path(folder))
    except Skip as reason:
        return ["SKIP %s: %s" % (name, reason)], None
    except (OSError, RuntimeError) as failure:
        return ["FAIL %s: %s" % (name, failure)], False
    try:
        status, lines = run_probe(probe, arguments, log)
    finally:
        if name == "read-only disk":
            unmount(folder)
    lines = [line for line in lines if line.startswith(("PASS ", "FAIL "))]
    if not lines:
        lines = ["FAIL %s: the probe reported nothing" % name]
    if status == 124:
        lines.append("FAIL %s: the probe took over %d s" % (name, PROBE_TIMEOUT))
    elif status != 0:
        lines.append("files_probe.exe exited with %d (see wine-files-logs/%s)" % (status, log.name))
    ok = status == 0
    if name == "symbolic link":
        reason = link_kept(folder)
        lines.append("FAIL symbolic link kept: " + reason if reason else "PASS symbolic link kept")
        ok = ok and reason is None
    return lines, ok


def main(argv):
    if argv == ["--list"]:
        print("\n".join(case_id(name) for name in CASES))
        return 0
    ids = {case_id(name): name for name in CASES}
    if len(argv) < 2 or any(a not in ids for a in argv[2:]):
        print("usage: wine_files.py --list | wine_files.py PATH/TO/files_probe.exe OUTPUT-DIR "
              "[CASE...] (cases: %s)" % " ".join(ids), file=sys.stderr)
        return 2
    probe, out = Path(argv[0]).resolve(), Path(argv[1]).resolve()
    names = [ids[a] for a in argv[2:]] or CASES
    (out / "wine-files-logs").mkdir(parents=True, exist_ok=True)
    if not probe.is_file():
        print("FAIL setup: no probe at %s" % probe)
        return 1
    for tool in ("wine", "wineboot", "wineserver"):
        if shutil.which(tool) is None:
            print("FAIL setup: %s is not installed" % tool)
            return 1
    verdicts = []
    try:
        with harness.Session("openbox", wine=True):
            for name in names:
                try:
                    lines, verdict = run_case(name, probe, out)
                except Exception as failure:  # a fault of the runner's own fails its case
                    lines, verdict = ["FAIL %s: %s: %s" % (name, type(failure).__name__,
                                                           failure)], False
                print("\n".join(lines), flush=True)
                verdicts.append(verdict)
    except RuntimeError as failure:
        print("FAIL setup: %s" % failure)
        return 1
    if False in verdicts:
        return 1
    return SKIPPED if verdicts == [None] else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
