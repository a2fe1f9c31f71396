"""The sessions the real-window tests run in: an Xvfb of its own (1024 x 768 at 96 DPI, on the
first free display from a base number on), a window manager from WINDOW_MANAGERS, and where asked
a fresh Wine prefix with its server running and a private D-Bus session bus. A session outlives
the command that starts it (CTest's fixtures start and stop it as tests of their own); its tests
join it through the folder it was started in, whose session.env names it:

    SESSION_DISPLAY=:90
    SESSION_XVFB_PID=...            SESSION_WM=openbox     SESSION_WM_PID=...
    SESSION_BUS_ADDRESS=unix:...    SESSION_BUS_PID=...    SESSION_WINEPREFIX=DIR/wine-prefix

(KEY=VALUE lines, which a shell may source too), and whose logs/ holds the logs of Xvfb, the
window manager, wineboot and the bus. Every wait is bounded and long enough for a machine whose
every core is busy; what did not come up is said with the log to look in.

The command line (tests/lib/fixture.sh runs it):
    python3 -m rig.session start DIR WM [wine] [bus] [--base N]
    python3 -m rig.session stop DIR
    python3 -m rig.session restart-wm DIR     a new instance of the session's window manager
                                              takes over (its --replace); prints its process
    python3 -m rig.session command WM [--replace]
                                              how WM starts, its words each ended by a NUL
    python3 -m rig.session env DIR            the session's variables as a shell's exports
    python3 -m rig.session load-start DIR | load-stop DIR
                                              every core kept busy, until load-stop
"""

import dataclasses
import os
import pathlib
import select
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from .waits import wait_until

SCREEN = (1024, 768)
DPI = 96
DISPLAY_BASE = 90
# How long each part of a session may take to come up on a loaded machine.
X_SECONDS = 30
WM_SECONDS = 30
BUS_SECONDS = 20
WINEBOOT_SECONDS = 240  # within the fixture's 300 s, so that its failure is told
# How long a process is given to end on TERM before it is killed.
END_SECONDS = 5

WINE_ENVIRONMENT = {
    "WINEARCH": "win64",
    "WINEDEBUG": "-all",
    # No Mono or Gecko installer prompts, and no menu entries on the host (for the shortcuts an
    # installer makes, say).
    "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d",
}


class SessionError(Exception):
    """A part of the session that did not come up, with where to look."""


# ---------------------------------------------------------------------------------------------
# The window managers


def _fresh_home(folder):
    return {"HOME": folder}


def _fvwm3_config(folder):
    # fvwm3's own default configuration, with the style the README gives the sticker: without it
    # fvwm3 ignores "above".
    pathlib.Path(folder, "config").write_text(
        "Read /usr/share/fvwm3/default-config/config\n"
        "Style morvane-sticker EWMHUseStackingOrderHints\n")
    return {"FVWM_USERDIR": folder}


def _kwin_config(folder):
    # Two workspaces, as Plasma's desktop settings make them; kwin_x11 alone has one.
    pathlib.Path(folder, ".config").mkdir(exist_ok=True)
    pathlib.Path(folder, ".config", "kwinrc").write_text("[Desktops]\nNumber=2\nRows=1\n")
    return {"HOME": folder}


def _i3_config(folder):
    # i3's own default configuration without its first-start wizard, which would hold the
    # keyboard.
    pathlib.Path(folder, ".config", "i3").mkdir(parents=True, exist_ok=True)
    system = pathlib.Path("/etc/i3/config").read_text()
    pathlib.Path(folder, ".config", "i3", "config").write_text(
        "".join(line for line in system.splitlines(keepends=True)
                if "i3-config-wizard" not in line))
    return {"HOME": folder}


def _bspwm_config(folder):
    # bspwm has no workspaces without a configuration: three.
    rc = pathlib.Path(folder, ".config", "bspwm", "bspwmrc")
    rc.parent.mkdir(parents=True, exist_ok=True)
    rc.write_text("#!/bin/sh\nbspc monitor -d I II III\n")
    rc.chmod(0o755)
    return {"HOME": folder}


def _panel_shown(dpy):
    # herbstluftwm's default panel: a dzen2 window mapped at the top of the screen.
    from Xlib import X, error  # Xlib, only where it is wanted
    for child in dpy.screen().root.query_tree().children:
        try:
            names = child.get_wm_class()
            if names and "dzen2" in names and child.get_attributes().map_state == X.IsViewable:
                return True
        except error.XError:
            continue
    return False


