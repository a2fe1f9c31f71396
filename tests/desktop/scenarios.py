"""The scenarios both programs share (the Linux program natively, the Windows program under Wine):
the first start, the settings file, the options dialog and its messages, the stacking, the dock
button, the exit and about buttons, the German title, a window manager's move and the modal
dialog brought forward; and a restart of the window manager, the Linux program's alone. Each is
a function of the scenario (tests/rig/scenario.py) named as the scenario."""

import datetime
import os
import shutil

from rig import x
from rig.scenario import PARKED, STEP_TIMEOUT, now_ms
from rig.settings import settings_bytes

# Run by both programs, and by the Linux program under valgrind.
SCENARIOS = [
    "first_start",
    "first_start_enter_saves_today",
    "first_start_close_saves_nothing",
    "invalid_date_message",
    "read_only_file_not_replaced",
    "apply_not_on_top",
    "dock_button_moves_sticker",
    "exit_button_ends_program",
    "about_box_centred_and_escape",
    "german_options_title",
    "wm_move_undone",
    "modal_dialog_comes_forward",
]
# The Linux program's alone.
LINUX_SCENARIOS = ["wm_restart_keeps_states"]
# What a window manager decides, run under each window manager of the matrix: the sticker's
# place at the top edge, above set and cleared, the dock button, Alt+drag, a restart of the
# window manager and the modal dialog brought to the front.
WM_SCENARIOS = [
    "first_start_enter_saves_today",
    "apply_not_on_top",
    "dock_button_moves_sticker",
    "wm_move_undone",
    "wm_restart_keeps_states",
    "modal_dialog_comes_forward",
]
EVERY_WORKSPACE = "4294967295"  # _NET_WM_DESKTOP of a window on every workspace


# --- Steps --------------------------------------------------------------------------------

def start_stored(s, day, insert_after, language):
    """The sticker started with those settings stored, drawn at the left end."""
    s.write_settings(day, insert_after, language)
    s.start_and_find_sticker()
    s.wait_sticker_drawn()


def apply_by_enter(s, window, title):
    if not s.activate(window):
        s.fail(f"the window titled '{title}' did not become the active window")
    s.keys("Return")
    s.wait_dialog_gone(title)


def new_popup(before):
    """A window that no window manager frames (a list, a tip) shown since BEFORE was taken."""
    return [window for window, _ in x.popups() if window not in before]


def open_invalid_date_message(s, day, insert_after):
    """Starts the sticker with the target DAY stored (in April 2030), opens the options dialog,
    picks day 31 and applies: the impossible date's message comes up. Returns the options dialog
    and the message."""
    start_stored(s, day, insert_after, 0)
    dialog = s.open_options(s.values["ENGLISH_TITLE"])
    if not s.activate(dialog):
        s.fail("the options dialog did not become the active window")
    # A click drops the day list and gives it the focus; Escape folds it up again; End picks
    # day 31.
    before = [window for window, _ in x.popups()]
    at = s.dialog_point(dialog, "DayTxt")
    s.step(f"click the day list at {at[0]},{at[1]}")
    x.click_at(*at)
    if not s.wait(STEP_TIMEOUT, new_popup, before):
        s.fail("the day list did not drop down")
    s.keys("Escape")
    if not s.wait(STEP_TIMEOUT, lambda: not new_popup(before)):
        s.fail("Escape did not fold the day list up")
    s.keys("End", "Return")
    return dialog, s.wait_for_dialog(s.values["INVALID_TITLE"])


def save_sticker_shot(s, name, source=None):
    s.save_shot(name, s.sticker_x, 0, s.values["STICKER_W"], s.values["STICKER_H"], source)


