#!/usr/bin/python3
"""Accessibility tests of the Linux program: each case runs it in a session with a window
manager and a private session bus, on which it starts the accessibility bus's launcher (which
puts its address on the root window, as a desktop's does), and beside it the AT-SPI probe
(atspi_probe.py), which reads the program as Orca does and presses its buttons through their
actions. Each case starts the program afresh in its own working directory with a settings file
the probe wrote. `no_bus` runs with no accessibility bus: the program must load none of the
accessibility libraries. `orca` runs Orca itself on the program.

Usage: atspi_tests.py --list
       atspi_tests.py PATH/TO/morvane-sticker OUTPUT-DIR [CASE...]
In a CTest fixture's session (REALWINDOW_SESSION) it runs the cases there; otherwise it starts a
session of its own (ATSPI_WM names its window manager, openbox by default) for all of them.
Without CASE it runs every case but `orca` (Orca runs once per user; ATSPI_ORCA=1 adds it).
Prints the probe's "PASS case: group" and "FAIL case: group: reason" lines and "N passed,
N failed" (cases); exits non-zero when anything failed. In OUTPUT-DIR: atspi-failures/CASE.png,
the screen when a case failed; atspi-logs/, the probe's and the program's output per case and
the logs of the bus and of Orca.
"""

import datetime
import json
import os
import re
import shutil
import subprocess
import sys
import time
from pathlib import Path

import harness
from rig.program import about_box_texts, make_standin_opener  # harness puts the rig on the path
from harness import wait_until
from rig import description, x

HERE = Path(__file__).resolve().parent
PROBE = HERE / "atspi_probe.py"
LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
PROBE_TIMEOUT = 120  # one case

# The cases: name, language (0 English, 1 German), the target date in days from today.
PROBE_CASES = {
    "english": (0, 10),
    "german": (1, 10),
    "target_passed": (0, -3),
    # A Wayland session: the program runs on XWayland, whose root window the bus launcher leaves
    # alone, and finds the bus through the session bus.
    "wayland_session": (1, 10),
}
# A bus that accepts and never answers (a stopped bus daemon), named where the program looks for
# one: the sticker must show and tick all the same, and join the bus once a real one answers
# there.
SILENT_CASES = ["silent_bus_address", "silent_root_bus", "silent_session_bus"]
# A bus that answers the program's check of it and then nothing more: the sticker ticks on.
CASES = ["no_bus", "orca", *PROBE_CASES, *SILENT_CASES, "stalled_bus"]
ACCESSIBILITY_CONFIG = "/usr/share/defaults/at-spi2/accessibility.conf"
# From the start to the sticker's text on the screen, whatever the bus does.
DRAWN_SECONDS = 1.0

# The libraries a program of the accessibility bus loads, none of which it may load without one.
BUS_LIBRARIES = re.compile(r"lib(atk|glib|gobject|dbus|atspi|systemd)")



def orca_buttons(found):
    """The sticker's buttons in reading order (dock, about, options, exit), each as the name Orca
    speaks (its English tip) and its centre within the sticker at 96 DPI, from the build's
    description of the program."""
    words = found["languages"][0]
    clock = found["windows"]["ClockFrm"]
    buttons = []
    # The pictures' members: 0 exit, 1 options, 2 dock, 3 about; each 16 pixels square.
    for member, tip in ((2, "dockRightTip"), (3, "aboutTip"), (1, "optionsTip"), (0, "exitTip")):
        place = description.control(clock, "ActImg", member)
        buttons.append((words[tip].strip(), description.px(place["left"]) + 8,
                        description.px(place["top"]) + 8))
    return buttons