def _openbox_arguments():
    # The system's configuration, not the user's (Alt+F4 closes the active window, Alt+drag
    # moves).
    system = "/etc/xdg/openbox/rc.xml"
    return ("--sm-disable",) + (("--config-file", system) if os.path.isfile(system) else ())


@dataclasses.dataclass(frozen=True)
class WindowManager:
    """How a window manager starts on a session's display, with the system's configuration and
    not the user's."""
    program: str
    arguments: tuple = ()
    # The option by which a new instance takes over from the running one; None when it has none.
    replace: str | None = "--replace"
    # It wants a session bus (dbus-run-session gives it one of its own, ending with it).
    bus: bool = False
    # Writes its configuration into a fresh folder and returns the variables that name it.
    configure: object = None
    # True, given an Xlib display, once what it starts besides itself is up (its panel).
    ready: object = None

    def command(self, replace=False, folder=None):
        """(words, environment) of the command that starts it; a configuration goes into
        FOLDER, or a fresh temporary folder."""
        words = [self.program, *(self.arguments() if callable(self.arguments) else
                                 self.arguments)]
        if replace:
            if self.replace is None:
                raise SessionError(f"{self.program} cannot replace a running instance")
            words.append(self.replace)
        if self.bus:
            words = ["dbus-run-session", "--"] + words
        environment = {}
        if self.configure is not None:
            if folder is None:
                folder = tempfile.mkdtemp(prefix=f"morvane-{self.program}.")
            os.makedirs(folder, exist_ok=True)
            environment = self.configure(folder)
        return words, environment


# Each window manager the tests run under, by the name the sessions and labels use (wm-NAME);
# adding one is one entry here. Each is the Debian package of its program's name.
WINDOW_MANAGERS = {
    "openbox": WindowManager("openbox", _openbox_arguments),
    # Without its compositor, as in the sessions that have no GPU for it, or with it.
    "xfwm4": WindowManager("xfwm4", ("--compositor=off", "--sm-client-disable"), bus=True),
    "xfwm4-composited": WindowManager("xfwm4", ("--compositor=on", "--sm-client-disable"),
                                      bus=True),
    "metacity": WindowManager("metacity", ("--sm-disable",), bus=True),
    "marco": WindowManager("marco", ("--sm-disable", "--no-composite"), bus=True),
    # Its own default configuration, in a fresh user folder.
    "fluxbox": WindowManager("fluxbox", replace=None, configure=_fresh_home),
    "fvwm3": WindowManager("fvwm3", configure=_fvwm3_config),
    "icewm": WindowManager("icewm", configure=_fresh_home),
    # KDE's window manager on X11 (Debian's kwin-x11).
    "kwin_x11": WindowManager("kwin_x11", bus=True, configure=_kwin_config),
    # The tiling ones (i3 is Debian's i3-wm); awesome with its bar at the top, herbstluftwm with
    # its rules for dialogs.
    "i3": WindowManager("i3", configure=_i3_config),
    "bspwm": WindowManager("bspwm", replace=None, configure=_bspwm_config),
    "awesome": WindowManager("awesome", configure=_fresh_home),
    "herbstluftwm": WindowManager("herbstluftwm", configure=_fresh_home, ready=_panel_shown),
}


def window_manager(name):
    try:
        return WINDOW_MANAGERS[name]
    except KeyError:
        raise SessionError(f"no window manager called {name} (known: "
                           f"{' '.join(WINDOW_MANAGERS)})") from None


# ---------------------------------------------------------------------------------------------
# Processes


def running(pid):
    """The process PID runs (a zombie has ended)."""
    try:
        with open(f"/proc/{pid}/stat", encoding="ascii", errors="replace") as stat:
            return stat.read().rsplit(") ", 1)[1][0] != "Z"
    except (OSError, IndexError, ValueError):
        return False


def command_line(pid):
    try:
        return pathlib.Path(f"/proc/{pid}/cmdline").read_bytes().replace(b"\0", b" ").decode(
            errors="replace")
    except OSError:
        return ""


def runs_as(pid, text):
    """PID is a running process whose command line holds TEXT, not another process that took
    the number of one that ended (a busy machine goes round its numbers within minutes)."""
    return bool(pid) and running(pid) and text in command_line(pid)


