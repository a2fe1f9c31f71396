#!/usr/bin/python3
"""Real-window tests of the Linux program on a Wayland desktop, through XWayland, in a headless
compositor of its own:
- mutter, GNOME's compositor, which manages XWayland's windows as an X window manager does;
- sway, a wlroots compositor, in its own configuration without any rule for the program, which
  places the sticker itself there. sway refuses to run as root, so it runs as an ordinary user
  ($WAYLAND_USER, nobody unless set), who lets root's clients onto its display.
Checks the sticker's place, states, workspaces and stacking, and the dock button's move.

Usage: tests/desktop/run_wayland_tests.py mutter|sway PATH/TO/morvane-sticker OUTPUT-DIR
       tests/desktop/run_wayland_tests.py --list mutter|sway
WAYLAND_TESTS_ONLY="name ..." runs only the named scenarios.
Prints "PASS name" or "FAIL name: reason" per scenario and "N passed, N failed"; exits non-zero
when anything failed. Logs go to OUTPUT-DIR/logs/, screenshots to OUTPUT-DIR/screenshots/ and
the screen at a failure to OUTPUT-DIR/failures/NAME.png."""

import json
import os
import pathlib
import pwd
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))
from rig import session, x  # noqa: E402  (the tests' own package)
from rig.scenario import Failed, Scenario, now_ms  # noqa: E402
from rig.waits import wait_until  # noqa: E402

SCENARIOS = {
    "sway": ["sticker_place_and_stacking", "dock_moves_along_top_edge",
             "first_start_dialog_centred"],
    "mutter": ["sticker_under_mutter"],
}
STEP_TIMEOUT = 10
COMPOSITOR_SECONDS = 30
SCREEN = (1024, 768)

# No rule for the program: sway would put the sticker, had it managed it, back in the middle of
# the output whenever it asked for a new place; the program places it itself.
SWAY_CONFIG = """output HEADLESS-1 resolution 1024x768 position 0 0
xwayland force
"""


class SetupFailed(Exception):
    """The compositor could not be started."""


