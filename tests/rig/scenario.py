"""A scenario of the real-window tests written in Python: the program started in the scenario's
working folder, its windows found, driven with real input events and checked. Its record: its
steps with times in steps.log, the program's output in program.log, its process in pid, the
other programs it started in helper-pid, and when it fails, the reason in reason and the screen
in OUT/failures/NAME.png. Run by tests/desktop/run_desktop_tests.py for each scenario that a
module of them names (python3 -m rig.scenario MODULE NAME DIR), which also ends what the
scenario left and fails it on a memory fault that the sanitizers, valgrind or Wine's heap
checking found."""

import importlib
import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import time
import traceback

from . import description, session, settings, x
from .program import about_box_texts
from .waits import wait_until as poll

START_TIMEOUT = 30  # the program's first window (Wine may still be bringing its services up)
STEP_TIMEOUT = 10  # a window appearing or going away after an input event
PARKED = (1000, 740)  # the pointer on the empty desktop, away from every window of the program
SCREEN = (1024, 768)  # the session's screen, at 96 DPI
# Wine's heap checking: parameter validation and tail and free checking of every heap block, with
# its errors and warnings, and nothing else, in the program's log.
WINE_HEAP_DEBUG = "-all,err+heap,warn+heap"

HERE = pathlib.Path(__file__).resolve().parent
TESTS = HERE.parent


class Failed(Exception):
    """The scenario's check that did not hold, with its reason."""


def now_ms():
    return time.time_ns() // 1_000_000