class Case:
    """One case's folders and programs: its working directory, its logs, the program it started
    and the accessibility bus's launcher."""

    def __init__(self, name, program, out, work):
        self.name = name
        self.program = program
        self.out = out
        self.work = work / name
        self.work.mkdir(parents=True)
        self.log = out / "atspi-logs" / name
        self.process = None
        self.launcher = None
        self.helpers = []  # the silent buses and the buses that replace them
        self.texts = about_box_texts(program)
        self.bin = make_standin_opener(work / "bin")

    def write_settings(self, language, days):
        with open(str(self.log) + ".probe.log", "a") as log:
            return subprocess.run([harness.PYTHON, str(PROBE), "settings", str(language),
                                   str(days)], cwd=self.work, stdout=log,
                                  stderr=subprocess.STDOUT).returncode == 0

    def start(self, extra=None):
        """Starts the program in the case's folder, its stand-in opener first on its PATH."""
        environment = dict(os.environ, **self.texts, OPENED_DIR=str(self.work / "opened"),
                           PATH="%s:%s" % (self.bin, os.environ["PATH"]))
        environment.pop("AT_SPI_BUS_ADDRESS", None)
        environment.pop("NO_AT_BRIDGE", None)
        environment.update(extra or {})
        self.process = subprocess.Popen([str(self.program)], cwd=self.work, env=environment,
                                        stdout=open(str(self.log) + ".program.log", "w"),
                                        stderr=subprocess.STDOUT)
        return self.process

    def start_again(self):
        """Starts the program once more in the case's folder, where it runs, and waits for it to
        end; its exit status, or None when it still runs after 30 s."""
        environment = dict(os.environ, **self.texts, PATH="%s:%s" % (self.bin, os.environ["PATH"]))
        environment.pop("AT_SPI_BUS_ADDRESS", None)
        try:
            return subprocess.run([str(self.program)], cwd=self.work, env=environment,
                                  stdout=open(str(self.log) + ".second.log", "w"),
                                  stderr=subprocess.STDOUT, timeout=30).returncode
        except subprocess.TimeoutExpired:
            return None

    def sticker(self, seconds):
        """The program's window once it shows, as (id, x, y, width, height); None when it does
        not within SECONDS."""
        return wait_until(seconds, lambda: next(iter(harness.windows_of(self.process.pid)), None))

    def start_bus(self):
        """The accessibility bus's launcher on the session's bus; True once its address stands
        on the root window."""
        harness.remove_root_property("AT_SPI_BUS")
        self.launcher = subprocess.Popen([LAUNCHER, "--launch-immediately"],
                                         stdout=open(str(self.log) + ".bus.log", "w"),
                                         stderr=subprocess.STDOUT, start_new_session=True)
        return bool(wait_until(10, lambda: "unix:" in (harness.root_property("AT_SPI_BUS") or "")))

    def end(self, failed):
        """Ends what the case started; a failed case keeps the screen first."""
        if failed:
            harness.screenshot(self.out / "atspi-failures" / ("%s.png" % self.name))
        harness.stop(self.process)
        for helper in self.helpers:
            try:
                os.killpg(helper.pid, 15)
            except OSError:
                pass
            stop_helper(helper)
        if self.launcher is not None:
            # The launcher, the bus it started and the registry it serves, all of its group.
            try:
                os.killpg(self.launcher.pid, 15)
            except OSError:
                pass
            if not harness.stop(self.launcher):
                os.killpg(self.launcher.pid, 9)
            harness.remove_root_property("AT_SPI_BUS")


def check_no_bus(case):
    """With no accessibility bus the program stays as it was: none of the libraries loaded, one
    thread. Returns the reason it does not, or None."""
    # A window manager of GTK (xfwm4, metacity) starts a bus launcher on its own session bus,
    # which puts its address on the root window: taken off, the display has no bus.
    harness.remove_root_property("AT_SPI_BUS")
    harness.move_pointer(1000, 700)  # away from the sticker, so that no tip shows over it
    if not case.write_settings(0, 10):
        return "the probe could not write the settings file"
    process = case.start()
    if case.sticker(10) is None:
        return "the sticker did not appear"
    loaded = harness.mapped_libraries(process.pid, BUS_LIBRARIES)
    if loaded:
        return "loaded without a bus: " + " ".join(sorted({Path(n).name for n in loaded}))
    if harness.threads(process.pid) != 1:
        return "more than one thread"
    return None