def dialog_centred(s, dialog):
    """The options dialog's client area stands in the middle of the screen (the window with
    Wine's frame is centred, so the client area's middle lies up to a caption below)."""
    v = s.values
    cx, cy = s.dialog_client(dialog)
    place = x.geometry(dialog)
    s.step(f"options dialog: X window {place} with its client area at {cx},{cy}")
    if place[2] <= v["DIALOG_W"] + 2 and place[3] <= v["DIALOG_H"] + 2 and \
            place[2:] != (v["DIALOG_W"], v["DIALOG_H"]):
        s.fail(f"the dialog's client area is {place[2]}x{place[3]}, "
               f"expected {v['DIALOG_W']}x{v['DIALOG_H']}")
    mx, my = cx + v["DIALOG_W"] // 2, cy + v["DIALOG_H"] // 2
    sw, sh = s.screen
    if not (abs(mx - sw // 2) <= 3 and sh // 2 <= my <= sh // 2 + 20):
        s.fail(f"dialog not centred: client area centre at {mx},{my} (window {place})")


# --- The first start --------------------------------------------------------------------------

def first_start(s):
    """First start, no settings file: the sticker stands at the top-left corner at its design
    size, drawn as designed, and the options dialog opens by itself, centred, with its English
    title."""
    v = s.values
    s.start_and_find_sticker()
    place = x.geometry(s.sticker)
    if place != (0, 0, v["STICKER_W"], v["STICKER_H"]):
        s.fail(f"sticker at {place}, expected 0,0 size {v['STICKER_W']}x{v['STICKER_H']}")
    dialog = s.wait_for_dialog(v["ENGLISH_TITLE"])
    s.expect_exact_titles(dialog, v["ENGLISH_TITLE"])
    s.wait_sticker_drawn()
    shot = s.dir / "sticker-check.png"
    screenshots = s.out / "screenshots"
    screenshots.mkdir(parents=True, exist_ok=True)
    shutil.copy(shot, screenshots / "first-start.png")
    save_sticker_shot(s, "sticker", str(shot))
    x.run("convert", str(screenshots / "sticker.png"), "-filter", "point", "-resize", "400%",
          str(screenshots / "sticker-x4.png"))
    s.save_dialog_shot("options-dialog", dialog, str(shot))
    dialog_centred(s, dialog)
    s.expect_no_files("while the first-start dialog is open")


def first_start_enter_saves_today(s):
    """Enter in the first-start dialog applies: it writes the 13-byte file with today's date,
    topmost and English, and closes the dialog; the program goes on running, and the sticker
    takes input again: its options button opens the dialog afresh."""
    v = s.values
    before = datetime.date.today()
    s.start_and_find_sticker()
    s.apply_first_start_with_enter()
    after = datetime.date.today()
    have = (s.work / "Quelbin.dat").read_bytes()
    if have not in (settings_bytes(before, -1, 0), settings_bytes(after, -1, 0)):
        s.fail(f"Quelbin.dat holds {have.hex()}, expected {settings_bytes(after, -1, 0).hex()} "
               "(today, topmost, English)")
    if not s.running():
        s.fail("the program ended after applying")
    if not s.find_sticker():
        s.fail("the sticker is gone after applying")
    dialog = s.open_options(v["DESIGN_TITLE"])
    apply_by_enter(s, dialog, v["DESIGN_TITLE"])
    s.exit_with_button()
    if (s.work / "Quelbin.dat").read_bytes() != have:
        s.fail(f"after the exit Quelbin.dat holds {(s.work / 'Quelbin.dat').read_bytes().hex()},"
               f" expected {have.hex()}")


def first_start_close_saves_nothing(s):
    """Closing the first-start dialog with the title bar's close (Alt+F4) stores nothing; a
    settings file of the wrong length found at start is deleted first."""
    v = s.values
    (s.work / "Quelbin.dat").write_bytes(settings_bytes("2030-01-01", -1, 0) + b"\0")
    s.start_and_find_sticker()
    dialog = s.wait_for_dialog(v["ENGLISH_TITLE"])
    s.expect_no_files("a 14-byte settings file at start")
    s.close_by_keys(dialog, v["ENGLISH_TITLE"])
    if not s.running():
        s.fail("the program ended when the dialog was closed")
    s.wait_sticker_drawn()
    s.expect_no_files("after closing the first-start dialog")
    s.exit_with_button()
    s.expect_no_files("after the exit")


# --- The options dialog's messages --------------------------------------------------------------

def invalid_date_message(s):
    """An impossible date (31 April) brings up the message box; after it is dismissed the dialog
    is still open with the focus on the day list, and a valid day then applies."""
    v = s.values
    _, box = open_invalid_date_message(s, "2030-04-30", -1)
    s.save_dialog_shot("invalid-date", box)
    if not s.find_titled(v["ENGLISH_TITLE"]):
        s.fail("the options dialog closed behind the message box")
    s.expect_settings("with the message box open", "2030-04-30", -1, 0)
    apply_by_enter(s, box, v["INVALID_TITLE"])
    dialog = s.find_titled(v["ENGLISH_TITLE"])
    if not dialog:
        s.fail("the options dialog closed when the message was dismissed")
    s.expect_settings("after the message", "2030-04-30", -1, 0)
    # The focus is back on the day list: Home picks day 01, Enter (with Ctrl) applies.
    if not s.activate(dialog):
        s.fail("the options dialog did not become active again")
    s.keys("Home", "ctrl+Return")
    s.wait_dialog_gone(v["ENGLISH_TITLE"])
    s.expect_settings("after applying 01 Apr 2030", "2030-04-01", -1, 0)
    s.exit_with_button()


def file_mode(path):
    return f"{os.stat(path).st_mode & 0o777:o}"


def read_only_file_not_replaced(s):
    """A read-only settings file (no write permission in its mode, which Wine shows the Windows
    program as the read-only attribute) is not replaced: applying says "Settings not saved" and
    the file keeps its bytes and mode, with nothing left beside it. Once it may be written
    again, the next apply saves and closes the dialog; on Linux the file is replaced with its
    mode kept."""
    v = s.values
    path = s.work / "Quelbin.dat"
    s.write_settings("2030-04-30", -1, 0)
    path.chmod(0o444)
    inode = path.stat().st_ino
    s.start_and_find_sticker()
    s.wait_sticker_drawn()
    dialog = s.open_options(v["ENGLISH_TITLE"])
    if not s.activate(dialog):
        s.fail("the options dialog did not become the active window")
    s.keys("Return")
    box = s.wait_for_dialog(v["NOT_SAVED_TITLE"])
    s.save_dialog_shot("read-only-message", box)
    s.expect_settings("with the message box open", "2030-04-30", -1, 0)
    if file_mode(path) != "444":
        s.fail(f"the read-only file's mode is {file_mode(path)} after the failed save")
    left = sorted(os.listdir(s.work))
    if left != ["Quelbin.dat"]:
        s.fail(f"the failed save left '{' '.join(left)}'")
    apply_by_enter(s, box, v["NOT_SAVED_TITLE"])
    dialog = s.find_titled(v["ENGLISH_TITLE"])
    if not dialog:
        s.fail("the options dialog closed when the message was dismissed")
    path.chmod(0o640)
    if not s.activate(dialog):
        s.fail("the options dialog did not become the active window again")
    s.keys("Return")
    s.wait_dialog_gone(v["ENGLISH_TITLE"])
    s.expect_settings("after the apply", "2030-04-30", -1, 0)
    if s.kind == "linux":
        if path.stat().st_ino == inode:
            s.fail("the apply did not save")
        if file_mode(path) != "640":
            s.fail(f"the saved file's mode is {file_mode(path)}, expected 640")
    s.exit_with_button()


# --- The stacking and the dock ----------------------------------------------------------------

def apply_not_on_top(s):
    """Stored topmost, the sticker goes above the other windows after start; applying the
    options (with the apply button) with the check box cleared stores -2 and takes that away at
    once."""
    v = s.values
    s.write_settings("2030-01-01", -1, 0)
    s.start_and_find_sticker()
    if not s.wait(STEP_TIMEOUT, s.sticker_topmost):
        s.fail("stored topmost, the sticker is not kept above")
    dialog = s.open_options(v["ENGLISH_TITLE"])
    if not s.activate(dialog):
        s.fail("the options dialog did not become the active window")
    check = s.dialog_point(dialog, "OnTopChk", box=True)
    apply = s.dialog_point(dialog, "Command1")
    s.step(f"click the check box at {check[0]},{check[1]}, the apply button at "
           f"{apply[0]},{apply[1]}")
    x.click_at(*check)
    x.click_at(*apply)
    s.wait_dialog_gone(v["ENGLISH_TITLE"])
    s.expect_settings("after applying with the check box cleared", "2030-01-01", -2, 0)
    if not s.wait(STEP_TIMEOUT, lambda: not s.sticker_topmost()):
        s.fail("the sticker is still kept above after applying")
    if s.kind == "linux":
        # Not on top, the sticker lies among the other windows: one activated over its left end
        # covers it.
        other = s.open_other_window("100x100+0+0")
        if not s.activate(other):
            s.fail("the other program's window did not become active")
        if not s.wait(STEP_TIMEOUT, x.stacked_above, other, s.sticker):
            s.fail("not on top, the sticker stays above another program's active window")
    s.exit_with_button()


def dock_button_moves_sticker(s):
    """The dock button moves the sticker to the right end of the top edge and back; it never
    moves vertically, and the button's arrow turns with every move."""
    v = s.values
    start_stored(s, "2030-01-01", -1, 0)
    arrow = s.dir / "arrow-right.png"
    s.dock_picture(arrow)
    right = s.screen[0] - v["STICKER_W"]
    size = (v["STICKER_W"], v["STICKER_H"])
    s.click_sticker(v["DOCK_X"])
    place = s.wait_sticker_at(right, None, f"after one press, expected {right},0")
    if place[1] != 0 or place[2:] != size:
        s.fail(f"after one press the sticker is {place}")
    s.sticker_x = right
    s.wait_sticker_drawn()
    if not s.wait(STEP_TIMEOUT, s.dock_picture_differs, arrow):
        s.fail("the dock button shows the same arrow at the right end")
    save_sticker_shot(s, "sticker-right")
    s.click_sticker(v["DOCK_X"])
    place = s.wait_sticker_at(0, None, "after two presses, expected 0,0")
    if place[1] != 0 or place[2:] != size:
        s.fail(f"after two presses the sticker is {place}")
    s.sticker_x = 0
    if not s.wait(STEP_TIMEOUT, s.dock_picture_is, arrow):
        s.fail("back at the left end the dock button does not show the right arrow again")
    s.exit_with_button()


# --- The exit and about buttons, the German title ----------------------------------------------

def exit_button_ends_program(s):
    """The exit button ends the program at once and writes nothing."""
    start_stored(s, "2030-01-01", -2, 0)
    s.exit_with_button()
    if not s.wait(STEP_TIMEOUT, lambda: not s.windows()):
        s.fail("windows are left after the exit")
    s.expect_settings("after the exit", "2030-01-01", -2, 0)
    files = sorted(os.listdir(s.work))
    if files != ["Quelbin.dat"]:
        s.fail(f"the working directory holds '{' '.join(files)}' after the exit")


def about_box_centred_and_escape(s):
    """The about button opens the about box centred on the screen, black apart from its texts
    and pictures; Escape closes it after showing the pressed exit image for a moment. Opened
    again, it closes at once when the sticker is clicked (on its text, which does nothing)."""
    v = s.values
    start_stored(s, "2030-01-01", -1, 0)
    about = s.open_about()
    place = x.geometry(about)
    if place is None:
        s.fail("the about box vanished")
    if place[2:] != (v["ABOUT_W"], v["ABOUT_H"]):
        s.fail(f"about box is {place[2]}x{place[3]}, expected {v['ABOUT_W']}x{v['ABOUT_H']}")
    x0, y0 = (s.screen[0] - v["ABOUT_W"]) // 2, (s.screen[1] - v["ABOUT_H"]) // 2
    if abs(place[0] - x0) > 3 or abs(place[1] - y0) > 3:
        s.fail(f"about box at {place[0]},{place[1]}, expected about {x0},{y0} (centred)")
    shot = str(s.dir / "about.png")
    if not s.wait(STEP_TIMEOUT, x.screenshot, shot):
        s.fail("no screenshot")
    black = x.count_colour(shot, v["ABOUT_W"], v["ABOUT_H"], place[0], place[1], "000000")
    if black <= v["ABOUT_W"] * v["ABOUT_H"] // 2:
        s.fail(f"about box: only {black} pixels black")
    s.save_shot("about", place[0], place[1], v["ABOUT_W"], v["ABOUT_H"], shot)
    # Wine hands the key to the window that Windows deems focused, whichever X window has the X
    # focus (the window manager does not focus a window that opens right after a click
    # elsewhere).
    pressed = now_ms()
    s.keys("Escape")
    if not s.wait(STEP_TIMEOUT, s.about_gone, about):
        s.fail("the about box is still open after Escape")
    took = now_ms() - pressed
    if took < 150:
        s.fail(f"the about box closed {took} ms after Escape, expected about 200 ms")
    if not s.running():
        s.fail("the program ended with the about box")
    about = s.open_about()
    s.click_sticker(v["STICKER_W"] // 2)
    if not s.wait(STEP_TIMEOUT, s.about_gone, about):
        s.fail("the about box stays open when the sticker is clicked")
    s.exit_with_button()


def german_options_title(s):
    """With German stored, the options dialog opened from the sticker carries the German title,
    and the sticker behind it keeps counting."""
    v = s.values
    start_stored(s, "2030-01-01", -1, 1)
    save_sticker_shot(s, "sticker-german")
    dialog = s.open_options(v["GERMAN_TITLE"])
    s.expect_exact_titles(dialog, v["GERMAN_TITLE"])
    s.save_dialog_shot("options-dialog-german", dialog)
    # The seconds go on counting on the sticker while the modal dialog is open (the pointer
    # moves away first, so that no tip lies over the text).
    x.mousemove(*PARKED)
    before = s.dir / "text-before.png"
    s.text_of_sticker(before)
    if not s.wait(3, s.sticker_text_changed, before):
        s.fail("the sticker's text did not change within 3 s while the dialog was open")
    s.close_by_keys(dialog, v["GERMAN_TITLE"])
    s.expect_settings("after closing the dialog", "2030-01-01", -1, 1)
    s.exit_with_button()


# --- The window manager -------------------------------------------------------------------------

def wm_move_undone(s):
    """The window manager's Alt+drag moves the sticker; the program puts it back at once, and
    the dock button then moves it along the top edge, not along the line where it was
    dropped."""
    v = s.values
    start_stored(s, "2030-01-01", -2, 0)
    s.step("alt+drag the sticker from 140,10 to 400,300")
    x.run("xdotool", "mousemove", "140", "10", "keydown", "alt", "mousedown", "1", "mousemove",
          "250", "150", "mousemove", "400", "300", "mouseup", "1", "keyup", "alt")
    s.wait_sticker_at(0, 0, "after the window manager's move")
    right = s.screen[0] - v["STICKER_W"]
    s.click_sticker(v["DOCK_X"])
    s.wait_sticker_at(right, 0, f"after the dock press, expected {right},0")
    s.sticker_x = right
    s.exit_with_button()


def modal_dialog_comes_forward(s):
    """The first-start dialog is covered by another program's window, and the user clicks the
    sticker: the dialog comes to the front and becomes the active window, as an owner's modal
    dialog does on Windows; Enter then applies it in view."""
    v = s.values
    s.start_and_find_sticker()
    dialog = s.wait_for_dialog(v["ENGLISH_TITLE"])
    other = s.open_other_window("700x500+162+134")
    if not s.activate(other):
        s.fail("the other program's window did not become active")
    # xfwm4 and metacity keep a modal dialog above other programs' windows: there it cannot
    # hide.
    if not s.wait(3, x.stacked_above, other, dialog):
        if s.wm == "openbox":
            s.fail("the other program's window does not cover the dialog")
        s.step(f"{s.wm} keeps the modal dialog above the other program's window")
    s.click_sticker(v["STICKER_W"] // 2)
    if not s.wait(STEP_TIMEOUT, lambda: x.active_window() == dialog):
        s.fail(f"after the click on the sticker the active window is {x.active_window()}, "
               "not the dialog")
    if not s.wait(STEP_TIMEOUT, x.stacked_above, dialog, other):
        s.fail("the dialog is active but stays behind the other program's window")
    s.keys("Return")
    s.wait_dialog_gone(v["ENGLISH_TITLE"])
    if not (s.work / "Quelbin.dat").is_file():
        s.fail("Enter closed the dialog but wrote no Quelbin.dat")
    s.exit_with_button()


def sticker_workspace(s):
    return x.prop_value(s.sticker, "_NET_WM_DESKTOP")


def current_workspace_is(number):
    return (x.run("xdotool", "get_desktop") or "").strip() == str(number)


def wm_restart_keeps_states(s):
    """A window manager that starts anew (replacing the one that ran, as after an update or a
    crash) learns the sticker's states and place again: above, no taskbar or pager entry,
    every workspace, and the right end of the top edge where the dock button put it."""
    v = s.values
    start_stored(s, "2030-01-01", -1, 0)
    right = s.screen[0] - v["STICKER_W"]
    s.click_sticker(v["DOCK_X"])
    s.wait_sticker_at(right, None, "after the dock press")
    s.sticker_x = right
    if not s.wait(STEP_TIMEOUT, lambda: sticker_workspace(s) == EVERY_WORKSPACE):
        s.fail("not on every workspace before the restart")
    s.step("restart the window manager")
    if not s.restart_wm():
        s.fail("the window manager did not start anew")
    if not s.wait(STEP_TIMEOUT, lambda: sticker_workspace(s) == EVERY_WORKSPACE):
        s.fail(f"after the restart the sticker is on workspace '{sticker_workspace(s)}', "
               "not on every one")
    if not s.wait(STEP_TIMEOUT, s.sticker_topmost):
        s.fail("after the restart the sticker is not kept above")
    states = x.prop_line(s.sticker, "_NET_WM_STATE") or ""
    if "_NET_WM_STATE_SKIP_TASKBAR" not in states or "_NET_WM_STATE_SKIP_PAGER" not in states:
        s.fail(f"after the restart: {states}")
    s.wait_sticker_at(right, 0, f"after the restart, expected {right},0")
    x.run("xdotool", "set_desktop", "1")
    if not s.wait(STEP_TIMEOUT, current_workspace_is, 1):
        s.fail("no switch to the second workspace")
    if not s.wait(STEP_TIMEOUT, x.geometry, s.sticker):
        s.fail("the sticker vanished with the workspace switch")
    x.run("xdotool", "set_desktop", "0")
    s.wait(STEP_TIMEOUT, current_workspace_is, 0)
    s.exit_with_button()