class Scenario:
    """One run of a scenario: NAME in the folder DIR, with the runner's settings from the
    environment (KIND, OUT, EXE, EXE_CLASS, STANDIN_BIN, DESKTOP_TESTS_VALGRIND, DESKTOP_WM,
    PROGRAM_WINEDEBUG and the WINE* variables of the session's prefix)."""

    def __init__(self, name, folder):
        self.name = name
        self.dir = pathlib.Path(folder)
        self.work = self.dir / "work"
        self.work.mkdir(parents=True, exist_ok=True)
        self.out = pathlib.Path(os.environ["OUT"])
        self.kind = os.environ.get("KIND", "linux")
        self.exe = os.environ["EXE"]
        self.exe_class = os.environ["EXE_CLASS"]
        self.design = description.load()
        self.values = dict(description.shell_values(self.design))
        self.wm = os.environ.get("DESKTOP_WM") or "openbox"
        self.screen = SCREEN
        self.process = None
        self.sticker = None
        self.sticker_x = 0
        # The top edge the sticker stands on: the screen's, or below a bar of the desktop's.
        self.sticker_y = 0
        self.env = dict(os.environ)
        if self.env.get("DESKTOP_TESTS_WINE_HEAP") and not self.env.get("PROGRAM_WINEDEBUG"):
            self.env["PROGRAM_WINEDEBUG"] = WINE_HEAP_DEBUG
        if self.kind == "linux":
            for key, value in about_box_texts(self.exe).items():
                self.env.setdefault(key, value)
                os.environ.setdefault(key, value)

    # --- the record ---------------------------------------------------------------------------

    def step(self, text):
        with open(self.dir / "steps.log", "a", encoding="utf-8") as log:
            log.write(f"{now_ms()} {text}\n")

    def fail(self, reason):
        raise Failed(reason)

    def wait(self, seconds, condition, *args):
        """Polls condition(*args) for SECONDS; returns what it returned, None when it gave up."""
        start = now_ms()
        label = getattr(condition, "__name__", "condition")
        shown = " ".join([label] + [str(arg) for arg in args])
        found = poll(seconds, condition, *args)
        taken = now_ms() - start
        self.step(f"waited {taken} ms for: {shown}" if found else
                  f"gave up after {taken} ms on: {shown}")
        return found

    # --- the program --------------------------------------------------------------------------

    def start_program(self, launcher=(), path=None, extra_env=None):
        """Runs the program from the working folder in the background. The Linux program finds
        the stand-in opener first on its PATH (or only PATH when given), writes the sanitizers'
        reports in files of the scenario's own and runs under valgrind when the runner says; the
        Windows program runs under Wine, with Wine's heap checking when the runner says (its
        errors in the program's log)."""
        x.mousemove(*PARKED)
        self.step(f"start the program in {self.work}")
        env = dict(self.env)
        env.update(extra_env or {})
        command = list(launcher)
        if self.kind == "wine":
            env["WINEDEBUG"] = env.get("PROGRAM_WINEDEBUG") or env.get("WINEDEBUG", "-all")
            command += ["wine", self.exe]
        else:
            env["PATH"] = path or f"{env.get('STANDIN_BIN', '')}:{env.get('PATH', '')}"
            env["OPENED_DIR"] = str(self.dir / "opened")
            env["ASAN_OPTIONS"] = f"log_path={self.dir}/sanitizer:halt_on_error=1:detect_leaks=0"
            env["UBSAN_OPTIONS"] = (f"log_path={self.dir}/sanitizer:halt_on_error=1:"
                                    "print_stacktrace=1")
            if env.get("DESKTOP_TESTS_VALGRIND"):
                command += ["valgrind", "--error-exitcode=99",
                            f"--log-file={self.dir}/valgrind.%p",
                            f"--suppressions={TESTS}/desktop/valgrind.supp"]
            command.append(self.exe)
        with open(self.dir / "program.log", "ab") as log:
            # In the runner's process group: what ends the runner's group ends it too.
            self.process = subprocess.Popen(command, cwd=self.work, env=env,
                                            stdin=subprocess.DEVNULL, stdout=log,
                                            stderr=subprocess.STDOUT)
        (self.dir / "pid").write_text(f"{self.process.pid}\n")

    def running(self):
        return self.process is not None and self.process.poll() is None

    def ended(self):
        return not self.running()

    # --- windows ------------------------------------------------------------------------------

    def windows(self):
        """The program's mapped top-level windows (Wine names their class after the executable,
        the Linux program their instance)."""
        which = "--class" if self.kind == "wine" else "--classname"
        return x.search(which, f"^{self.exe_class}$")

    def titles_seen(self):
        return " ".join(f"'{x.title(window) or ''}'" for window in self.windows()) or "none"

    def find_sticker(self):
        """The program's window that is the sticker: untitled or named by the program's name, a
        thin bar at the top edge of the screen (or right below a bar of the desktop's there);
        its id, or None."""
        for window in self.windows():
            if x.title(window) not in (None, "", self.values["STICKER_NAME"]):
                continue
            place = x.geometry(window)
            if place and place[1] == self.sticker_y and place[3] < 40 and place[2] > 100:
                return window
        return None

    def find_titled(self, text):
        for window in self.windows():
            if x.title(window) == text:
                return window
        return None

    def find_sized(self, width, height):
        for window in self.windows():
            if window == self.sticker:
                continue
            place = x.geometry(window)
            if place and abs(place[2] - width) <= 4 and abs(place[3] - height) <= 4:
                return window
        return None

    def activate(self, window):
        """Makes the window the active one, so that key presses reach it."""
        if self.wait(3, lambda: x.active_window() == window):
            return True
        x.run("xdotool", "windowactivate", str(window), timeout=5)
        return bool(self.wait(5, lambda: x.active_window() == window))

    # --- steps shared by the scenarios --------------------------------------------------------

    def start_and_find_sticker(self, **start):
        self.sticker_y = desktop_bar_bottom()
        if self.sticker_y:
            self.step(f"the desktop's bars at the top edge end at y {self.sticker_y}")
        self.start_program(**start)
        self.sticker = self.wait(START_TIMEOUT, self.find_sticker)
        if not self.sticker:
            self.fail(f"no sticker window within {START_TIMEOUT} s (windows: {self.titles_seen()})")
        self.sticker_x = 0
        return self.sticker

    def click_sticker(self, button_x):
        x_at, y_at = self.sticker_x + button_x, self.sticker_y + self.values["BUTTON_Y"]
        self.step(f"click at {x_at},{y_at}")
        x.click_at(x_at, y_at)

    def keys(self, *keys):
        self.step("keys " + " ".join(keys))
        x.press_keys(*keys)

    def wait_for_dialog(self, text):
        window = self.wait(STEP_TIMEOUT, self.find_titled, text)
        if not window:
            self.fail(f"no window titled '{text}' within {STEP_TIMEOUT} s "
                      f"(windows: {self.titles_seen()})")
        return window

    def wait_dialog_gone(self, text):
        if not self.wait(STEP_TIMEOUT, lambda: self.find_titled(text) is None):
            self.fail(f"the window titled '{text}' is still open after {STEP_TIMEOUT} s")

    def close_by_keys(self, window, title):
        """Closes the window titled TITLE as a keyboard user does: made active, then Alt+F4."""
        if not self.activate(window):
            self.fail("the dialog did not become the active window")
        self.keys("alt+F4")
        self.wait_dialog_gone(title)

    def open_options(self, text):
        self.click_sticker(self.values["OPTIONS_X"])
        return self.wait_for_dialog(text)

    def open_about(self):
        self.click_sticker(self.values["ABOUT_X"])
        width, height = self.values["ABOUT_W"], self.values["ABOUT_H"]
        about = self.wait(STEP_TIMEOUT, self.find_sized, width, height)
        if not about:
            self.fail(f"no about box of {width}x{height} within {STEP_TIMEOUT} s "
                      f"(windows: {self.titles_seen()})")
        return about

    def apply_first_start_with_enter(self):
        self.sticker_x = 0
        dialog = self.wait_for_dialog(self.values["ENGLISH_TITLE"])
        if not self.activate(dialog):
            self.fail("the dialog did not become the active window")
        self.keys("Return")
        self.wait_dialog_gone(self.values["ENGLISH_TITLE"])
        if not (self.work / "Quelbin.dat").is_file():
            self.fail("Enter closed the dialog but wrote no Quelbin.dat")

    def exit_with_button(self):
        self.click_sticker(self.values["EXIT_X"])
        if not self.wait(STEP_TIMEOUT, self.ended):
            self.fail(f"the program still runs {STEP_TIMEOUT} s after a click on the exit button")

    def write_settings(self, day, insert_after, language):
        (self.work / "Quelbin.dat").write_bytes(
            settings.settings_bytes(day, insert_after, language))

    def expect_settings(self, when, day, insert_after, language):
        path = self.work / "Quelbin.dat"
        if not path.is_file():
            self.fail(f"{when}: no Quelbin.dat (directory holds "
                      f"'{' '.join(sorted(os.listdir(self.work)))}')")
        have, want = path.read_bytes(), settings.settings_bytes(day, insert_after, language)
        if have != want:
            self.fail(f"{when}: Quelbin.dat holds {have.hex()}, expected {want.hex()}")

    def expect_exact_titles(self, window, text):
        for name in ("WM_NAME", "_NET_WM_NAME"):
            line = (x.prop_line(window, name) or "").rstrip("\n")
            if not line.endswith(f'= "{text}"'):
                self.fail(f"{name} is not '{text}': {line}")

    def sticker_topmost(self):
        return "_NET_WM_STATE_ABOVE" in (x.prop_line(self.sticker, "_NET_WM_STATE") or "")

    def about_gone(self, about):
        return x.geometry(about) is None

    def expect_no_files(self, when):
        files = sorted(os.listdir(self.work))
        if files:
            self.fail(f"{when}: the working directory holds '{' '.join(files)}', expected no file")

    # --- places -------------------------------------------------------------------------------

    def sticker_at(self, left, top=None):
        """The sticker is on the screen with its left edge at LEFT (and its top at TOP); its
        place, or None."""
        place = x.geometry(self.sticker)
        if place and place[0] == left and (top is None or place[1] == top):
            return place
        return None

    def sticker_place(self):
        """Where the sticker is now, for a reason: "X,Y" or "nowhere"."""
        place = x.geometry(self.sticker)
        return f"{place[0]},{place[1]}" if place else "nowhere"

    def wait_sticker_at(self, left, top, reason):
        """Waits for the sticker's left edge at LEFT (and its top at TOP unless None); fails with
        REASON and the place it is at."""
        place = self.wait(STEP_TIMEOUT, self.sticker_at, left, top)
        if not place:
            self.fail(f"{reason}: the sticker is at {self.sticker_place()}")
        return place

    def dialog_client(self, window):
        """The screen place of the options dialog's client area. Wine maps the client area alone
        when the window manager draws the frame, the whole window otherwise."""
        place = x.geometry(window)
        if place is None:
            self.fail("the dialog window vanished")
        wx, wy, ww, wh = place
        dw, dh = self.values["DIALOG_W"], self.values["DIALOG_H"]
        if ww <= dw + 2 and wh <= dh + 2:
            return wx, wy
        border = (ww - dw) // 2
        return wx + border, wy + wh - dh - border

    def dialog_point(self, window, name, index=-1, box=False):
        """The screen place of the middle of the options dialog's control NAME (in its frame
        where it stands in one); with BOX, of the box at its left edge (a check box's)."""
        left, top = self.dialog_client(window)
        design = self.design["windows"]["OptFrm"]
        entry = description.control(design, name, index)
        dx = dy = 0
        if entry["container"] >= 0:
            frame = design["controls"][entry["container"]]
            dx, dy = frame["left"], frame["top"]
        middle = description.centre(entry, dy)
        at_x = description.px(dx + entry["left"]) + 8 if box else description.px(dx) + middle[0]
        return left + at_x, top + middle[1]

    def within_screen(self, window, width, height):
        place = x.geometry(window)
        return place and place[0] >= 0 and place[1] >= 0 and place[0] + place[2] <= width and \
            place[1] + place[3] <= height

    def dock_picture(self, path):
        """Keeps the dock button's picture as it is on the screen now."""
        shot = str(self.dir / "dock-shot.png")
        v = self.values
        return x.screenshot(shot) and x.crop(shot, str(path), self.sticker_x + v["DOCK_LEFT"],
                                             v["PICTURE_TOP"], v["PICTURE_SIZE"],
                                             v["PICTURE_SIZE"])

    def dock_picture_is(self, kept):
        now = self.dir / "dock-now.png"
        return self.dock_picture(now) and x.same_image(str(kept), str(now))

    def dock_picture_differs(self, kept):
        now = self.dir / "dock-now.png"
        return self.dock_picture(now) and not x.same_image(str(kept), str(now))

    # --- the window manager and Wine ----------------------------------------------------------

    def restart_wm(self):
        """A new instance of the session's window manager replaces the running one, as a user's
        "--replace" does; True once it has named a check window of its own. The session's end
        ends it too."""
        try:
            self.step(f"new window manager: {session.restart_wm(os.environ['SESSION_DIR'])}")
            return True
        except (KeyError, session.SessionError) as problem:
            self.step(f"no new window manager: {problem}")
            return False

    def restart_wineserver(self):
        """Ends every Windows program of the prefix and starts its server afresh."""
        self.step("restart the Wine server")
        x.run("wineserver", "-k", timeout=30)
        subprocess.run(["wineserver", "-p"], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False,
                       timeout=30)

    def wine(self, *arguments, timeout=60):
        """Runs a Windows command of the prefix (reg, a helper), its output in the steps log;
        True when it succeeded."""
        with open(self.dir / "steps.log", "a", encoding="utf-8") as log:
            log.flush()
            try:
                done = subprocess.run(["wine", *arguments], stdin=subprocess.DEVNULL, stdout=log,
                                      stderr=subprocess.STDOUT, env=self.env, timeout=timeout,
                                      check=False)
            except subprocess.TimeoutExpired:
                return False
        return done.returncode == 0

    def build(self, what, command):
        """Builds a helper of the scenario's with COMMAND, its output in the steps log; fails
        the scenario when it does not build."""
        with open(self.dir / "steps.log", "a", encoding="utf-8") as log:
            done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=log,
                                  stderr=subprocess.STDOUT, check=False)
        if done.returncode != 0:
            self.fail(f"{what} did not build")

    # --- pixels -------------------------------------------------------------------------------

    def drawing_problems(self):
        """What differs from the sticker drawn as designed: a one-pixel white frame around the
        black bar, four button pictures with their silver faces and the white remaining-time
        text on the bar; "" when none."""
        shot = str(self.dir / "sticker-check.png")
        if not x.screenshot(shot):
            return "no screenshot"
        w, h, left = self.values["STICKER_W"], self.values["STICKER_H"], self.sticker_x
        top = self.sticker_y
        problems = []
        checks = [("top row", w, 1, left, top, "FFFFFF", w),
                  ("bottom row", w, 1, left, top + h - 1, "FFFFFF", w),
                  ("left column", 1, h, left, top, "FFFFFF", h),
                  ("right column", 1, h, left + w - 1, top, "FFFFFF", h),
                  ("bar's top row", w - 2, 1, left + 1, top + 1, "000000", w - 2),
                  ("bar's left column", 1, h - 2, left + 1, top + 1, "000000", h - 2)]
        for what, cw, ch, cx, cy, colour, want in checks:
            count = x.count_colour(shot, cw, ch, cx, cy, colour)
            if count != want:
                problems.append(f"{what} {count} of {want} pixels "
                                f"{'white' if colour == 'FFFFFF' else 'black'}")
        for picture in str(self.values["PICTURE_LEFTS"]).split():
            size = self.values["PICTURE_SIZE"]
            count = x.count_colour(shot, size, size, left + int(picture),
                                   top + self.values["PICTURE_TOP"], "C0C0C0")
            if count < 40:
                problems.append(f"button picture at x {picture} has {count} silver pixels")
        v = self.values
        count = x.count_colour(shot, v["TEXT_W"], v["TEXT_H"], left + v["TEXT_LEFT"],
                               top + v["TEXT_TOP"], "FFFFFF", 25)
        if count < 20:
            problems.append(f"remaining-time text: {count} white pixels")
        self.draw_problem = "; ".join(problems)
        return self.draw_problem

    def wait_sticker_drawn(self):
        self.draw_problem = ""
        if not self.wait(STEP_TIMEOUT, lambda: self.drawing_problems() == ""):
            self.fail(f"sticker not drawn as designed: {self.draw_problem}")

    def save_shot(self, name, x_at, y_at, w, h, source=None):
        """Keeps a part of the screen (or of SOURCE) as screenshots/NAME.png."""
        (self.out / "screenshots").mkdir(parents=True, exist_ok=True)
        if source is None:
            source = str(self.dir / f"shot-for-{name}.png")
            x.screenshot(source)
        x.crop(source, str(self.out / "screenshots" / f"{name}.png"), x_at, y_at, w, h)

    def save_dialog_shot(self, name, window, source=None):
        """Keeps the dialog with its frame as screenshots/NAME.png."""
        place = x.geometry(window)
        if place is None:
            return
        extents = x.prop_value(window, "_NET_FRAME_EXTENTS")
        left = right = top = bottom = 0
        if extents:
            left, right, top, bottom = (int(v) for v in extents.replace(",", " ").split())
        self.save_shot(name, place[0] - left, place[1] - top, place[2] + left + right,
                       place[3] + top + bottom, source)

    def text_of_sticker(self, path):
        """Keeps the remaining-time text's area as it is on the screen now."""
        shot = str(self.dir / "text-shot.png")
        v = self.values
        return x.screenshot(shot) and x.crop(shot, str(path), self.sticker_x + v["TEXT_LEFT"],
                                             v["TEXT_TOP"], v["TEXT_W"], v["TEXT_H"])

    def sticker_text_changed(self, before):
        now = self.dir / "text-now.png"
        return self.text_of_sticker(now) and not x.same_image(str(before), str(now))

    # --- other programs -----------------------------------------------------------------------

    def helper(self, command, output):
        """Starts another program for the scenario, which ends with it."""
        with open(output, "wb") as log:
            process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log,
                                       stderr=subprocess.STDOUT, env=self.env)
        with open(self.dir / "helper-pid", "a", encoding="utf-8") as pids:
            pids.write(f"{process.pid}\n")
        return process

    def use_display(self, name):
        """Makes DISPLAY NAME the one the scenario's steps, its program and its helpers use."""
        self.env["DISPLAY"] = name
        os.environ["DISPLAY"] = name
        x.forget_display()

    def start_nested_display(self, wm_command, screens=None):
        """A nested X server (Xephyr) in a window of the scenario's display, resizable, or with
        the SCREENS it is given (`-origin X,Y -screen WxH` each and +xinerama for several
        monitors), with WM_COMMAND as its window manager; the scenario goes on on the nested
        display. Returns the outer display's name, Xephyr's window there and the window
        manager's process; all end with the scenario."""
        if shutil.which("Xephyr") is None:
            self.fail("Xephyr is not installed")
        outer = self.env["DISPLAY"]
        screens = screens or ["-screen", f"{self.screen[0]}x{self.screen[1]}", "-resizeable"]
        # The server takes the first free display itself and names it (runs side by side start
        # theirs at the same moment).
        named = self.dir / "nested-display"
        with open(named, "w", encoding="ascii") as number, \
                open(self.dir / "xephyr.log", "ab") as log:
            xephyr = subprocess.Popen(["Xephyr", "-displayfd", str(number.fileno()), *screens,
                                       "-dpi", "96", "-nolisten", "tcp", "-noreset"],
                                      stdin=subprocess.DEVNULL, stdout=log,
                                      stderr=subprocess.STDOUT, pass_fds=(number.fileno(),),
                                      env=self.env)
        with open(self.dir / "helper-pid", "a", encoding="utf-8") as pids:
            pids.write(f"{xephyr.pid}\n")
        if not self.wait(10, lambda: named.read_text().strip()):
            self.fail("Xephyr did not start")
        nested = ":" + named.read_text().strip()
        if not self.wait(10, lambda: x.run("xdpyinfo", "-display", nested) is not None):
            self.fail(f"Xephyr's display {nested} does not answer")
        window = self.wait(10, lambda: next(iter(x.search("--class", "Xephyr")), None))
        if not window:
            self.fail(f"no Xephyr window on {outer}")
        self.use_display(nested)
        wm = self.helper(wm_command, self.dir / "nested-wm.log")
        return outer, window, wm

    def start_nested_openbox(self, screens=None):
        """A nested display (start_nested_display) with openbox, once it runs there."""
        started = self.start_nested_display(wm_command("openbox"), screens)
        if not self.wait(10, lambda: "window id" in (x.run("xprop", "-root",
                                                           "_NET_SUPPORTING_WM_CHECK") or "")):
            self.fail("no window manager in the nested X server")
        return started

    def open_other_window(self, geometry):
        """Another program's window (xlogo at GEOMETRY), which ends with the scenario; its id."""
        self.helper(["xlogo", "-geometry", geometry], os.devnull)
        other = self.wait(STEP_TIMEOUT, lambda: next(iter(x.search("--class", "^XLogo$")), None))
        if not other:
            self.fail("the other program's window did not appear")
        return other