def run_probe(case, language, days):
    """The probe's check of the running program; returns its exit status (124: out of time)
    and its PASS and FAIL lines."""
    log = Path(str(case.log) + ".probe.log")
    if not case.write_settings(language, days):
        return 1, ["FAIL the probe could not write the settings file"]
    extra = {}
    if case.name == "wayland_session":
        harness.remove_root_property("AT_SPI_BUS")
        extra["WAYLAND_DISPLAY"] = "morvane-test-wayland"
    process = case.start(extra)
    with open(log, "a") as out:
        try:
            status = subprocess.run([harness.PYTHON, str(PROBE), "check", str(process.pid)],
                                    cwd=case.work, env=dict(os.environ, **case.texts),
                                    stdout=out, stderr=subprocess.STDOUT,
                                    timeout=PROBE_TIMEOUT).returncode
        except subprocess.TimeoutExpired:
            status = 124
    lines = [line for line in log.read_text(errors="replace").splitlines()
             if line.startswith(("PASS ", "FAIL "))]
    if status == 124:
        lines.append("FAIL the probe took over %d s" % PROBE_TIMEOUT)
    return status, lines


ORCA_SETTINGS = {
    "general": {"enableMouseReview": True, "speechServerFactory": "none",
                "activeProfile": ["Default", "default"],
                "startingProfile": ["Default", "default"]},
    "profiles": {"default": {"profile": ["Default", "default"], "pronunciations": {},
                             "keybindings": {}}},
    "pronunciations": {}, "keybindings": {},
}


def orca_said(debug, text, since=0):
    """Orca spoke `text` (the start of an utterance), after the first `since` characters of its
    debug output."""
    try:
        return ("SPEECH OUTPUT: '" + text) in debug.read_text(errors="replace")[since:]
    except OSError:
        return False


def orca_output_length(debug):
    try:
        return len(debug.read_text(errors="replace"))
    except OSError:
        return 0


def check_orca_list(debug, x, y, options, words):
    """The options dialog, opened by a click on its button: Tab reaches the day list, and End
    there is spoken as the list's new item. Returns the reason it was not, or None."""
    harness.move_pointer(x + options[1], y + options[2])
    subprocess.run(["xdotool", "click", "1"], check=False)
    title = words["optCaption"].strip()
    if not wait_until(10, lambda: orca_said(debug, title + " dialog")):
        return "Orca did not announce the options dialog \"%s dialog\"" % title
    day = words["dayListName"]
    for _ in range(10):
        if wait_until(1, lambda: orca_said(debug, day + " combo box")):
            break
        subprocess.run(["xdotool", "key", "Tab"], check=False)
    else:
        return "Tab never brought Orca to the day list (\"%s combo box\")" % day
    # The target is ten days ahead: a day other than the 31st moves to it, the 31st to the 1st.
    shown = (datetime.date.today() + datetime.timedelta(days=10)).day
    key, item = ("Home", "01") if shown == 31 else ("End", "31")
    mark = orca_output_length(debug)
    subprocess.run(["xdotool", "key", key], check=False)
    if not wait_until(10, lambda: orca_said(debug, item, mark)):
        return "after %s in the day list Orca did not say \"%s\"" % (key, item)
    subprocess.run(["xdotool", "key", "Escape"], check=False)
    return None


def check_orca_keyboard(case, debug, buttons):
    """A second start of the program where it runs hands over to it: Orca speaks the first
    button as it takes the focus, then the next one as Tab reaches it; Escape gives the focus
    back. Returns the reason it did not, or None."""
    mark = orca_output_length(debug)
    status = case.start_again()
    if status != 0:
        return "the second start ended with %s, not 0" % status
    if not wait_until(10, lambda: orca_said(debug, buttons[0][0] + " push button", mark)):
        return "after the second start Orca did not say \"%s push button\"" % buttons[0][0]
    mark = orca_output_length(debug)
    subprocess.run(["xdotool", "key", "Tab"], check=False)
    if not wait_until(10, lambda: orca_said(debug, buttons[1][0] + " push button", mark)):
        return "after Tab Orca did not say \"%s push button\"" % buttons[1][0]
    subprocess.run(["xdotool", "key", "Escape"], check=False)
    return None