class Compositor:
    """A headless compositor with its XWayland, in a folder of its own (its sockets, its
    configuration, its screenshots) that belongs to its user."""

    def __init__(self, name, folder, logs):
        self.name = name
        self.folder = pathlib.Path(folder)
        self.logs = pathlib.Path(logs)
        self.process = None
        self.bus_pid = None
        self.swaysock = ""
        self.user = os.environ.get("WAYLAND_USER", "nobody") if name == "sway" else None
        self.folder.mkdir(mode=0o700)
        if self.user:
            try:
                pwd.getpwnam(self.user)
            except KeyError:
                raise SetupFailed(f"no user {self.user} to run sway as") from None
            shutil.chown(self.folder, self.user)
            os.chmod(self.folder.parent, 0o755)

    # --- sway ---------------------------------------------------------------------------------

    def as_user(self, *command, timeout=10):
        """The output of COMMAND run as sway's user, in its session; None when it failed."""
        return x.run("runuser", "-u", self.user, "--", "env", f"XDG_RUNTIME_DIR={self.folder}",
                     "WAYLAND_DISPLAY=wayland-1", f"SWAYSOCK={self.swaysock}",
                     f"DISPLAY={os.environ.get('DISPLAY', '')}", *command, timeout=timeout)

    def start_sway(self):
        config = self.folder / "config"
        config.write_text(SWAY_CONFIG)
        shutil.chown(config, self.user)
        env = {"PATH": os.environ["PATH"], "HOME": str(self.folder),
               "XDG_RUNTIME_DIR": str(self.folder), "WLR_BACKENDS": "headless",
               "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman"}
        with open(self.logs / "sway.log", "ab") as log:
            self.process = subprocess.Popen(
                ["runuser", "-u", self.user, "--", "env", "-i",
                 *[f"{key}={value}" for key, value in env.items()], "sway", "-c", str(config)],
                stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)

        def socket_answers():
            found = sorted(self.folder.glob("sway-ipc.*.sock"))
            if not found:
                return False
            self.swaysock = str(found[0])
            return self.as_user("swaymsg", "-t", "get_version") is not None

        if not self.wait_or_ended(socket_answers):
            raise SetupFailed("sway did not start (see logs/sway.log)")
        os.environ["SWAYSOCK"] = self.swaysock
        said = self.folder / "display"

        def xwayland_named():
            self.as_user("swaymsg", "exec", f"echo $DISPLAY >{said}")
            text = said.read_text().strip() if said.is_file() else ""
            return text or None

        display = self.wait_or_ended(xwayland_named)
        if not display:
            raise SetupFailed("sway's XWayland did not start")
        os.environ["DISPLAY"] = display

        # Root's clients may use sway's display once its user allows them.
        def open_to_us():
            return (self.as_user("xhost", f"+SI:localuser:{pwd.getpwuid(os.getuid()).pw_name}")
                    is not None and session.open_display(display, 1) is not None)

        if not self.wait_or_ended(open_to_us):
            raise SetupFailed(f"XWayland on {display} does not let us in")

    def tree_node(self, matches):
        """The first node of sway's tree for which MATCHES(node) holds, with the workspace it is
        on as "workspace"; None when there is none."""
        out = self.as_user("swaymsg", "-t", "get_tree")
        if out is None:
            return None

        def walk(node, workspace):
            if node.get("type") == "workspace":
                workspace = node.get("name")
            if node.get("type") in ("con", "floating_con") and matches(node):
                return dict(node, workspace=workspace)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                found = walk(child, workspace)
                if found:
                    return found
            return None

        return walk(json.loads(out), None)

    # --- mutter -------------------------------------------------------------------------------

    def start_mutter(self):
        # A session bus of its own, which ends with the run.
        address, self.bus_pid = session.start_bus(self.logs)
        env = dict(os.environ, XDG_RUNTIME_DIR=str(self.folder),
                   DBUS_SESSION_BUS_ADDRESS=address)
        log = self.logs / "mutter.log"
        with open(log, "ab") as output:
            self.process = subprocess.Popen(
                ["mutter", "--wayland", "--headless", "--virtual-monitor", "1024x768",
                 "--wayland-display=wayland-1"], env=env, stdin=subprocess.DEVNULL,
                stdout=output, stderr=subprocess.STDOUT)

        # mutter names its XWayland display and the file that authorizes its clients in its log.
        def display_named():
            said = re.search(r"Using public X11 display (:\d+)", log.read_text(errors="replace"))
            auth = sorted(self.folder.glob(".mutter-Xwaylandauth.*"))
            if not said or not auth:
                return None
            os.environ.update(DISPLAY=said.group(1), XAUTHORITY=str(auth[0]))
            return session.open_display(said.group(1), 1)

        dpy = self.wait_or_ended(display_named)
        if not dpy:
            raise SetupFailed("mutter's XWayland did not start (see logs/mutter.log)")
        managing = wait_until(STEP_TIMEOUT, session.wm_check_window, dpy)
        dpy.close()
        if not managing:
            raise SetupFailed("mutter does not manage XWayland's windows")

    # ------------------------------------------------------------------------------------------

    def wait_or_ended(self, condition):
        """Polls CONDITION until it holds or the compositor ends, for COMPOSITOR_SECONDS."""
        found = wait_until(COMPOSITOR_SECONDS, lambda: self.process.poll() is not None or
                           condition())
        return found if self.process.poll() is None else None

    def start(self):
        getattr(self, f"start_{self.name}")()

    def end(self):
        # sway through runuser, which hands it the signal; mutter, then its session bus.
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(session.END_SECONDS)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self.bus_pid and session.runs_as(self.bus_pid, "dbus-daemon"):
            os.kill(self.bus_pid, signal.SIGTERM)

    def shot(self, path, window=None):
        """The output as PNG: sway's by grim, taken by its user; under mutter (whose XWayland
        gives no picture of its root) WINDOW's own picture, put where it stands on the screen."""
        os.makedirs(os.path.dirname(str(path)), exist_ok=True)
        if self.name == "sway":
            taken = self.folder / "shot.png"
            if self.as_user("grim", str(taken)) is None:
                return False
            shutil.copy(taken, path)
            return True
        place = x.geometry(window) if window else None
        own = self.folder / "window.png"
        return (place is not None and
                x.run("import", "-window", str(window), f"png:{own}") is not None and
                x.run("convert", "-size", f"{SCREEN[0]}x{SCREEN[1]}", "xc:gray", str(own),
                      "-geometry", f"+{place[0]}+{place[1]}", "-composite", str(path))
                is not None)