def group_members(group):
    members = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            fields = pathlib.Path(f"/proc/{entry}/stat").read_text(errors="replace")
            if int(fields.rsplit(") ", 1)[1].split()[2]) == group and running(int(entry)):
                members.append(int(entry))
        except (OSError, IndexError, ValueError):
            continue
    return members


def end_group(pid, text, seconds=END_SECONDS):
    """Ends the process PID that a session started in a process group of its own, with all it
    started there (a window manager's own bus and the services it started, say), when PID is
    still that process (TEXT in its command line) or has left members of its group behind:
    TERM, and KILL for what is left after SECONDS (xfwm4 with its compositor may hang on its way
    out, deaf to TERM)."""
    if not pid:
        return
    if not runs_as(pid, text) and (running(pid) or not group_members(pid)):
        return
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(pid, sig)
        except ProcessLookupError:
            return
        if wait_until(seconds, lambda: not group_members(pid)):
            return


def spawn(words, log, environment=None, extra_fds=()):
    """Starts a process of the session in a group (and session) of its own, which the command
    that started it does not wait for: no input, its output to LOG, appended."""
    env = dict(os.environ)
    env.update(environment or {})
    with open(log, "ab") as output:
        return subprocess.Popen(words, stdin=subprocess.DEVNULL, stdout=output,
                                stderr=subprocess.STDOUT, env=env, start_new_session=True,
                                pass_fds=extra_fds)


def log_tail(path, lines=5):
    try:
        text = pathlib.Path(path).read_text(errors="replace").strip().splitlines()
    except OSError:
        return ""
    return " | ".join(text[-lines:])


# ---------------------------------------------------------------------------------------------
# The X server


def display_free(number):
    return not (os.path.exists(f"/tmp/.X{number}-lock") or
                os.path.exists(f"/tmp/.X11-unix/X{number}"))


def start_xvfb(logs, base=DISPLAY_BASE, extra=()):
    """An Xvfb on the first free display of the hundred from :BASE on, its output in
    LOGS/xvfb.log. Returns (display, process) once the server accepts connections: it says so
    itself (-displayfd), and a server that lost the number to another one started meanwhile ends
    at once, when the next number is tried."""
    log = pathlib.Path(logs, "xvfb.log")
    for number in range(base, base + 100):
        if not display_free(number):
            continue
        reader, writer = os.pipe()
        try:
            process = spawn(["Xvfb", f":{number}", "-screen", "0",
                             f"{SCREEN[0]}x{SCREEN[1]}x24", "-dpi", str(DPI), *extra,
                             "-nolisten", "tcp", "-noreset", "-s", "0",
                             "-displayfd", str(writer)], log, extra_fds=(writer,))
        finally:
            os.close(writer)
        said = _read_line(reader, X_SECONDS)
        os.close(reader)
        if said == str(number) and process.poll() is None and x_answers(f":{number}"):
            return f":{number}", process
        process.kill()
        process.wait()
        if said is None and display_free(number):
            raise SessionError(f"Xvfb did not come up on :{number} within {X_SECONDS} s "
                               f"(see {log}: {log_tail(log)})")
    raise SessionError(f"no free display from :{base} on (see {log})")


def _read_line(fd, seconds):
    """The first line written to FD within SECONDS, without its end; None when none came (the
    writer ended or took too long)."""
    deadline = time.monotonic() + seconds
    data = b""
    while b"\n" not in data:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            return None
        chunk = os.read(fd, 64)
        if not chunk:
            return None
        data += chunk
    return data.split(b"\n", 1)[0].decode(errors="replace").strip()


def open_display(name, seconds=X_SECONDS):
    """A connection to the X server NAME, or None when it does not answer within SECONDS."""
    from Xlib import display as xdisplay, error  # Xlib, only where it is wanted

    def connect():
        try:
            return xdisplay.Display(name)
        except (error.DisplayError, error.ConnectionClosedError, OSError):
            return None

    return wait_until(seconds, connect)


def x_answers(name):
    dpy = open_display(name)
    if dpy is None:
        return False
    dpy.close()
    return True


def wm_check_window(dpy):
    """The window manager's check window that the root names (_NET_SUPPORTING_WM_CHECK) and
    which names itself, as a running window manager keeps it; None while there is none."""
    from Xlib import X, error
    atom = dpy.intern_atom("_NET_SUPPORTING_WM_CHECK")
    try:
        named = dpy.screen().root.get_full_property(atom, X.AnyPropertyType)
        if named is None or len(named.value) == 0:
            return None
        window = dpy.create_resource_object("window", int(named.value[0]))
        own = window.get_full_property(atom, X.AnyPropertyType)
    except error.XError:
        return None  # gone in the meantime: a window manager on its way out
    if own is not None and len(own.value) > 0 and int(own.value[0]) != window.id:
        return None
    return window.id