def no_other_orca():
    """Orca refuses to start while another Orca of the same user runs, even one that is ending."""
    return subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"],
                          stdout=subprocess.DEVNULL).returncode != 0


def check_orca(case):
    """Orca itself, with its debug output to a file and mouse review on: the pointer rests on each
    of the sticker's buttons in turn, and Orca speaks its name; then in the options dialog a key
    that changes the day list's item is spoken as the new item. No speech server: Orca writes what
    it would say to its debug output all the same. Returns the reason it did not, or None."""
    prefs, home, runtime = case.work / "prefs", case.work / "home", case.work / "run"
    for folder in (prefs, home, runtime):
        folder.mkdir()
    runtime.chmod(0o700)
    (prefs / "user-settings.conf").write_text(json.dumps(ORCA_SETTINGS))
    (prefs / "orca-customizations.py").write_text(
        "import orca.settings; orca.settings.speechFactoryModules = []\n"
        # Each line of the debug output at once: a quiet program (no countdown flooding it) would
        # leave what Orca said in its buffer.
        "import orca.debug\n"
        "if orca.debug.debugFile: orca.debug.debugFile.reconfigure(line_buffering=True)\n")
    debug = case.out / "atspi-logs" / "orca.debug.log"
    debug.unlink(missing_ok=True)
    if not case.write_settings(0, 10):
        return "the probe could not write the settings file"
    case.start()
    wait_until(30, no_other_orca)
    orca_log = case.out / "atspi-logs" / "orca.log"
    orca = subprocess.Popen(["orca", "-u", str(prefs), "--debug-file", str(debug)],
                            env=dict(os.environ, HOME=str(home), XDG_RUNTIME_DIR=str(runtime)),
                            stdout=open(orca_log, "w"), stderr=subprocess.STDOUT)
    try:
        sticker = case.sticker(10)
        if sticker is None:
            return "the sticker did not appear"
        if not wait_until(30, lambda: orca_said(debug, "Morvane Sticker frame")):
            if "already running" in orca_log.read_text(errors="replace"):
                return "Orca did not start: another Orca of this user runs (pgrep -x orca)"
            return "Orca did not announce the sticker (see atspi-logs/orca.log and orca.debug.log)"
        _, x, y, _, _ = sticker
        for name, centre, middle in orca_buttons(description.load()):
            # Orca reviews what lies under the pointer when it moves: the pointer goes to the
            # button's centre and a pixel aside in turn until Orca has said its name.
            nudge = [0]

            def said_at(name=name, centre=centre, middle=middle):
                nudge[0] = 1 - nudge[0]
                harness.move_pointer(x + centre + nudge[0], y + middle)
                return orca_said(debug, name + " push button")

            if not wait_until(10, said_at):
                return "with the pointer on it, Orca did not say \"%s push button\"" % name
        found = description.load()
        problem = check_orca_keyboard(case, debug, orca_buttons(found))
        if problem:
            return problem
        return check_orca_list(debug, x, y, orca_buttons(found)[2], found["languages"][0])
    finally:
        orca.terminate()
        if not harness.stop(orca, 10):
            orca.kill()


SILENT_LISTENER = """
import socket, sys
server = socket.socket(socket.AF_UNIX)
server.bind(sys.argv[1])
server.listen(64)
print("listening", flush=True)
held = []
while True:
    held.append(server.accept()[0])  # kept open, never read, never answered
"""


def start_silent_bus(case, path):
    """A socket at PATH that accepts every connection and never answers; the listener's
    process, once it listens."""
    listener = subprocess.Popen([harness.PYTHON, "-c", SILENT_LISTENER, str(path)],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                text=True, start_new_session=True)
    case.helpers.append(listener)
    if listener.stdout.readline().strip() != "listening":
        raise RuntimeError("the silent bus did not listen at %s" % path)
    return listener


def stop_helper(process):
    if process.poll() is None:
        process.terminate()
    if not harness.stop(process):
        process.kill()


