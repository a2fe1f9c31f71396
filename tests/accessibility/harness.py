"""What the accessibility runners share: the session they run in (a CTest fixture's, or one of
their own for a run by hand), the program's process and windows, the screen kept at a failure,
the stand-in opener and the about box's texts as the program's build set them."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

TESTS = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(TESTS))
from rig.waits import wait_until  # noqa: E402

FIXTURE = TESTS / "lib" / "fixture.sh"
PYTHON = "/usr/bin/python3"  # Debian's, which has pyatspi and Xlib


def read_session(folder):
    """The variables of the session that tests/lib/fixture.sh started in FOLDER, or None when
    none runs there."""
    path = Path(folder, "session.env")
    if not path.is_file():
        return None
    found = {}
    for line in path.read_text().splitlines():
        name, _, value = line.partition("=")
        found[name] = value
    return found


class Session:
    """The session a case runs in: the one in REALWINDOW_SESSION (a CTest fixture's, left
    running), or else one of its own, started with the fixture's command and ended on leaving.
    On entering, DISPLAY, DBUS_SESSION_BUS_ADDRESS and the WINE* variables name it."""

    def __init__(self, wm="openbox", wine=False, bus=False):
        self.wm = wm
        self.options = (["wine"] if wine else []) + (["bus"] if bus else [])
        self.own = None
        self.variables = None

    def __enter__(self):
        folder = os.environ.get("REALWINDOW_SESSION")
        if not folder:
            self.own = tempfile.mkdtemp(prefix="morvane-a11y-session.")
            folder = self.own
            started = subprocess.run([str(FIXTURE), "start", folder, self.wm, *self.options],
                                     stdout=sys.stderr)
            if started.returncode != 0:
                self.__exit__(None, None, None)
                raise RuntimeError("the session did not start (see %s/logs)" % folder)
        self.variables = read_session(folder)
        if self.variables is None:
            raise RuntimeError("no session runs in %s" % folder)
        os.environ["DISPLAY"] = self.variables["SESSION_DISPLAY"]
        self.wm = self.variables.get("SESSION_WM", self.wm)
        if self.variables.get("SESSION_BUS_ADDRESS"):
            os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.variables["SESSION_BUS_ADDRESS"]
        if self.variables.get("SESSION_WINEPREFIX"):
            os.environ.update(WINEPREFIX=self.variables["SESSION_WINEPREFIX"], WINEARCH="win64",
                              WINEDEBUG="-all",
                              WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
        return self

    def __exit__(self, kind, value, trace):
        if self.own is not None:
            subprocess.run([str(FIXTURE), "stop", self.own], stdout=sys.stderr)
            shutil.rmtree(self.own, ignore_errors=True)
            self.own = None
        return False


# ---------------------------------------------------------------------------------------------
# Processes


def running(pid):
    """The process runs (a zombie has ended)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(") ", 1)[1][0] != "Z"
    except (OSError, IndexError):
        return False


def stop(process, seconds=5):
    """Ends a program started with subprocess at once and waits for it (bounded)."""
    if process is None:
        return True
    if process.poll() is None:
        process.send_signal(signal.SIGKILL)
    try:
        process.wait(seconds)
        return True
    except subprocess.TimeoutExpired:
        return False


def threads(pid):
    return len(os.listdir("/proc/%d/task" % pid))


def mapped_libraries(pid, pattern):
    """The files mapped into the process whose names match the compiled PATTERN."""
    found = set()
    with open("/proc/%d/maps" % pid) as f:
        for line in f:
            name = line.split()[-1] if len(line.split()) >= 6 else ""
            if pattern.search(name):
                found.add(name)
    return sorted(found)


# ---------------------------------------------------------------------------------------------
# The screen


def windows_of(pid):
    """The mapped windows that the process PID names as its own (_NET_WM_PID), each as
    (id, x, y, width, height) on the screen."""
    from Xlib import X, display as xdisplay, error

    dpy = xdisplay.Display()
    try:
        atom = dpy.intern_atom("_NET_WM_PID")
        root = dpy.screen().root
        found = []
        pending = [root]
        while pending:
            window = pending.pop()
            try:
                children = window.query_tree().children
            except error.XError:
                continue
            pending.extend(children)
            try:
                prop = window.get_full_property(atom, X.AnyPropertyType)
                if prop is None or len(prop.value) == 0 or int(prop.value[0]) != pid:
                    continue
                if window.get_attributes().map_state != X.IsViewable:
                    continue
                geometry = window.get_geometry()
                place = window.translate_coords(root, 0, 0)
            except error.XError:
                continue  # gone meanwhile
            found.append((window.id, -place.x, -place.y, geometry.width, geometry.height))
        return found
    finally:
        dpy.close()


def root_property(name):
    """The root window's property NAME as xprop prints it, or None when it has none."""
    shown = subprocess.run(["xprop", "-root", name], capture_output=True, text=True)
    return shown.stdout if shown.returncode == 0 and "=" in shown.stdout else None


def remove_root_property(name):
    subprocess.run(["xprop", "-root", "-remove", name], stderr=subprocess.DEVNULL)


def screenshot(path):
    """Keeps the whole screen in PATH (PNG)."""
    path = Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    subprocess.run(["import", "-display", os.environ["DISPLAY"], "-window", "root",
                    "png:%s" % path], stderr=subprocess.DEVNULL)


def move_pointer(x, y):
    subprocess.run(["xdotool", "mousemove", str(x), str(y)], check=False)


# ---------------------------------------------------------------------------------------------
# The program's build


def setup_failed(reason):
    """A runner that cannot start its cases fails as one case, in the runners' own words."""
    print("FAIL setup: " + reason)
    print("0 passed, 1 failed")
    return 1


def run_cases(names, session, run_case, prefix):
    """Runs each named case in SESSION, RUN_CASE(name, work) giving its lines and whether it
    passed, in a work folder made afresh and removed at the end; a fault of the runner's own
    fails its case. Prints each case's lines and the tally, and returns the exit status."""
    started = time.monotonic()
    passed = failed = 0
    work = Path(tempfile.mkdtemp(prefix=prefix))
    try:
        with session:
            for name in names:
                try:
                    lines, ok = run_case(name, work)
                except Exception as failure:
                    lines = ["FAIL %s: %s: %s" % (name, type(failure).__name__, failure)]
                    ok = False
                print("\n".join(lines), flush=True)
                passed, failed = passed + ok, failed + (not ok)
    except RuntimeError as failure:
        return setup_failed(str(failure))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("Accessibility tests took %.0f s" % (time.monotonic() - started))
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1