def wait_for_wm(display, process, log, old=None):
    """Waits until the window manager PROCESS has named a check window on DISPLAY (another
    than OLD, which the one it replaces named); returns it. Fails at once when the window
    manager ends."""
    dpy = open_display(display)
    if dpy is None:
        raise SessionError(f"the X server {display} does not answer")
    def named_or_ended():
        if process.poll() is not None:
            return True
        window = wm_check_window(dpy)
        return window if window not in (None, old) else None

    try:
        found = wait_until(WM_SECONDS, named_or_ended)
    finally:
        dpy.close()
    if process.poll() is not None:
        raise SessionError(f"the window manager ended with status {process.returncode} "
                           f"(see {log}: {log_tail(log)})")
    if not found:
        raise SessionError(f"the window manager named no check window within {WM_SECONDS} s "
                           f"(see {log}: {log_tail(log)})")
    return found


def start_wm(name, display, logs, folder, replace=False):
    """Window manager NAME on DISPLAY, its output in LOGS/NAME.log and its configuration (if it
    has one) in FOLDER; returns its process once it has named its check window."""
    words, environment = window_manager(name).command(replace, folder)
    environment["DISPLAY"] = display
    log = pathlib.Path(logs, f"{name}.log")
    old = None
    if replace:
        dpy = open_display(display)
        old = wm_check_window(dpy) if dpy else None
        if dpy:
            dpy.close()
    process = spawn(words, log, environment)
    wait_for_wm(display, process, log, old)
    ready = window_manager(name).ready
    if ready is not None:
        dpy = open_display(display)
        try:
            if not wait_until(WM_SECONDS, ready, dpy):
                raise SessionError(f"{name} did not bring up its panel within {WM_SECONDS} s "
                                   f"(see {log}: {log_tail(log)})")
        finally:
            dpy.close()
    return process


# ---------------------------------------------------------------------------------------------
# The bus and the Wine prefix


def start_bus(logs):
    """A private D-Bus session bus (it forks away on its own); returns (address, pid) once it
    answers a call."""
    log = pathlib.Path(logs, "dbus.log")
    try:
        with open(log, "ab") as errors:
            done = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1",
                                   "--print-pid=1"], stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=errors, timeout=BUS_SECONDS,
                                  check=False)
    except subprocess.TimeoutExpired:
        raise SessionError(f"the session bus did not start within {BUS_SECONDS} s "
                           f"(see {log})") from None
    said = done.stdout.decode(errors="replace").split()
    if done.returncode != 0 or len(said) != 2 or not said[1].isdigit():
        raise SessionError(f"the session bus did not start (see {log}: {log_tail(log)})")
    address, pid = said[0], int(said[1])

    def answers():
        try:
            return subprocess.run(["dbus-send", f"--bus={address}", "--print-reply",
                                   "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus.GetId"], capture_output=True,
                                  timeout=5, check=False).returncode == 0
        except subprocess.TimeoutExpired:
            return False

    if not wait_until(BUS_SECONDS, answers):
        raise SessionError(f"the session bus at {address} does not answer within "
                           f"{BUS_SECONDS} s (see {log})")
    return address, pid


def wine_environment(prefix):
    return dict(WINE_ENVIRONMENT, WINEPREFIX=str(prefix))


def make_wine_prefix(prefix, display, logs):
    """A fresh 64-bit prefix in PREFIX (any old one goes first), wineboot's output in
    LOGS/wineboot.log, with one server left running for all that the session's tests start, so
    that each start is quick."""
    env = dict(os.environ, DISPLAY=display, **wine_environment(prefix))
    log = pathlib.Path(logs, "wineboot.log")

    def run(words, seconds):
        with open(log, "ab") as output:
            try:
                return subprocess.run(words, env=env, stdin=subprocess.DEVNULL, stdout=output,
                                      stderr=subprocess.STDOUT, timeout=seconds,
                                      check=False).returncode == 0
            except subprocess.TimeoutExpired:
                return False

    if os.path.isdir(prefix):
        run(["wineserver", "-k"], 30)
        shutil.rmtree(prefix, ignore_errors=True)
    if not run(["wineboot", "-i"], WINEBOOT_SECONDS):
        raise SessionError(f"wineboot failed (see {log}: {log_tail(log)})")
    # A crash prints its report to the log instead of waiting in a dialog.
    if not run(["wine", "reg", "add", "HKCU\\Software\\Wine\\WineDbg", "/v", "ShowCrashDialog",
                "/t", "REG_DWORD", "/d", "0", "/f"], 120):
        raise SessionError(f"the prefix's registry could not be set (see {log})")
    run(["wineserver", "-w"], 120)
    start_wineserver(env)