def sticker_text(case, shot):
    """The sticker's remaining-time text as it is on the screen now (a crop in SHOT), once the
    sticker is mapped and its text has white pixels: the moment its screenshot began (so that a
    slow screenshot on a busy machine is not counted against the program); None before."""
    # The sticker is the widest of the program's windows: a tip of one of its buttons may stand
    # beside it, under a pointer that an earlier case left there.
    window = max(harness.windows_of(case.process.pid), key=lambda w: w[3], default=None)
    taken = time.monotonic()
    if window is None or not x.screenshot(str(shot) + ".screen.png"):
        return None
    _, left, top, _, _ = window
    area = (200, 15, left + 36, top + 2)
    if x.count_colour(str(shot) + ".screen.png", *area, "FFFFFF", 25) < 20:
        return None
    if not x.crop(str(shot) + ".screen.png", str(shot), area[2], area[3], area[0], area[1]):
        return None
    return taken


def sticker_shows_and_ticks(case, started, seconds=DRAWN_SECONDS):
    """The sticker's text drawn within SECONDS of STARTED and changing on the screen
    afterwards, over two ticks; the reason it does not, or None."""
    first = case.work / "text-first.png"
    drawn = wait_until(seconds + 10, sticker_text, case, first)
    if not drawn:
        return "no sticker text on the screen within %.1f s of the start" % (seconds + 10)
    case.drawn_after = drawn - started
    if drawn - started > seconds:
        return "the sticker's text came %.1f s after the start (at most %.1f s)" % (
            drawn - started, seconds)
    for turn in range(2):
        now = case.work / ("text-%d.png" % turn)

        def changed(now=now, before=first):
            return sticker_text(case, now) and not x.same_image(str(before), str(now))

        if not wait_until(3, changed):
            return "the sticker's text stopped changing (tick %d)" % (turn + 1)
        first = now
    return None


JOINED = """
import sys, pyatspi
for app in pyatspi.Registry.getDesktop(0):
    if app is not None and app.name == "Morvane Sticker":
        sys.exit(0)
sys.exit(1)
"""


def joined(environment):
    """The application "Morvane Sticker" is on the accessibility bus that ENVIRONMENT leads a
    reader to."""
    try:
        return subprocess.run([harness.PYTHON, "-c", JOINED], env=environment,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=10).returncode == 0
    except subprocess.TimeoutExpired:
        return False


def check_silent_bus(case):
    """The program started with a bus that never answers where it looks for one: its sticker is
    drawn within DRAWN_SECONDS and ticks; a real bus started there afterwards is joined. Returns
    the reason it is not so, or None."""
    harness.remove_root_property("AT_SPI_BUS")
    harness.move_pointer(1000, 700)  # away from the sticker, so that no tip shows over it
    if not case.write_settings(0, 10):
        return "the probe could not write the settings file"
    silent = case.work / "bus"
    start_silent_bus(case, silent)
    address = "unix:path=%s" % silent
    reader = dict(os.environ)
    reader.pop("AT_SPI_BUS_ADDRESS", None)
    if case.name == "silent_bus_address":
        extra = {"AT_SPI_BUS_ADDRESS": address}
    elif case.name == "silent_root_bus":
        subprocess.run(["xprop", "-root", "-f", "AT_SPI_BUS", "8s", "-set", "AT_SPI_BUS",
                        address], check=True)
        extra = {}
    else:  # a Wayland session whose session bus never answers
        extra = {"WAYLAND_DISPLAY": "morvane-test-wayland", "DBUS_SESSION_BUS_ADDRESS": address}
    started = time.monotonic()
    case.start(extra)
    reason = sticker_shows_and_ticks(case, started)
    if reason:
        return reason
    case.first_drawn = case.drawn_after
    # The bus answers now: a real one where the silent one was.
    for helper in case.helpers:
        stop_helper(helper)
    silent.unlink()
    log = open(str(case.log) + ".bus.log", "w")
    if case.name == "silent_bus_address":
        # The registry it starts finds its bus by the same variable.
        bus = subprocess.Popen(["dbus-daemon", "--config-file=" + ACCESSIBILITY_CONFIG,
                                "--address=" + address, "--nofork", "--nopidfile"],
                               env=dict(os.environ, AT_SPI_BUS_ADDRESS=address), stdout=log,
                               stderr=subprocess.STDOUT, start_new_session=True)
        case.helpers.append(bus)
        reader["AT_SPI_BUS_ADDRESS"] = address
    elif case.name == "silent_root_bus":
        if not case.start_bus():
            return "the accessibility bus did not start (see atspi-logs/%s.bus.log)" % case.name
    else:
        session = subprocess.Popen(["dbus-daemon", "--session", "--address=" + address,
                                    "--nofork", "--nopidfile"], stdout=log,
                                   stderr=subprocess.STDOUT, start_new_session=True)
        case.helpers.append(session)
        if not wait_until(10, silent.exists):
            return "the session bus did not start (see atspi-logs/%s.bus.log)" % case.name
        # Under Wayland the launcher leaves the X root alone: the bus is known on the session
        # bus by its name. Without a display its socket would be the runtime folder's at-spi/bus,
        # which every such launcher of the user shares: this one has a folder of its own.
        runtime = case.work / "run"
        runtime.mkdir(mode=0o700)
        launcher_env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address,
                            WAYLAND_DISPLAY="morvane-test-wayland", XDG_RUNTIME_DIR=str(runtime))
        launcher_env.pop("DISPLAY", None)
        launcher = subprocess.Popen([LAUNCHER, "--launch-immediately"], env=launcher_env,
                                    stdout=log, stderr=subprocess.STDOUT,
                                    start_new_session=True)
        case.helpers.append(launcher)
        reader["DBUS_SESSION_BUS_ADDRESS"] = address
        reader["WAYLAND_DISPLAY"] = "morvane-test-wayland"
    if not wait_until(60, joined, reader):
        return "the program did not join the bus that answered later"
    if sticker_shows_and_ticks(case, time.monotonic(), 5) is not None:
        return "after joining the bus, the sticker stopped ticking"
    return None