def wm_command(name, replace=False):
    """How window manager NAME starts on the display, as the session starts it (the one table
    of window managers is the session's, tests/rig/session.py); None for one it does not know."""
    try:
        words, env = session.window_manager(name).command(replace)
    except session.SessionError:
        return None
    return (["env"] + [f"{key}={value}" for key, value in env.items()] if env else []) + words


HEAP_REPORT = re.compile(r"^[0-9a-f:]*(err|warn):heap:")
# valgrind prints a stack only with an error; a run ended by a signal has no summary.
VALGRIND_ERROR = re.compile(r"^==\d+== +(at|by) 0x|ERROR SUMMARY: [1-9]", re.MULTILINE)
FIRST_FAULT = re.compile(r"ERROR|runtime error|Invalid|uninitialised|Mismatched|:heap:")


def wine_heap_errors(log):
    """The errors and warnings of Wine's heap checking in a program's log."""
    try:
        text = pathlib.Path(log).read_text(errors="replace")
    except OSError:
        return []
    return [line for line in text.splitlines() if HEAP_REPORT.match(line)]


def memory_reports(folder, wine_heap=False):
    """The reports of memory faults in a scenario's FOLDER: the sanitizers' files, the valgrind
    logs that hold an error and, under Wine's heap checking (WINE_HEAP), its errors and warnings
    in the program's log, kept as wine-heap.log."""
    folder = pathlib.Path(folder)
    heap = folder / "wine-heap.log"
    if wine_heap:
        lines = wine_heap_errors(folder / "program.log")
        if lines:
            heap.write_text("\n".join(lines) + "\n", encoding="utf-8")
    found = sorted(folder.glob("sanitizer.*"))
    found += [log for log in sorted(folder.glob("valgrind.*"))
              if VALGRIND_ERROR.search(log.read_text(errors="replace"))]
    return found + ([heap] if heap.is_file() else [])


