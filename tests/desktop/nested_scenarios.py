"""The Linux program's scenarios in a nested X server (Xephyr, in a window of the test's
display): a window manager that refuses the sticker's place or is busy moving it (refusing_wm.c),
a screen that changes its size under the sticker or the first-start dialog, and several
monitors, joined by Xinerama or laid out through RandR (monitors.c), of which the sticker, the
dock button, the first-start dialog and the about box keep to the primary. Each is a function of
the scenario (tests/rig/scenario.py) named as the scenario."""

import os
import pathlib
import signal

from rig import x
from rig.scenario import START_TIMEOUT, STEP_TIMEOUT

from desktop.scenarios import start_stored

HERE = pathlib.Path(__file__).resolve().parent

LINUX_SCENARIOS = [
    "wm_refused_place_given_up",
    "wm_busy_move_undone",
    "display_resized_keeps_dock",
    "xinerama_primary_holds_the_sticker",
    "randr_primary_holds_the_sticker",
    "dialog_back_on_smaller_screen",
    "monitor_outside_a_shrunk_screen",
]
GAVE_UP = "window manager keeps"  # what the program says once when it leaves a place alone


def start_refusing_wm(s, *mode):
    """The stand-in window manager (refusing_wm.c) in a nested display; its process."""
    helper = s.dir / "refusing_wm"
    s.build("the stand-in window manager", ["gcc", "-std=c11", "-O2", "-o", str(helper),
                                            str(HERE / "refusing_wm.c"), "-lX11"])
    _, _, wm = s.start_nested_display([str(helper), *mode])
    log = s.dir / "nested-wm.log"
    if not s.wait(10, lambda: "ready" in log.read_text(errors="replace")):
        s.fail("the stand-in did not start")
    return wm


def times_said(s, text):
    return (s.dir / "program.log").read_text(errors="replace").count(text)


def wm_refused_place_given_up(s):
    """A window manager that refuses the sticker's place and answers every move back with its
    own (as xfwm4 did with an ordinary window, 10 px below the top edge, trading moves with the
    program for ever): a stand-in window manager in a nested X server does so. The program gives
    up after a few attempts, says so once on stderr, and then leaves the window manager's place
    alone."""
    v = s.values
    start_refusing_wm(s)
    start_stored(s, "2030-01-01", -2, 0)
    right = x.screen_size()[0] - v["STICKER_W"]
    s.click_sticker(v["DOCK_X"])
    s.wait_sticker_at(right, 10, f"after the dock press, expected {right},10")
    if not s.wait(STEP_TIMEOUT, lambda: times_said(s, GAVE_UP)):
        s.fail("the program did not say that it gave up")
    moves = x.structure_events(s.sticker, 0.5)
    s.step(f"{moves} ConfigureNotify in 0.5 s after giving up")
    if moves != 0:
        s.fail(f"the program and the window manager still trade moves: {moves} in 0.5 s")
    if not s.sticker_at(right, 10):
        s.fail(f"the sticker went on to {s.sticker_place()}")
    # The next press asks for the other end afresh; the window manager refuses again, and the
    # program says nothing more.
    s.sticker_x = right
    s.step(f"click at {right + v['DOCK_X']},20")
    x.click_at(right + v["DOCK_X"], 20)
    s.wait_sticker_at(0, 10, "after the next press, expected 0,10")
    said = times_said(s, GAVE_UP)
    if said != 1:
        s.fail(f"the program said {said} times that it gave up, expected once")
    if not s.running():
        s.fail("the program ended")


def wm_busy_move_undone(s):
    """A window manager busy moving the sticker by itself (as while the user holds it in an
    Alt+drag, where xfwm4 with its compositor left it 10 px down) drops the program's move back
    without a word: a stand-in moves the sticker to 300,300 and drops every request for a
    second. The program asks again, and once the window manager takes requests again the
    sticker is back at the top."""
    wm = start_refusing_wm(s, "drag")
    start_stored(s, "2030-01-01", -2, 0)
    s.step("the window manager moves the sticker to 300,300 and is busy for a second")
    os.kill(wm.pid, signal.SIGUSR1)
    if not s.wait(5, s.sticker_at, 300, 300):
        s.fail("the stand-in did not move the sticker")
    s.wait_sticker_at(0, 0, "the window manager's move leaves it there")
    if times_said(s, GAVE_UP):
        s.fail("the program gave up on a window manager that was only busy")
    s.exit_with_button()


def resize_nested(s, outer, window, width, height):
    s.step(f"the screen becomes {width} x {height}")
    x.run("env", f"DISPLAY={outer}", "xdotool", "windowsize", str(window), str(width),
          str(height))