class WaylandScenario(Scenario):
    """A scenario in the compositor: its screenshots are the compositor's."""

    def __init__(self, name, folder, compositor):
        super().__init__(name, folder)
        self.compositor = compositor

    def sticker_on_top(self):
        """The sticker's dock button shows on top at the top edge where the sticker stands (the
        top-left corner unless it was docked right): its silver face."""
        shot = str(self.dir / "top.png")
        return (self.compositor.shot(shot, self.sticker) and
                x.count_colour(shot, 16, 16, self.sticker_x + 2, 2, "C0C0C0") >= 40)

    def keep_top_shot(self, name):
        shutil.copy(self.dir / "top.png", self.out / "screenshots" / name)

    def sway_sticker(self):
        """The sticker's node in sway's tree: the program's window with the sticker's title."""
        return self.compositor.tree_node(
            lambda node: (node.get("window_properties") or {}).get("instance") ==
            "morvane-sticker" and node.get("name") == self.values["STICKER_NAME"])

    def sway_titled(self, title):
        return self.compositor.tree_node(lambda node: node.get("name") == title)

    def sway_sticker_is(self, expected):
        """The sticker's node has the place, size, stickiness and visibility EXPECTED (x, y, w,
        h, sticky, visible); returns the node."""
        node = self.sway_sticker()
        self.last_node = node
        return node if node and node_summary(node)[:6] == expected else None

    def wait_sway_sticker(self, expected, reason):
        node = self.wait(STEP_TIMEOUT, self.sway_sticker_is, expected)
        if not node:
            seen = node_summary(self.last_node) if self.last_node else "nothing"
            self.fail(f"{reason}: sway has the sticker as {seen}, expected {expected}")
        return node

    def find_wayland_sticker(self):
        self.sticker = self.wait(STEP_TIMEOUT, self.find_sticker)
        if not self.sticker:
            self.fail(f"no sticker window within {STEP_TIMEOUT} s")
        return x.geometry(self.sticker) or self.fail("the sticker is gone")

    def exit_at(self, left):
        x.click_at(left + self.values["EXIT_X"], self.values["BUTTON_Y"])
        if not self.wait(STEP_TIMEOUT, self.ended):
            self.fail("the exit button did not end the program")


def node_summary(node):
    rect = node["rect"]
    return (rect["x"], rect["y"], rect["width"], rect["height"], node.get("sticky"),
            node.get("visible"), node.get("workspace"))


# ---------------------------------------------------------------------------------------------
# Scenarios


def sticker_place_and_stacking(s):
    """The sticker stands at the top-left corner at its size, drawn, on every workspace, above
    another program's window, which sway tiles over the whole output. sway manages none of it:
    it is in none of sway's workspaces."""
    w, h = s.values["STICKER_W"], s.values["STICKER_H"]
    s.write_settings("2030-01-01", -1, 0)
    s.start_program()
    place = s.find_wayland_sticker()
    if place != (0, 0, w, h):
        s.fail(f"the X window is {place[2]}x{place[3]} at {place[0]},{place[1]}")
    if not s.wait(STEP_TIMEOUT, s.sticker_on_top):
        s.fail("the sticker is not drawn at the top-left corner")
    s.keep_top_shot("sticker-under-sway.png")
    node = s.sway_sticker()
    if node:
        s.fail(f"sway manages the sticker: {node_summary(node)}")
    s.compositor.as_user("swaymsg", "workspace", "2")
    if not s.wait(STEP_TIMEOUT, s.sticker_on_top):
        s.fail("on the second workspace the sticker is not drawn")
    s.compositor.as_user("swaymsg", "workspace", "1")
    s.helper(["xlogo"], os.devnull)
    if not s.wait(STEP_TIMEOUT, lambda: s.compositor.tree_node(
            lambda node: (node.get("window_properties") or {}).get("class") == "XLogo")):
        s.fail("the other program's window did not appear")
    if not s.wait(STEP_TIMEOUT, s.sticker_on_top):
        s.fail("the other program's window covers the sticker")
    s.keep_top_shot("sticker-over-a-tiled-window.png")
    s.exit_at(0)