def end_leftovers(scenario):
    """Ends what the scenario left running, so that the next one starts on an empty screen: the
    program (under Wine, the prefix's programs when its windows stay), the scenario's X
    resources and the other programs it started."""
    if scenario.running():
        scenario.process.kill()
        try:
            scenario.process.wait(5)
        except subprocess.TimeoutExpired:
            scenario.step("the program did not end within 5 s of its kill")
    if scenario.process is not None:
        if not poll(5, lambda: not scenario.windows()) and scenario.kind == "wine":
            scenario.restart_wineserver()
    x.run("xprop", "-root", "-remove", "RESOURCE_MANAGER")
    helpers = scenario.dir / "helper-pid"
    if helpers.is_file():
        for pid in helpers.read_text().split():
            try:
                os.kill(int(pid), signal.SIGTERM)
            except (OSError, ValueError):
                pass


def desktop_bar_bottom():
    """Where the bars that the desktop keeps along the top edge of the screen end (awesome's,
    herbstluftwm's panel): the lowest bottom of another program's mapped window at the top edge
    that is a dock or reserves room there (a strut); 0 for none."""
    bottom = 0
    for line in (x.run("xwininfo", "-root", "-children") or "").splitlines():
        found = re.match(r" *(0x[0-9a-f]+) .*\s(\d+)x(\d+)\+-?\d+\+-?\d+ +\+(-?\d+)\+(-?\d+)$",
                         line)
        # A bar: wide, at the top edge, another program's.
        if not found or "morvane-sticker" in line or int(found.group(5)) != 0 or \
                int(found.group(2)) < 100 or int(found.group(3)) >= 100:
            continue
        window = int(found.group(1), 16)
        if not x.geometry(window):
            continue
        dock = "_NET_WM_WINDOW_TYPE_DOCK" in (x.prop_line(window, "_NET_WM_WINDOW_TYPE") or "")
        strut = (x.prop_value(window, "_NET_WM_STRUT") or "").replace(",", " ").split()
        if dock or (len(strut) == 4 and strut[2].isdigit() and int(strut[2]) > 0):
            bottom = max(bottom, int(found.group(3)))
    return bottom


