"""The window managers' own ways with the program's windows: the sticker's states kept across
its dialogs (under each window manager of the matrix), the dialogs' frame functions, and the
Windows program on an X screen resized from outside. Each is a function of the scenario
(tests/rig/scenario.py) named as the scenario."""

from rig import desktop, x
from rig.scenario import PARKED, STEP_TIMEOUT

from desktop.scenarios import (EVERY_WORKSPACE, current_workspace_is, open_invalid_date_message,
                               start_stored, sticker_workspace)
from desktop.wine_scenarios import add_mode, connected_output, screen_is

LINUX_SCENARIOS = ["dialogs_say_move_and_close"]
WINE_SCENARIOS = ["display_resized_from_x_side"]
WM_SCENARIOS = ["states_hold_across_dialogs"]

MWM_HINTS_FUNCTIONS = 1  # the Motif hints' flag that says their functions count
MWM_FUNC_MOVE = 4
MWM_FUNC_CLOSE = 32


def states_kept(s):
    return sticker_workspace(s) == EVERY_WORKSPACE and s.sticker_topmost()


def states_everywhere(s, when):
    """The sticker is kept above and on every workspace: still there after a switch to the
    second one."""
    def shown():
        return (f"'{sticker_workspace(s)}' with states: "
                f"{x.prop_value(s.sticker, '_NET_WM_STATE')}")
    if not s.wait(STEP_TIMEOUT, states_kept, s):
        s.fail(f"{when} the sticker is on workspace {shown()}")
    x.run("xdotool", "set_desktop", "1")
    if not s.wait(STEP_TIMEOUT, current_workspace_is, 1):
        s.fail("no switch to the second workspace")
    if not s.wait(STEP_TIMEOUT, x.geometry, s.sticker):
        s.fail(f"{when} the sticker is not on the second workspace")
    if not s.wait(STEP_TIMEOUT, states_kept, s):
        s.fail(f"{when} on the second workspace the sticker is on {shown()}")
    x.run("xdotool", "set_desktop", "0")
    if not s.wait(STEP_TIMEOUT, current_workspace_is, 0):
        s.fail("no switch back to the first workspace")
    # openbox names the workspace in a popup for a while, which takes the keys meanwhile.
    dpy = desktop.open_display()
    for note in desktop.settle(dpy, PARKED):
        s.step(note)
    dpy.close()


def states_hold_across_dialogs(s):
    """The sticker stays above and on every workspace while the options dialog is open, after
    it is closed without applying, and after the about box (metacity and marco used to take it
    off the other workspaces when its dialog came, fluxbox to drop "above")."""
    v = s.values
    start_stored(s, "2030-01-01", -1, 0)
    states_everywhere(s, "at the start")
    dialog = s.open_options(v["ENGLISH_TITLE"])
    if not s.activate(dialog):
        s.fail("the dialog did not become the active window")
    states_everywhere(s, "while the options dialog is open")
    if not s.activate(dialog):
        s.fail("the dialog did not become the active window again")
    s.keys("alt+F4")
    s.wait_dialog_gone(v["ENGLISH_TITLE"])
    states_everywhere(s, "after the options dialog closed unapplied")
    about = s.open_about()
    s.keys("Escape")
    if not s.wait(STEP_TIMEOUT, s.about_gone, about):
        s.fail("the about box is still open after Escape")
    states_everywhere(s, "after the about box")
    s.exit_with_button()


def motif_functions(window):
    """The frame functions the window's Motif hints allow, when they name them; else None."""
    fields = x.prop_value(window, "_MOTIF_WM_HINTS").replace(",", " ").split()
    try:
        flags, functions = int(fields[0], 0), int(fields[1], 0)
    except (IndexError, ValueError):
        return None
    return functions if flags & MWM_HINTS_FUNCTIONS else None


def dialogs_say_move_and_close(s):
    """The options dialog and the invalid-date message say, in their Motif hints, that their
    frame moves and closes them, nothing else (no minimise, no maximise, no resize), and the
    window manager offers no maximise and no resize. (openbox offers to minimise them all the
    same: it ignores the hints' minimise and maximise functions on purpose.)"""
    v = s.values
    dialog, box = open_invalid_date_message(s, "2030-02-28", -2)
    for window in (dialog, box):
        name = x.title(window)
        functions = motif_functions(window)
        if functions != MWM_FUNC_MOVE | MWM_FUNC_CLOSE:
            s.fail(f"'{name}' says frame functions '{functions}' in its Motif hints, not move "
                   f"and close ({MWM_FUNC_MOVE | MWM_FUNC_CLOSE})")
        actions = x.prop_value(window, "_NET_WM_ALLOWED_ACTIONS")
        if "MAXIMIZE" in actions or "RESIZE" in actions:
            s.fail(f"the window manager offers '{name}': {actions}")
    if not s.activate(box):
        s.fail("the message did not become the active window")
    s.keys("Return")
    s.wait_dialog_gone(v["INVALID_TITLE"])
    s.close_by_keys(dialog, v["ENGLISH_TITLE"])
    s.exit_with_button()


def x_screen_size(s, width, height):
    """The X server's screen takes that size behind Wine's back (xrandr, as a desktop's display
    settings do); Wine sends no WM_DISPLAYCHANGE for it."""
    output = add_mode(width, height) if (width, height) != s.screen else connected_output()
    if output is None:
        return False
    s.step(f"X screen size {width}x{height}")
    return x.run("xrandr", "--output", output, "--mode", f"{width}x{height}") is not None


def display_resized_from_x_side(s):
    """The X screen shrinks under the Windows program from outside: the sticker docked right
    goes to the new right end, and the options dialog, which the smaller screen leaves partly
    outside, comes back whole onto it; grown again, the sticker goes back to the old right
    end."""
    v = s.values
    try:
        start_stored(s, "2030-01-01", -2, 0)
        right, small_right = s.screen[0] - v["STICKER_W"], 400 - v["STICKER_W"]
        s.click_sticker(v["DOCK_X"])
        s.wait_sticker_at(right, None, "after the dock press")
        s.sticker_x = right
        dialog = s.open_options(v["ENGLISH_TITLE"])
        if not x_screen_size(s, 400, 300):
            s.fail("the X screen did not change to 400x300")
        if not s.wait(STEP_TIMEOUT, screen_is, 400, 300):
            s.fail("the X screen is not 400x300")
        s.wait_sticker_at(small_right, 0, "docked right on a screen that became 400x300")
        if not s.wait(STEP_TIMEOUT, s.within_screen, dialog, 400, 300):
            s.fail(f"the dialog is at {x.geometry(dialog)}, partly outside the 400x300 screen")
        s.close_by_keys(dialog, v["ENGLISH_TITLE"])
        if not x_screen_size(s, *s.screen):
            s.fail("the X screen did not change back")
        s.wait_sticker_at(right, None, f"back at {s.screen[0]}x{s.screen[1]} docked right, "
                          f"expected {right}")
        s.sticker_x = right
        s.exit_with_button()
    finally:
        # The next scenarios need the whole screen again, however this one ends.
        x_screen_size(s, *s.screen)