def display_resized_keeps_dock(s):
    """The X screen takes a new size under the sticker docked right, as when the resolution
    changes (1024 x 768 to 800 x 600): a resizable nested X server, whose window is resized,
    stands in for the display. The sticker moves to the new right end of the top edge with its
    arrow unchanged, and the next press takes it to the left end."""
    v = s.values
    outer, window, _ = s.start_nested_openbox()
    start_stored(s, "2030-01-01", -1, 0)
    right = x.screen_size()[0] - v["STICKER_W"]
    s.click_sticker(v["DOCK_X"])
    s.wait_sticker_at(right, None, "after the dock press")
    s.sticker_x = right
    s.wait_sticker_drawn()
    arrow = s.dir / "arrow-left.png"
    s.dock_picture(arrow)
    resize_nested(s, outer, window, 800, 600)
    small_right = 800 - v["STICKER_W"]
    s.wait_sticker_at(small_right, 0, f"after the screen became 800 x 600, expected "
                      f"{small_right},0")
    s.sticker_x = small_right
    s.wait_sticker_drawn()
    if not s.dock_picture_is(arrow):
        s.fail("the dock button's arrow changed")
    s.click_sticker(v["DOCK_X"])
    s.wait_sticker_at(0, 0, "after the next press")
    s.sticker_x = 0
    s.exit_with_button()


def dialog_back_on_smaller_screen(s):
    """The screen shrinks under the first-start dialog (a nested X server whose window is
    resized to 400 x 300), which it leaves partly outside: the dialog comes back whole onto the
    screen, the sticker stays at the top-left, and Enter still applies the dialog."""
    v = s.values
    outer, window, _ = s.start_nested_openbox()
    s.start_and_find_sticker()
    dialog = s.wait_for_dialog(v["ENGLISH_TITLE"])
    resize_nested(s, outer, window, 400, 300)
    if not s.wait(STEP_TIMEOUT, s.within_screen, dialog, 400, 300):
        s.fail(f"the dialog is at {x.geometry(dialog)}, partly outside the 400x300 screen")
    if not s.sticker_at(0, 0):
        s.fail(f"the sticker went to {s.sticker_place()}")
    if not s.activate(dialog):
        s.fail("the dialog did not become the active window")
    s.keys("Return")
    s.wait_dialog_gone(v["ENGLISH_TITLE"])
    if not (s.work / "Quelbin.dat").is_file():
        s.fail("Enter closed the dialog but wrote no Quelbin.dat")
    s.exit_with_button()


# --- Several monitors ---------------------------------------------------------------------------

def sticker_at_top_of(s, top):
    """The program's bar at the top edge of a monitor whose top is at TOP; its id."""
    for window in s.windows():
        place = x.geometry(window)
        if place and place[1] == top and place[3] < 40 and place[2] > 100:
            return window
    return None


def bar_drawn(s, left, top):
    """The sticker's button pictures show at LEFT, TOP."""
    shot = str(s.dir / "bar-check.png")
    if not x.screenshot(shot):
        return False
    size = s.values["PICTURE_SIZE"]
    return all(x.count_colour(shot, size, size, left + int(picture),
                              top + s.values["PICTURE_TOP"], "C0C0C0") >= 40
               for picture in str(s.values["PICTURE_LEFTS"]).split())


def click_bar(s, left, top, button_x):
    at = (left + button_x, top + s.values["BUTTON_Y"])
    s.step(f"click at {at[0]},{at[1]}")
    x.click_at(*at)


def first_start_on(s, monitor):
    """Starts the program without settings on a display whose primary monitor is MONITOR
    (x, y, w, h): the sticker comes at its top edge, the first-start dialog in its middle, and
    Enter applies it."""
    v = s.values
    left, top, width, height = monitor
    (s.work / "Quelbin.dat").unlink(missing_ok=True)
    s.start_program()
    s.sticker = s.wait(START_TIMEOUT, sticker_at_top_of, s, top)
    if not s.sticker:
        s.fail(f"no sticker at the primary's top edge within {START_TIMEOUT} s "
               f"(windows: {s.titles_seen()})")
    dialog = s.wait_for_dialog(v["ENGLISH_TITLE"])
    cx, cy = s.dialog_client(dialog)
    x0, y0 = left + (width - v["DIALOG_W"]) // 2, top + (height - v["DIALOG_H"]) // 2
    if abs(cx - x0) > 3 or abs(cy - y0) > 3:
        s.fail(f"the dialog's client area is at {cx},{cy}, not centred on the primary monitor "
               f"(about {x0},{y0})")
    if not s.activate(dialog):
        s.fail("the dialog did not become the active window")
    s.keys("Return")
    s.wait_dialog_gone(v["ENGLISH_TITLE"])