def process_state(pid):
    """What the process PID was doing, for a failure's steps: its state, the CPU time it has
    used, its threads and where the kernel holds it (a program that waits on its X connection
    sleeps in a poll; one that spins runs)."""
    try:
        fields = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(") ", 1)[1].split()
        wchan = pathlib.Path(f"/proc/{pid}/wchan").read_text().strip() or "-"
    except (OSError, IndexError):
        return "gone"
    cpu = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    return (f"in state {fields[0]}, {cpu:.2f} s of CPU, {fields[17]} threads, "
            f"waiting in {wchan}")


def play(module_name, name, folder):
    """Plays scenario NAME of MODULE (a function of that name taking the Scenario) in FOLDER,
    then ends what it left and looks for memory faults of its program; returns the exit status
    for the runner. The reason of a failure goes to FOLDER/reason and the screen at that moment
    to OUT/failures/NAME.png; the program's output and the steps go to OUT/logs/NAME.log and
    NAME.steps, each memory report to OUT/logs/NAME.REPORT, and at a failure the logs of the
    other programs it started to OUT/logs/NAME.LOG."""
    module = importlib.import_module(module_name)
    scenario = Scenario(name, folder)
    reason = None
    try:
        getattr(module, name)(scenario)
    except Failed as failure:
        reason = str(failure)
    except Exception as broken:  # a fault of the scenario's own: its trace in the steps
        reason = f"the scenario broke: {broken!r}"
        scenario.step(traceback.format_exc())
    if reason is not None:
        x.screenshot(str(scenario.out / "failures" / f"{name}.png"))
        if scenario.process is not None and scenario.ended():
            reason += f" (the program had ended: see logs/{name}.log)"
        elif scenario.running():
            scenario.step(f"at the failure the program was {process_state(scenario.process.pid)}")
    end_leftovers(scenario)
    # A memory fault that the sanitizers, valgrind or Wine found fails the scenario, and is its
    # reason whatever else went wrong.
    logs = scenario.out / "logs"
    logs.mkdir(parents=True, exist_ok=True)
    reports = memory_reports(scenario.dir, bool(scenario.env.get("DESKTOP_TESTS_WINE_HEAP")))
    for report in reports:
        shutil.copy(report, logs / f"{name}.{report.name}")
    if reports:
        first = reports[0]
        line = next((line for line in first.read_text(errors="replace").splitlines()
                     if FIRST_FAULT.search(line)), "")
        reason = f"memory fault, see logs/{name}.{first.name}: {line}"
    for record, kept in (("program.log", f"{name}.log"), ("steps.log", f"{name}.steps")):
        if (scenario.dir / record).is_file():
            shutil.copy(scenario.dir / record, logs / kept)
    if reason is not None:
        # The logs of the other programs it started (a nested X server, its window manager).
        for other in sorted(scenario.dir.glob("*.log")):
            if other.name not in ("program.log", "steps.log"):
                shutil.copy(other, logs / f"{name}.{other.name}")
    if reason is None:
        return 0
    (scenario.dir / "reason").write_text(reason + "\n", encoding="utf-8")
    return 1