# A bus that answers the first connection's greeting (the program's check of the bus) and none
# after it: each further connection is accepted, kept open and never answered.
ONCE_LISTENER = r"""
import socket, struct, sys
server = socket.socket(socket.AF_UNIX)
server.bind(sys.argv[1])
server.listen(64)
print("listening", flush=True)

def field(code, kind, value):
    return struct.pack("<BBcx", code, 1, kind.encode()) + value

def padded(data):
    return data + b"\0" * (-len(data) % 8)

first = server.accept()[0]
data = b""
while b"BEGIN\r\n" not in data:
    data += first.recv(4096)
    if b"AUTH" in data and b"OK" not in data:
        first.sendall(b"OK 0123456789abcdef0123456789abcdef\r\n")
        data += b"OK"
while True:  # the greeting, Hello: its serial, and an answer naming the program
    rest = data.split(b"BEGIN\r\n", 1)[1]
    if len(rest) >= 16:
        break
    data += first.recv(4096)
serial = struct.unpack("<I", rest[8:12])[0] if rest[:1] == b"l" else struct.unpack(">I", rest[8:12])[0]
name = b":1.1"
body = struct.pack("<I", len(name)) + name + b"\0"
fields = padded(field(5, "u", struct.pack("<I", serial))) + field(8, "g", b"\x01s\0")
header = struct.pack("<cBBBIII", b"l", 2, 0, 1, len(body), 1, len(fields)) + fields
first.sendall(padded(header) + body)
held = [first]
while True:
    held.append(server.accept()[0])  # kept open, never read, never answered
"""


def check_stalled_bus(case):
    """The program started with a bus that answers its check and then nothing more: its sticker is
    drawn within DRAWN_SECONDS and ticks on while the bridge's own connection goes unanswered.
    Returns the reason it is not so, or None."""
    harness.remove_root_property("AT_SPI_BUS")
    harness.move_pointer(1000, 700)  # away from the sticker, so that no tip shows over it
    if not case.write_settings(0, 10):
        return "the probe could not write the settings file"
    path = case.work / "bus"
    listener = subprocess.Popen([harness.PYTHON, "-c", ONCE_LISTENER, str(path)],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                start_new_session=True)
    case.helpers.append(listener)
    if listener.stdout.readline().strip() != "listening":
        return "the stalling bus did not listen at %s" % path
    started = time.monotonic()
    case.start({"AT_SPI_BUS_ADDRESS": "unix:path=%s" % path})
    reason = sticker_shows_and_ticks(case, started)
    if reason:
        return reason
    case.first_drawn = case.drawn_after
    # Answered once: the check is done and the bridge has connected, unanswered, meanwhile.
    if listener.poll() is not None:
        return "the stalling bus ended"
    if sticker_shows_and_ticks(case, time.monotonic(), 5) is not None:
        return "the sticker stopped ticking while the bus that answered its check went silent"
    return None


