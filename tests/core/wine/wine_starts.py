#!/usr/bin/python3
"""Starts of the Windows program under Wine that would go wrong unseen: without an X server
(DISPLAY unset, or naming no server) the program ends at once with status 1 and says why on its
error output; started in a folder Wine cannot enter (a line break in its name), which Wine
replaces by C:\\windows, it says so in a message box, ends with status 1 after it, and writes no
settings file there or anywhere; started in a folder whose run is ending (it holds the folder's
key, its window gone), it waits for the key to go and runs a sticker of its own instead of ending
unseen.

Usage: wine_starts.py --list
       wine_starts.py PATH/TO/morvane-sticker.exe OUTPUT-DIR [CASE...]
In a CTest fixture's session with a prefix (REALWINDOW_SESSION) it runs the cases there;
otherwise it starts a session of its own. Prints "PASS case" or "FAIL case: why" for each; exits
non-zero when one failed. In OUTPUT-DIR: wine-starts/, the program's output and the screen at a
failure.
"""

import os
import shutil
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "accessibility"))
import harness  # noqa: E402  (the session, shared with the accessibility runners)
from rig.waits import wait_until  # noqa: E402

CASES = ["no-display", "no-x-server", "windows-folder", "run-ending"]
END_SECONDS = 30  # for the program to end once it has nothing to show, or after its message
MESSAGE_SECONDS = 30  # for the message box to show
CLAIM_MS = 1500  # how long the ending run holds its folder's key, within a start's 2 s of looking
SAID = ("morvane-sticker: no window can be shown here: there is no desktop (under Wine, DISPLAY "
        "names no X server); start it from a desktop session")


def free_display():
    """A display number no X server of this machine has."""
    for number in range(400, 500):
        if not Path("/tmp/.X11-unix/X%d" % number).exists() and \
                not Path("/tmp/.X%d-lock" % number).exists():
            return ":%d" % number
    raise RuntimeError("no free display number")


def settings_files(*folders):
    return [str(folder / name) for folder in folders if folder.is_dir()
            for name in os.listdir(folder) if name.lower() == "quelbin.dat"]


def windows_folder():
    return Path(os.environ["WINEPREFIX"]) / "drive_c" / "windows"


def without_display(program, out, display):
    """The program started where no window can be shown: it ends with status 1 within
    END_SECONDS, says why on its error output and writes nothing."""
    work = out / ("work-" + ("none" if display is None else "no-server"))
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    if display is not None:
        environment["DISPLAY"] = display
    try:
        return run_without_display(program, work, out, environment)
    finally:
        # Wine's desktop process, started without a display for this program, would outlive it
        # for a moment and take the next program in: the prefix's server starts afresh.
        subprocess.run(["wineserver", "-k"], stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-p"], stderr=subprocess.DEVNULL)


def run_without_display(program, work, out, environment):
    # Its output to a file, not a pipe: a process Wine starts for the desktop may keep a pipe open.
    log = out / ("%s.log" % work.name)
    with open(log, "w") as output:
        process = subprocess.Popen(["wine", str(program)], cwd=work, env=environment,
                                   stdout=output, stderr=output)
        try:
            status = process.wait(END_SECONDS)
        except subprocess.TimeoutExpired:
            harness.stop(process)
            return "the program still ran after %d s" % END_SECONDS
    said = log.read_text(errors="replace").replace("\r", "")
    if status != 1:
        return "the program ended with status %d, not 1" % status
    if SAID not in said:
        return "its error output does not say why: %r" % said[-300:]
    if settings_files(work):
        return "it wrote %s" % settings_files(work)
    return None


def message_box(pid):
    """The program's top-level window named "Morvane Sticker" (the message box; the sticker
    bears the name too, which the exit after Return tells apart)."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Morvane Sticker$"],
                           capture_output=True, text=True)
    ids = found.stdout.split()
    return ids[0] if ids else None


def in_windows_folder(program, out):
    """The program started in a folder with a line break in its name."""
    work = out / "line\nbreak"
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    for leftover in settings_files(windows_folder()):
        os.remove(leftover)
    log = open(out / "windows-folder.log", "w")
    process = subprocess.Popen(["wine", str(program)], cwd=work, stdout=log, stderr=log)
    try:
        window = wait_until(MESSAGE_SECONDS, message_box, process.pid)
        if window is None:
            harness.screenshot(out / "windows-folder-failure.png")
            return "no window showed within %d s" % MESSAGE_SECONDS
        harness.screenshot(out / "windows-folder-message.png")
        subprocess.run(["xdotool", "windowfocus", "--sync", window], stderr=subprocess.DEVNULL)
        subprocess.run(["xdotool", "key", "--window", window, "Return"], stderr=subprocess.DEVNULL)
        try:
            status = process.wait(END_SECONDS)
        except subprocess.TimeoutExpired:
            harness.screenshot(out / "windows-folder-failure.png")
            return "the program still ran %d s after Return on its window" % END_SECONDS
        if status != 1:
            return "the program ended with status %d, not 1" % status
        written = settings_files(windows_folder(), work)
        if written:
            return "it wrote %s" % written
        return None
    finally:
        harness.stop(process)
        log.close()


def sticker():
    """The program's sticker: a visible window of its class (Wine names it after the executable)
    at the top edge of the screen."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class",
                            r"^morvane-sticker\.exe$"], capture_output=True, text=True,
                           timeout=10)
    for window in found.stdout.split():
        place = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                               capture_output=True, text=True, timeout=10).stdout
        if "\nY=0\n" in "\n" + place:
            return window
    return None