def start_wineserver(env):
    """The prefix's server, persistent, its output nowhere: a server that held the output of
    the command that started it would keep a reader of that output (CTest) waiting."""
    subprocess.run(["wineserver", "-p"], env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60, check=False)


def end_wine(prefix):
    if prefix and os.path.isdir(prefix):
        env = dict(os.environ, **wine_environment(prefix))
        try:
            subprocess.run(["wineserver", "-k"], env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60,
                           check=False)
        except subprocess.TimeoutExpired:
            pass
        shutil.rmtree(prefix, ignore_errors=True)


# ---------------------------------------------------------------------------------------------
# A session in its folder


def read_env(folder):
    """The variables of the session in FOLDER (session.env, or the part written while it
    started), or None when none runs there."""
    for name in ("session.env", "session.env.part"):
        path = pathlib.Path(folder, name)
        if path.is_file():
            found = {}
            for line in path.read_text().splitlines():
                key, _, value = line.partition("=")
                found[key] = value
            return found
    return None


def _write_env(path, variables):
    path.write_text("".join(f"{key}={value}\n" for key, value in variables.items()))


def start(folder, wm, wine=False, bus=False, base=DISPLAY_BASE):
    """Starts a session in FOLDER (made afresh; a session an interrupted run left there ends
    first); returns its variables. On a failure what was started ends again."""
    stop(folder, quiet=True)
    shutil.rmtree(folder, ignore_errors=True)
    folder = pathlib.Path(folder).resolve()
    logs = folder / "logs"
    logs.mkdir(parents=True)
    (folder / "wm-pids").touch()
    window_manager(wm)
    part = folder / "session.env.part"
    variables = {"SESSION_DISPLAY": "", "SESSION_XVFB_PID": "", "SESSION_WM": wm,
                 "SESSION_WM_PID": "", "SESSION_BUS_ADDRESS": "", "SESSION_BUS_PID": "",
                 "SESSION_WINEPREFIX": str(folder / "wine-prefix") if wine else ""}
    try:
        display, xvfb = start_xvfb(logs, base)
        variables.update(SESSION_DISPLAY=display, SESSION_XVFB_PID=str(xvfb.pid))
        _write_env(part, variables)
        variables["SESSION_WM_PID"] = str(
            start_wm(wm, display, logs, folder / "wm-config").pid)
        _write_env(part, variables)
        if bus:
            address, pid = start_bus(logs)
            variables.update(SESSION_BUS_ADDRESS=address, SESSION_BUS_PID=str(pid))
            _write_env(part, variables)
        if wine:
            started = time.monotonic()
            make_wine_prefix(folder / "wine-prefix", display, logs)
            print(f"Wine prefix ready in {time.monotonic() - started:.0f} s")
    except SessionError:
        stop(folder, quiet=True)
        raise
    _write_env(folder / "session.env", variables)
    part.unlink()
    extras = (", Wine" if wine else "") + (", a session bus" if bus else "")
    print(f"session on display {display} with {wm}{extras}")
    return variables


def stop(folder, quiet=False):
    """Ends the session in FOLDER: its Wine programs and prefix, the window manager it started
    and any that a test started in its place, its bus and its X server."""
    variables = read_env(folder)
    if variables is None:
        return
    end_wine(variables.get("SESSION_WINEPREFIX"))
    program = window_manager(variables.get("SESSION_WM", "openbox")).program
    try:
        replaced = pathlib.Path(folder, "wm-pids").read_text().split()
    except OSError:
        replaced = []
    for pid in [variables.get("SESSION_WM_PID", "")] + replaced:
        if pid.isdigit():
            end_group(int(pid), program)
    bus = variables.get("SESSION_BUS_PID", "")
    if bus.isdigit() and runs_as(int(bus), "dbus-daemon"):
        os.kill(int(bus), signal.SIGTERM)
    xvfb = variables.get("SESSION_XVFB_PID", "")
    if xvfb.isdigit():
        end_group(int(xvfb), "Xvfb")
    for name in ("session.env", "session.env.part"):
        pathlib.Path(folder, name).unlink(missing_ok=True)
    shutil.rmtree(pathlib.Path(folder, "wm-config"), ignore_errors=True)
    if not quiet:
        print(f"session on display {variables.get('SESSION_DISPLAY')} ended")