def keeps_to_primary(s, monitor):
    """The sticker, docked left, stands at the top-left of the primary MONITOR, the dock button
    takes it to that monitor's right end and back, the about box opens centred on it, and the
    exit button ends the program."""
    v = s.values
    left, top, width, height = monitor
    right = left + width - v["STICKER_W"]
    s.wait_sticker_at(left, top, f"not at the primary monitor's top-left {left},{top}")
    if not s.wait(STEP_TIMEOUT, bar_drawn, s, left, top):
        s.fail(f"the sticker at {left},{top} is not drawn")
    click_bar(s, left, top, v["DOCK_X"])
    s.wait_sticker_at(right, top, f"docked right, not at the primary's right end {right},{top}")
    click_bar(s, right, top, v["DOCK_X"])
    s.wait_sticker_at(left, top, f"docked left again, not at {left},{top}")
    click_bar(s, left, top, v["ABOUT_X"])
    about = s.wait(STEP_TIMEOUT, s.find_sized, v["ABOUT_W"], v["ABOUT_H"])
    if not about:
        s.fail(f"no about box of {v['ABOUT_W']}x{v['ABOUT_H']} (windows: {s.titles_seen()})")
    place = x.geometry(about)
    x0, y0 = left + (width - v["ABOUT_W"]) // 2, top + (height - v["ABOUT_H"]) // 2
    if place is None or abs(place[0] - x0) > 3 or abs(place[1] - y0) > 3:
        s.fail(f"the about box is at {place}, not centred on the primary monitor "
               f"(about {x0},{y0})")
    s.keys("Escape")
    if not s.wait(STEP_TIMEOUT, s.about_gone, about):
        s.fail("the about box is still open after Escape")
    click_bar(s, left, top, v["EXIT_X"])
    if not s.wait(STEP_TIMEOUT, s.ended):
        s.fail("the exit button did not end the program")


def xinerama_primary_holds_the_sticker(s):
    """Two monitors joined by Xinerama, whose first head is the primary (a nested X server with
    two screens): the primary on the right of the other, a larger primary below a smaller one,
    and a desktop whose (0,0) lies on no monitor. The sticker, the dock button, the first-start
    dialog and the about box keep to the primary, whatever lies at the desktop's (0,0)."""
    outer = s.env["DISPLAY"]
    for primary, other in (((1024, 0, 1280, 800), "0,0"), ((0, 768, 1280, 800), "0,0"),
                           ((1024, 0, 1280, 800), "0,200")):
        left, top, width, height = primary
        s.step(f"primary {width}x{height} at {left},{top}, the other monitor 1024x768 at {other}")
        s.use_display(outer)
        s.start_nested_openbox(["-origin", f"{left},{top}", "-screen", f"{width}x{height}",
                                "-origin", other, "-screen", "1024x768", "+xinerama"])
        first_start_on(s, primary)
        keeps_to_primary(s, primary)


def randr_primary_holds_the_sticker(s):
    """RandR's primary monitor, which need not be the first one listed (`monitors.c` lays the
    monitors out on a nested X server, as the desktop's display settings do): the sticker, the
    dock button, the first-start dialog and the about box keep to it."""
    helper = s.dir / "monitors"
    s.build("the monitors helper", ["gcc", "-std=c11", "-O2", "-o", str(helper),
                                    str(HERE / "monitors.c"), "-lX11", "-lXrandr"])
    s.start_nested_openbox(["-screen", "1000x700"])
    if x.run(str(helper), "LEFT=400x600+0+0", "*RIGHT=600x700+400+0") is None:
        s.fail("the monitors could not be laid out")
    primary = (400, 0, 600, 700)
    first_start_on(s, primary)
    keeps_to_primary(s, primary)


def monitor_outside_a_shrunk_screen(s):
    """A screen made smaller (xrandr -s) under two Xinerama monitors whose primary is on the
    right: the server goes on naming the primary where it was, now wholly outside the screen. The
    sticker comes back onto the screen at its top-left instead of staying out of sight, and its
    exit button ends the program."""
    v = s.values
    s.start_nested_openbox(["-origin", "1024,0", "-screen", "1280x800", "-origin", "0,0",
                            "-screen", "1024x768", "+xinerama"])
    s.write_settings("2030-01-01", -1, 0)
    s.start_and_find_sticker()
    s.wait_sticker_at(1024, 0, "not at the primary monitor's top-left 1024,0")
    if not s.wait(STEP_TIMEOUT, bar_drawn, s, 1024, 0):
        s.fail("the sticker at 1024,0 is not drawn")
    s.step("the screen becomes 1024 x 768")
    if x.run("xrandr", "-s", "1024x768") is None:
        s.fail("xrandr could not make the screen 1024 x 768")
    s.wait_sticker_at(0, 0, "after the screen became 1024 x 768 (the primary named outside it)")
    s.sticker_x = 0
    if not s.wait(STEP_TIMEOUT, bar_drawn, s, 0, 0):
        s.fail("the sticker at 0,0 is not drawn")
    click_bar(s, 0, 0, v["EXIT_X"])
    if not s.wait(STEP_TIMEOUT, s.ended):
        s.fail("the exit button did not end the program")
