#!/usr/bin/python3
"""Real-window tests of the program: runs it in a session of its own (an Xvfb with openbox as the
window manager, tests/rig/session.py) or in a CTest fixture's, drives it with real mouse and key
events through the X server and checks what a person sees: windows, titles, places, sizes,
pixels, window-manager states and the settings file. Two targets share the driver and the
scenarios (tests/desktop/*.py, listed by catalogue.py): the Linux program, run natively, and the
Windows program, run under Wine.

Usage: tests/desktop/run_desktop_tests.py linux PATH/TO/morvane-sticker OUTPUT-DIR
       tests/desktop/run_desktop_tests.py wine PATH/TO/morvane-sticker.exe OUTPUT-DIR
       tests/desktop/run_desktop_tests.py --list linux|wine
A scenario also fails on any report of the program's sanitizer build; with
DESKTOP_TESTS_VALGRIND=1 the Linux program runs under valgrind (suppressions in valgrind.supp),
with DESKTOP_TESTS_WINE_HEAP=1 the Windows program under Wine's heap checking. DESKTOP_WM names
another window manager than openbox (the window manager's part runs under it), and
DESKTOP_TESTS_ONLY="name ..." runs only the named scenarios. REALWINDOW_SESSION names the folder
of a session that a CTest fixture started (OUTPUT-DIR as well), which the run joins and leaves
running, adding to its screenshots, failures and logs.
Prints "PASS name" or "FAIL name: reason" per scenario and "N passed, N failed" at the end;
exits non-zero when anything failed. Screenshots go to OUTPUT-DIR/screenshots/, the screen at a
failure to OUTPUT-DIR/failures/<scenario>.png, logs to OUTPUT-DIR/logs/."""

import os
import pathlib
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PYTHON = "/usr/bin/python3"  # Debian's, which has Xlib
HERE = pathlib.Path(__file__).resolve().parent
TESTS = HERE.parent
sys.path.insert(0, str(TESTS))
from desktop import catalogue  # noqa: E402  (the tests' own packages)
from rig import desktop, session  # noqa: E402
from rig.program import make_standin_opener  # noqa: E402
from rig.scenario import PARKED, check_wine_heap, now_ms  # noqa: E402
from rig.waits import wait_until  # noqa: E402

class SetupFailed(Exception):
    """The run cannot even start: reported as one failed test."""


def chosen_scenarios(kind, lists):
    """The scenarios of a run on KIND (linux or wine): under valgrind those both programs share,
    the main paths; under another window manager than openbox, the window manager's part."""
    if os.environ.get("DESKTOP_WM", "openbox") != "openbox":
        return lists["WM_SCENARIOS"]
    if os.environ.get("DESKTOP_TESTS_VALGRIND"):
        return lists["SCENARIOS"]
    own = "WINE_SCENARIOS" if kind == "wine" else "LINUX_SCENARIOS"
    return lists["SCENARIOS"] + lists[own] + lists["FONT_SCENARIOS"]


def scenario_lists():
    """The catalogue's lists, and the module of each scenario."""
    lists = {name: [] for name in catalogue.LISTS}
    module_of = {}
    for which, name, module in catalogue.entries():
        lists[which].append(name)
        module_of[name] = module
    return lists, module_of


def started_since(pid, when):
    """The process PID runs and started at WHEN (seconds since the epoch) or later: not another
    process that took the number of one that ended long ago."""
    if not session.running(pid):
        return False
    try:
        ticks = int(pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(") ", 1)[1].split()[19])
        boot = next(int(line.split()[1]) for line in
                    pathlib.Path("/proc/stat").read_text().splitlines()
                    if line.startswith("btime "))
    except (OSError, IndexError, ValueError, StopIteration):
        return False
    return boot + ticks / os.sysconf("SC_CLK_TCK") >= when