def restart_wm(folder):
    """A new instance of the session's window manager replaces the running one, as a user's
    "--replace" does; returns its process id once it has named a check window of its own. The
    session's stop ends it too."""
    variables = read_env(folder)
    if variables is None:
        raise SessionError(f"no session runs in {folder}")
    name = variables["SESSION_WM"]
    process = start_wm(name, variables["SESSION_DISPLAY"], pathlib.Path(folder, "logs"),
                       pathlib.Path(folder, "wm-config"), replace=True)
    with open(pathlib.Path(folder, "wm-pids"), "a", encoding="ascii") as pids:
        pids.write(f"{process.pid}\n")
    return process.pid


def environment(folder):
    """The variables a test of the session in FOLDER runs with: DISPLAY, the bus's address and
    the WINE* variables; None when no session runs there."""
    variables = read_env(folder)
    if variables is None or not pathlib.Path(folder, "session.env").is_file():
        return None
    env = {"DISPLAY": variables["SESSION_DISPLAY"]}
    if variables.get("SESSION_BUS_ADDRESS"):
        env["DBUS_SESSION_BUS_ADDRESS"] = variables["SESSION_BUS_ADDRESS"]
    if variables.get("SESSION_WINEPREFIX"):
        env.update(wine_environment(variables["SESSION_WINEPREFIX"]))
    return env


# ---------------------------------------------------------------------------------------------
# A machine kept busy

BUSY_LOOP = "while :; do :; done"


def load_start(folder):
    load_stop(folder)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    pids = []
    for _ in range(os.cpu_count() or 1):
        pids.append(spawn(["sh", "-c", BUSY_LOOP], os.devnull).pid)
    pathlib.Path(folder, "pids").write_text("".join(f"{pid}\n" for pid in pids))
    print(f"{len(pids)} busy loops")


def load_stop(folder):
    path = pathlib.Path(folder, "pids")
    if not path.is_file():
        return
    for pid in path.read_text().split():
        if runs_as(int(pid), BUSY_LOOP):
            os.kill(int(pid), signal.SIGKILL)
    path.unlink()


# ---------------------------------------------------------------------------------------------

USAGE = ("usage: python3 -m rig.session start DIR WM [wine] [bus] [--base N] | stop DIR | "
         "restart-wm DIR | command WM [--replace] | env DIR | load-start DIR | load-stop DIR")


def main(argv):
    try:
        if len(argv) >= 3 and argv[0] == "start":
            options = argv[3:]
            base = DISPLAY_BASE
            if "--base" in options:
                at = options.index("--base")
                base = int(options[at + 1])
                del options[at:at + 2]
            if any(option not in ("wine", "bus") for option in options):
                print(USAGE, file=sys.stderr)
                return 2
            start(argv[1], argv[2], "wine" in options, "bus" in options, base)
            return 0
        if len(argv) == 2 and argv[0] in ("stop", "restart-wm", "load-start", "load-stop"):
            if argv[0] == "restart-wm":
                print(restart_wm(argv[1]))
            else:
                {"stop": stop, "load-start": load_start, "load-stop": load_stop}[argv[0]](argv[1])
            return 0
        if len(argv) == 2 and argv[0] == "env":
            env = environment(argv[1])
            if env is None:
                raise SessionError(f"no session runs in {argv[1]}")
            print("".join(f"export {key}={shlex.quote(value)}\n" for key, value in env.items()),
                  end="")
            return 0
        if len(argv) in (2, 3) and argv[0] == "command" and argv[2:] in ([], ["--replace"]):
            words, env = window_manager(argv[1]).command(len(argv) == 3)
            if env:
                words = ["env"] + [f"{key}={value}" for key, value in env.items()] + words
            sys.stdout.write("".join(f"{word}\0" for word in words))
            return 0
    except SessionError as problem:
        print(problem, file=sys.stderr)
        return 1
    print(USAGE, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