def dock_moves_along_top_edge(s):
    """The dock button takes the sticker to the right end of the top edge, drawn there, and back.
    (sway centres a floating X window that asks for a new place: a sticker that sway managed
    went to the middle of the output and stayed there.)"""
    w, h = s.values["STICKER_W"], s.values["STICKER_H"]
    s.write_settings("2030-01-01", -1, 0)
    s.start_program()
    s.find_wayland_sticker()
    if not s.wait(STEP_TIMEOUT, s.sticker_on_top):
        s.fail("the sticker is not drawn at the top-left corner")
    right = SCREEN[0] - w
    for press, left in ((1, right), (2, 0)):
        s.click_sticker(s.values["DOCK_X"])
        if not s.wait(STEP_TIMEOUT, lambda: x.geometry(s.sticker) == (left, 0, w, h)):
            s.fail(f"after {press} press(es) the sticker is at {x.geometry(s.sticker)}, "
                   f"expected {left},0")
        s.sticker_x = left
        if not s.wait(STEP_TIMEOUT, s.sticker_on_top):
            s.fail(f"the sticker is not drawn at {left},0")
        if press == 1:
            s.keep_top_shot("sticker-docked-right-under-sway.png")
    s.exit_at(0)


def first_start_dialog_centred(s):
    """The first-start dialog is a floating window of sway's in the middle of the output, not
    sticky, while the sticker keeps its place."""
    title = s.values["ENGLISH_TITLE"]
    s.start_program()
    s.find_wayland_sticker()
    dialog = s.wait(STEP_TIMEOUT, s.sway_titled, title)
    if not dialog:
        s.fail(f"sway has no window titled '{title}'")
    summary = node_summary(dialog)
    s.step(f"sway has the dialog as {summary}")
    left, top, width, height, sticky = summary[:5]
    if abs(left + width // 2 - SCREEN[0] // 2) > 2 or abs(top + height // 2 - SCREEN[1] // 2) > 2:
        s.fail(f"the dialog is not in the middle: sway has it as {summary}")
    if sticky:
        s.fail(f"the dialog is sticky: {summary}")
    if x.geometry(s.sticker)[:2] != (0, 0):
        s.fail(f"the sticker went to {x.geometry(s.sticker)}")
    s.process.terminate()


def sticker_under_mutter(s):
    """mutter manages XWayland's windows as an X window manager does: the sticker stands at the
    top-left corner, drawn, kept above with no taskbar or pager entry on every workspace, stays
    above another program's window that is activated over it, and the dock button moves it to
    the right end of the top edge, where it stays through a workspace switch."""
    w, h = s.values["STICKER_W"], s.values["STICKER_H"]
    s.write_settings("2030-01-01", -1, 0)
    s.start_program()
    place = s.find_wayland_sticker()
    if place != (0, 0, w, h):
        s.fail(f"the sticker is {place[2]}x{place[3]} at {place[0]},{place[1]}")
    if not s.wait(STEP_TIMEOUT, s.sticker_on_top):
        s.fail("the sticker is not drawn")
    s.keep_top_shot("sticker-under-mutter.png")
    if not s.wait(STEP_TIMEOUT, s.sticker_topmost):
        s.fail("stored topmost, the sticker is not kept above")
    states = x.prop_line(s.sticker, "_NET_WM_STATE") or ""
    if "_NET_WM_STATE_SKIP_TASKBAR" not in states or "_NET_WM_STATE_SKIP_PAGER" not in states:
        s.fail(f"states: {states}")
    if not s.wait(STEP_TIMEOUT, lambda: (x.prop_line(s.sticker, "_NET_WM_DESKTOP") or "")
                  .rstrip().endswith(" = 4294967295")):
        s.fail("the sticker is not on every workspace")
    other = s.open_other_window("400x100+0+0")
    if not s.activate(other):
        s.fail(f"the other program's window ({other}) did not become active")
    if not s.wait(STEP_TIMEOUT, x.stacked_above, s.sticker, other):
        s.fail("the other program's window covers the sticker")
    right = SCREEN[0] - w
    s.click_sticker(s.values["DOCK_X"])
    s.wait_sticker_at(right, 0, "after the dock press")
    x.run("xdotool", "set_desktop", "1")
    s.wait_sticker_at(right, 0, "on the second workspace")
    x.run("xdotool", "set_desktop", "0")
    s.exit_at(right)


# ---------------------------------------------------------------------------------------------
# The run


def play(name, folder, compositor):
    """Plays scenario NAME in FOLDER; (passed, reason)."""
    scenario = WaylandScenario(name, folder, compositor)
    scenario.last_node = None
    try:
        globals()[name](scenario)
        return True, ""
    except Failed as failure:
        compositor.shot(scenario.out / "failures" / f"{name}.png", scenario.sticker)
        reason = str(failure)
        if scenario.process is not None and scenario.ended():
            reason += f" (the program had ended: see logs/{name}.log)"
        return False, reason
    finally:
        if scenario.process is not None and scenario.running():
            scenario.process.kill()
            scenario.process.wait()
        helpers = scenario.dir / "helper-pid"
        for pid in (helpers.read_text().split() if helpers.is_file() else []):
            try:
                os.kill(int(pid), signal.SIGTERM)
            except ProcessLookupError:
                pass


def main(argv):
    if len(argv) == 2 and argv[0] == "--list" and argv[1] in SCENARIOS:
        print("\n".join(SCENARIOS[argv[1]]))
        return 0
    if len(argv) != 3 or argv[0] not in SCENARIOS:
        print(f"usage: {sys.argv[0]} mutter|sway PATH/TO/morvane-sticker OUTPUT-DIR | "
              "--list mutter|sway", file=sys.stderr)
        return 2
    name, exe, out = argv
    out = pathlib.Path(out).resolve()
    exe = os.path.realpath(exe)
    for folder in ("failures", "screenshots", "logs"):
        shutil.rmtree(out / folder, ignore_errors=True)
    (out / "logs").mkdir(parents=True)
    (out / "screenshots").mkdir()

    def setup_failed(reason):
        print(f"FAIL setup: {reason}")
        print("0 passed, 1 failed")
        return 1

    if not os.path.isfile(exe):
        return setup_failed(f"no program at {exe}")
    tools = ["xdotool", "xprop", "xwininfo", "xlogo", "import", "convert", "Xwayland"]
    tools += ["sway", "swaymsg", "grim", "xhost", "runuser"] if name == "sway" else \
        ["mutter", "dbus-daemon", "dbus-send"]
    missing = [tool for tool in tools if shutil.which(tool) is None]
    if missing:
        return setup_failed(f"{' '.join(missing)} not installed")
    os.environ.update(KIND="linux", OUT=str(out), EXE=exe, EXE_CLASS="morvane-sticker")
    run_dir = pathlib.Path(tempfile.mkdtemp(prefix="morvane-wayland."))
    started = time.monotonic()
    compositor = None
    passed = failed = 0
    try:
        compositor = Compositor(name, run_dir / "session", out / "logs")
        compositor.start()
        print(f"{name} on its headless output, XWayland on {os.environ['DISPLAY']}")
        chosen = os.environ.get("WAYLAND_TESTS_ONLY", "").split() or SCENARIOS[name]
        for scenario in chosen:
            if scenario not in SCENARIOS[name]:
                print(f"FAIL {scenario}: no such scenario")
                failed += 1
                continue
            folder = run_dir / scenario
            began = now_ms()
            ok, reason = play(scenario, folder, compositor)
            for kept, target in (("program.log", f"{scenario}.log"),
                                 ("steps.log", f"{scenario}.steps")):
                if (folder / kept).is_file():
                    shutil.copy(folder / kept, out / "logs" / target)
            with open(out / "logs" / "timings.txt", "a", encoding="utf-8") as timings:
                timings.write(f"{scenario} {(now_ms() - began) / 1000:.1f} s\n")
            if ok:
                print(f"PASS {scenario}")
                passed += 1
            else:
                print(f"FAIL {scenario}: {reason}")
                failed += 1
    except (SetupFailed, session.SessionError) as problem:
        return setup_failed(str(problem))
    finally:
        if compositor is not None:
            compositor.end()
        shutil.rmtree(run_dir, ignore_errors=True)
    print(f"wayland stage took {time.monotonic() - started:.0f} s")
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