class Runner:
    def __init__(self, kind, exe, out):
        self.kind = kind
        self.exe = exe
        self.out = out
        self.wm = os.environ.get("DESKTOP_WM", "openbox")
        self.run_dir = pathlib.Path(tempfile.mkdtemp(prefix=f"morvane-{kind}."))
        self.own_session = None
        self.runs_file = None
        self.passed = self.failed = 0

    # --- the session --------------------------------------------------------------------------

    def join_session(self):
        folder = os.environ.get("REALWINDOW_SESSION")
        if not folder:
            # A session of the run's own, in OUTPUT-DIR/session (its logs in session/logs/).
            folder = str(self.out / "session")
            self.own_session = folder
            session.start(folder, self.wm, wine=self.kind == "wine")
        variables = session.read_env(folder)
        env = session.environment(folder)
        if env is None:
            raise SetupFailed(f"no session running in {folder}")
        if variables["SESSION_WM"] != self.wm:
            raise SetupFailed(f"the session runs {variables['SESSION_WM']}, not {self.wm}")
        if self.kind == "wine" and "WINEPREFIX" not in env:
            raise SetupFailed("the session has no Wine prefix")
        if session.open_display(env["DISPLAY"], 5) is None:
            raise SetupFailed(f"the session's display {env['DISPLAY']} does not answer")
        os.environ.update(env)
        # A scenario that starts a window manager in place of the first one does so in the
        # session's folder (tests/rig/scenario.py, restart_wm), whose end ends it too.
        os.environ["SESSION_DIR"] = str(pathlib.Path(folder).resolve())
        self.end_earlier_runs(pathlib.Path(folder))

    def end_earlier_runs(self, folder):
        """Ends what an earlier run in the session left behind when it was itself ended before
        its clean-up (killed at its time limit, say): its scenarios' programs and the other
        programs they started, so that this run starts on an empty screen. Each run notes its
        folder in the session's runs file, and takes it off when it ends."""
        runs = folder / "runs"
        earlier = runs.read_text().split() if runs.is_file() else []
        for run in map(pathlib.Path, earlier):
            for pid_file in run.glob("*/pid"):
                self.end_program(pid_file)
            for helpers in run.glob("*/helper-pid"):
                for pid in helpers.read_text().split():
                    if pid.isdigit() and started_since(int(pid), run.stat().st_mtime - 1):
                        os.kill(int(pid), signal.SIGKILL)
            shutil.rmtree(run, ignore_errors=True)
        runs.write_text(f"{self.run_dir}\n")
        self.runs_file = runs

    def prepare_linux(self):
        os.environ["STANDIN_BIN"] = str(make_standin_opener(self.run_dir / "bin"))

    def check_wine_heap(self):
        """Once per session (the runs that join it find the check made): Wine's heap checking
        must be seen to work, a program that frees a block twice reported."""
        checked = self.out / "logs" / "heap-fault.checked"
        if checked.is_file():
            return
        first = check_wine_heap(self.out, self.run_dir)
        if not first:
            raise SetupFailed("Wine's heap checking reported nothing for a block freed twice "
                              "(logs/heap-fault.log)")
        print(f"Wine's heap checking on: {first}", flush=True)
        checked.touch()

    def start(self):
        tools = ["Xvfb", session.window_manager(self.wm).program, "xdotool", "xwininfo",
                 "xprop", "xdpyinfo", "xkill", "import", "convert", "compare", "xlogo",
                 "tesseract", "localedef"]
        if self.kind == "wine":
            tools += ["wine", "wineboot", "wineserver", "xrandr", "x86_64-w64-mingw32-gcc"]
        if os.environ.get("DESKTOP_TESTS_VALGRIND"):
            tools.append("valgrind")
        missing = [tool for tool in tools if shutil.which(tool) is None]
        if missing:
            raise SetupFailed(f"{' '.join(missing)} not installed")
        if not os.path.isfile(self.exe):
            raise SetupFailed(f"no program at {self.exe}")
        if not os.environ.get("REALWINDOW_SESSION"):
            for folder in ("failures", "screenshots", "logs"):
                shutil.rmtree(self.out / folder, ignore_errors=True)
        (self.out / "logs").mkdir(parents=True, exist_ok=True)
        exe_class = os.path.basename(self.exe).lower().replace(".", "\\.")
        os.environ.update(KIND=self.kind, OUT=str(self.out), EXE=self.exe, EXE_CLASS=exe_class)
        self.join_session()
        if self.kind == "wine":
            if os.environ.get("DESKTOP_TESTS_WINE_HEAP"):
                self.check_wine_heap()
        else:
            self.prepare_linux()
            print(f"Linux target on display {os.environ['DISPLAY']} with {self.wm}", flush=True)

    def end(self):
        for pid_file in self.run_dir.glob("*/pid"):
            self.end_program(pid_file)
        if self.runs_file is not None and self.runs_file.is_file():
            self.runs_file.write_text("")
        if self.own_session:
            session.stop(self.own_session, quiet=True)
        shutil.rmtree(self.run_dir, ignore_errors=True)

    # --- a scenario ---------------------------------------------------------------------------

    def end_program(self, pid_file):
        """Ends the scenario's program at once when it still runs (and is still the program: a
        number that ended long ago may have gone to another process since)."""
        try:
            pid = int(pid_file.read_text().split()[0])
        except (OSError, ValueError, IndexError):
            return
        if session.runs_as(pid, os.path.basename(self.exe)):
            os.kill(pid, signal.SIGKILL)
            wait_until(5, lambda: not session.running(pid))

    def settle(self, folder):
        """The state every scenario starts from, whatever the one before left: the first
        workspace, no popup of the window manager's over the screen, the focus on no window and
        the pointer parked; what it did goes to the scenario's steps log."""
        dpy = session.open_display(os.environ["DISPLAY"], 5)
        notes = ["the display does not answer"] if dpy is None else desktop.settle(dpy, PARKED)
        if dpy is not None:
            dpy.close()
        with open(folder / "steps.log", "a", encoding="utf-8") as log:
            for note in notes:
                log.write(f"{now_ms()} {note}\n")

    def run_scenario(self, name, module):
        """Plays the scenario through the rig (tests/rig/scenario.py: its record, its end and
        the memory faults of its program) and reports it."""
        folder = self.run_dir / name
        folder.mkdir()
        began = now_ms()
        self.settle(folder)
        played = subprocess.run([PYTHON, "-m", "rig.scenario", module, name, str(folder)],
                                env=dict(os.environ, PYTHONPATH=str(TESTS)), check=False)
        took = (now_ms() - began) / 1000
        with open(self.out / "logs" / "timings.txt", "a", encoding="utf-8") as timings:
            timings.write(f"{name} {took:.1f} s\n")
        if played.returncode == 0:
            print(f"PASS {name}", flush=True)
            self.passed += 1
            return
        reason = folder / "reason"
        said = (reason.read_text().strip() if reason.is_file() else
                f"ended with status {played.returncode}")
        print(f"FAIL {name}: {said}", flush=True)
        self.failed += 1


