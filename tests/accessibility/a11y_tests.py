#!/usr/bin/python3
"""Accessibility tests of the Windows program: each case runs morvane-sticker.exe under Wine in
a session with a window manager and a Wine prefix, and beside it the accessibility probe
(a11y_probe.exe), which reads the program as a screen reader does and presses its buttons through
their default actions. Each case starts the program afresh in its own working directory with a
settings file the probe wrote.

Usage: a11y_tests.py --list
       a11y_tests.py PATH/TO/morvane-sticker.exe PATH/TO/a11y_probe.exe OUTPUT-DIR [CASE...]
In a CTest fixture's session (REALWINDOW_SESSION, with a prefix) it runs the cases there;
otherwise it starts a session of its own, with openbox and a fresh prefix, for all of them.
Prints the probe's "PASS case: group" and "FAIL case: group: reason" lines and "N passed,
N failed" (cases); exits non-zero when anything failed. In OUTPUT-DIR: a11y-failures/CASE.png,
the screen when a case failed; a11y-logs/, the probe's and the program's output per case.
"""

import shutil
import subprocess
import sys
from pathlib import Path

import harness

PROBE_TIMEOUT = 120  # one case, Wine's start included

# The cases: name, language (0 English, 1 German), the target date in days from today.
CASES = {
    "english": (0, 10),
    "german": (1, 10),
    "target_passed": (0, -3),
}


def run_case(name, exe, probe, out, work):
    """Runs one case; returns its report lines and whether it passed."""
    folder = work / name
    folder.mkdir(parents=True)
    log = out / "a11y-logs" / ("%s.probe.log" % name)
    language, days = CASES[name]
    with open(log, "w") as f:
        wrote = subprocess.run(["wine", str(probe), "settings", str(language), str(days)],
                               cwd=folder, stdout=f, stderr=subprocess.STDOUT).returncode == 0
    if not wrote:
        return ["FAIL %s: the probe could not write the settings file" % name], False
    program = subprocess.Popen(["wine", str(exe)], cwd=folder,
                               stdout=open(out / "a11y-logs" / ("%s.program.log" % name), "w"),
                               stderr=subprocess.STDOUT)
    try:
        with open(log, "a") as f:
            try:
                status = subprocess.run(["wine", str(probe), "check"], cwd=folder, stdout=f,
                                        stderr=subprocess.STDOUT,
                                        timeout=PROBE_TIMEOUT).returncode
            except subprocess.TimeoutExpired:
                status = 124
        lines = ["%s %s: %s" % (line[:4], name, line[5:]) for line in
                 log.read_text(errors="replace").replace("\r", "").splitlines()
                 if line.startswith(("PASS ", "FAIL "))]
        if status == 124:
            lines.append("FAIL %s: the probe took over %d s" % (name, PROBE_TIMEOUT))
        if status != 0:
            harness.screenshot(out / "a11y-failures" / ("%s.png" % name))
        return lines, status == 0
    finally:
        if not harness.stop(program):
            # A program Wine does not let go of: the prefix's server ends all of its programs.
            subprocess.run(["wineserver", "-k"], stderr=subprocess.DEVNULL)
            harness.stop(program)


def main(argv):
    if argv == ["--list"]:
        print("\n".join(CASES))
        return 0
    if len(argv) < 3 or any(name not in CASES for name in argv[3:]):
        print("usage: a11y_tests.py --list | a11y_tests.py PATH/TO/morvane-sticker.exe "
              "PATH/TO/a11y_probe.exe OUTPUT-DIR [CASE...] (cases: %s)" % " ".join(CASES),
              file=sys.stderr)
        return 2
    exe, probe, out = (Path(a).resolve() for a in argv[:3])
    names = argv[3:] or list(CASES)
    for name in names:
        (out / "a11y-failures" / ("%s.png" % name)).unlink(missing_ok=True)
    (out / "a11y-logs").mkdir(parents=True, exist_ok=True)

    for path, what in ((exe, "program"), (probe, "probe")):
        if not path.is_file():
            return harness.setup_failed("no %s at %s" % (what, path))
    for tool in ("Xvfb", "openbox", "import", "wine", "wineboot", "wineserver"):
        if shutil.which(tool) is None:
            return harness.setup_failed("%s is not installed" % tool)

    return harness.run_cases(names, harness.Session("openbox", wine=True),
                             lambda name, work: run_case(name, exe, probe, out, work),
                             "morvane-a11y.")


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