def run_case(name, program, out, work):
    """Runs one case; returns its report lines and whether it passed."""
    case = Case(name, program, out, work)
    lines = []
    failed = True
    try:
        if name == "no_bus":
            reason = check_no_bus(case)
            lines = ["FAIL no_bus: " + reason] if reason else [
                "PASS no_bus: no accessibility library loaded without a bus"]
            failed = reason is not None
        elif name == "stalled_bus":
            reason = check_stalled_bus(case)
            lines = ["PASS stalled_bus: the sticker shows within %.0f s (its text seen %.2f s "
                     "after the start) and ticks on while the bus that answered its check answers "
                     "nothing more" % (DRAWN_SECONDS, case.first_drawn)
                     ] if reason is None else ["FAIL stalled_bus: " + reason]
            failed = reason is not None
        elif name in SILENT_CASES:
            reason = check_silent_bus(case)
            lines = ["PASS %s: the sticker shows within %.0f s (its text seen %.2f s after the "
                     "start) and ticks while the bus is silent, and joins it once it answers" %
                     (name, DRAWN_SECONDS, case.first_drawn)
                     ] if reason is None else ["FAIL %s: %s" % (name, reason)]
            failed = reason is not None
        elif not case.start_bus():
            lines = ["FAIL %s: the accessibility bus did not start (see atspi-logs/%s.bus.log)" %
                     (name, name)]
        elif name == "orca":
            reason = check_orca(case)
            lines = (["PASS orca: Orca announces the sticker and its four buttons by name as the "
                      "pointer reaches them, and as the keyboard does after a second start"]
                     if reason is None else ["FAIL orca: " + reason])
            failed = reason is not None
        else:
            status, found = run_probe(case, *PROBE_CASES[name])
            lines = [line[:5] + name + ": " + line[5:] for line in found]
            failed = status != 0
    finally:
        case.end(failed)
    return lines, not failed


def main(argv):
    if argv == ["--list"]:
        print("\n".join(CASES))
        return 0
    if len(argv) < 2 or any(name not in CASES for name in argv[2:]):
        print("usage: atspi_tests.py --list | atspi_tests.py PATH/TO/morvane-sticker OUTPUT-DIR "
              "[CASE...] (cases: %s)" % " ".join(CASES), file=sys.stderr)
        return 2
    program = Path(argv[0]).resolve()
    out = Path(argv[1]).resolve()
    names = argv[2:] or [n for n in CASES if n != "orca" or os.environ.get("ATSPI_ORCA") == "1"]
    for name in names:
        (out / "atspi-failures" / ("%s.png" % name)).unlink(missing_ok=True)
    (out / "atspi-logs").mkdir(parents=True, exist_ok=True)

    if not os.access(program, os.X_OK):
        return harness.setup_failed("no program at %s" % program)
    if not os.access(LAUNCHER, os.X_OK):
        return harness.setup_failed("at-spi-bus-launcher is not installed")
    for tool in ["Xvfb", "xprop", "xdotool", "import", *(["orca"] if "orca" in names else [])]:
        if shutil.which(tool) is None:
            return harness.setup_failed("%s is not installed" % tool)
    if subprocess.run([harness.PYTHON, "-c", "import pyatspi"],
                      stderr=subprocess.DEVNULL).returncode != 0:
        return harness.setup_failed("python3-pyatspi is not installed")

    session = harness.Session(os.environ.get("ATSPI_WM", "openbox"), bus=True)
    return harness.run_cases(names, session, lambda name, work: run_case(name, program, out, work),
                             "morvane-atspi.")


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