def check_wine_heap(out, folder):
    """Wine's heap checking must be seen to work: a program that frees a block twice
    (heap_fault.c, built with the cross compiler in FOLDER) is reported. Returns the first
    report, or None; the run's output is OUT/logs/heap-fault.log."""
    helper = pathlib.Path(folder) / "heap_fault.exe"
    built = subprocess.run(["x86_64-w64-mingw32-gcc", "-O2", "-o", str(helper),
                            str(TESTS / "desktop" / "heap_fault.c")], check=False)
    if built.returncode != 0:
        return None
    log = pathlib.Path(out) / "logs" / "heap-fault.log"
    log.parent.mkdir(parents=True, exist_ok=True)
    with open(log, "wb") as output:
        subprocess.run(["wine", str(helper)], stdin=subprocess.DEVNULL, stdout=output,
                       stderr=subprocess.STDOUT, check=False, timeout=120,
                       env=dict(os.environ, WINEDEBUG=WINE_HEAP_DEBUG))
    errors = wine_heap_errors(log)
    return errors[0] if errors else None


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "heap-check":
        first = check_wine_heap(sys.argv[2], sys.argv[3])
        print(first or "no report of Wine's heap checking for a block freed twice")
        sys.exit(0 if first else 1)
    if len(sys.argv) != 4:
        print("usage: python3 -m rig.scenario MODULE NAME DIR | heap-check OUT DIR",
              file=sys.stderr)
        sys.exit(2)
    sys.exit(play(sys.argv[1], sys.argv[2], sys.argv[3]))