def main(argv):
    lists, module_of = scenario_lists()
    if len(argv) == 2 and argv[0] == "--list" and argv[1] in ("linux", "wine"):
        print("\n".join(chosen_scenarios(argv[1], lists)))
        return 0
    if len(argv) != 3 or argv[0] not in ("linux", "wine"):
        print(f"usage: {sys.argv[0]} linux|wine PATH/TO/PROGRAM OUTPUT-DIR | --list linux|wine",
              file=sys.stderr)
        return 2
    kind, exe, out = argv[0], os.path.realpath(argv[1]), pathlib.Path(argv[2]).resolve()
    out.mkdir(parents=True, exist_ok=True)
    runner = Runner(kind, exe, out)
    started = time.monotonic()
    # CTest ends a test that runs over its time with TERM: what the run started ends with it.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    try:
        runner.start()
        chosen = os.environ.get("DESKTOP_TESTS_ONLY", "").split() or \
            chosen_scenarios(kind, lists)
        for name in chosen:
            if name not in module_of:
                print(f"FAIL {name}: no such scenario", flush=True)
                runner.failed += 1
                continue
            runner.run_scenario(name, module_of[name])
    except (SetupFailed, session.SessionError) as problem:
        print(f"FAIL setup: {problem}")
        print("0 passed, 1 failed")
        return 1
    finally:
        runner.end()
    print(f"{kind} stage took {time.monotonic() - started:.0f} s")
    print(f"{runner.passed} passed, {runner.failed} failed")
    return 0 if runner.failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