def while_run_ends(program, out):
    """The program started while the run of its folder ends: the probe (tests/core/wine, built
    beside the program) holds the folder's key as that run does for a moment, with no window
    left to hand over to. Once the key has gone the program runs: its sticker shows."""
    probe = program.parent / "tests" / "core" / "wine" / "files_probe.exe"
    if not probe.is_file():
        return "no probe at %s" % probe
    work = out / "work-run-ending"
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    log = open(out / "run-ending.log", "w")
    ending = subprocess.Popen(["wine", str(probe), "claim", str(CLAIM_MS)], cwd=work, stdout=log,
                              stderr=log)
    process = None
    try:
        if wait_until(MESSAGE_SECONDS, (work / "claimed").exists) is None:
            return "the probe did not take the folder's key within %d s" % MESSAGE_SECONDS
        process = subprocess.Popen(["wine", str(program)], cwd=work, stdout=log, stderr=log)
        wait_until(MESSAGE_SECONDS, lambda: sticker() or process.poll() is not None)
        if sticker() is None:
            harness.screenshot(out / "run-ending-failure.png")
            if process.poll() is not None:
                return "the program ended with status %d, showing nothing" % process.returncode
            return "no sticker showed within %d s" % MESSAGE_SECONDS
        return None
    finally:
        harness.stop(process)
        harness.stop(ending)
        log.close()


def main(argv):
    if argv == ["--list"]:
        print("\n".join(CASES))
        return 0
    if len(argv) < 2 or any(a not in CASES for a in argv[2:]):
        print("usage: wine_starts.py --list | wine_starts.py PATH/TO/morvane-sticker.exe "
              "OUTPUT-DIR [CASE...] (cases: %s)" % " ".join(CASES), file=sys.stderr)
        return 2
    program, out = Path(argv[0]).resolve(), Path(argv[1]).resolve() / "wine-starts"
    out.mkdir(parents=True, exist_ok=True)
    if not program.is_file():
        print("FAIL setup: no program at %s" % program)
        return 1
    failed = False
    try:
        with harness.Session("openbox", wine=True):
            for name in argv[2:] or CASES:
                try:
                    if name == "no-display":
                        failure = without_display(program, out, None)
                    elif name == "no-x-server":
                        failure = without_display(program, out, free_display())
                    elif name == "run-ending":
                        failure = while_run_ends(program, out)
                    else:
                        failure = in_windows_folder(program, out)
                except Exception as fault:  # a fault of the runner's own fails its case
                    failure = "%s: %s" % (type(fault).__name__, fault)
                print("FAIL %s: %s" % (name, failure) if failure else "PASS %s" % name,
                      flush=True)
                failed = failed or failure is not None
    except RuntimeError as failure:
        print("FAIL setup: %s" % failure)
        return 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
