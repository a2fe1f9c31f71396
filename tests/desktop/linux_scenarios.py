"""More scenarios of the Linux program: how the desktop lists its windows and frames its dialog,
its tooltips, the dialog's keyboard, coarse screens, a system without fonts, a time zone that
changes while it runs, and the files it leaves alone. Each is a function of the scenario
(tests/rig/scenario.py) named as the scenario; run_desktop_tests.py plays them (LINUX_SCENARIOS,
tests/desktop/catalogue.py)."""

import os
import pathlib
import shutil
import signal
import subprocess

from rig import description, x
from rig.scenario import PARKED, START_TIMEOUT, STEP_TIMEOUT, now_ms, wm_command

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent

# Run by the Linux runs; WM_SCENARIOS under each window manager too (the stacking the keyboard
# switches back on is the window manager's to carry out).
LINUX_SCENARIOS = [
    "sticker_window_states",
    "about_links_open_targets",
    "about_link_launch_failures",
    "about_box_lost_focus",
    "exit_status_zero",
    "display_connection_lost",
    "sticker_at_192_dpi",
    "window_names_and_class",
    "options_dialog_fixed_frame",
    "exit_click_read_with_the_closing_enter",
    "tooltips_follow_the_pointer",
    "dialog_keyboard_order",
    "focus_marks_within_the_dialog",
    "date_lists_drop_within_the_screen",
    "keyboard_tick_sets_above",
    "sticker_at_72_dpi",
    "no_fonts_configured",
    "zone_file_change_followed",
    "system_zone_change_followed",
    "zone_file_turns_into_a_pipe",
    "no_preference_files",
    "sticker_over_other_windows",
    "dock_keeps_top_edge",
    "i3_started_after_the_sticker",
]
WM_SCENARIOS = ["sticker_window_states", "keyboard_tick_sets_above", "sticker_over_other_windows",
                "dock_keeps_top_edge"]
EVERY_WORKSPACE = "4294967295"  # _NET_WM_DESKTOP of a window on every workspace


def sticker_workspace(s):
    return x.prop_value(s.sticker, "_NET_WM_DESKTOP")


def current_workspace_is(number):
    return (x.run("xdotool", "get_desktop") or "").strip() == str(number)


def sticker_window_states(s):
    """The sticker has no taskbar or pager entry, stays on every workspace (it is still on the
    screen after a switch to another one) and is kept above the others while the stored
    stacking says so."""
    s.write_settings("2030-01-01", -1, 0)
    s.start_and_find_sticker()
    if not s.wait(STEP_TIMEOUT, s.sticker_topmost):
        s.fail("stored topmost, the sticker is not kept above")
    states = x.prop_line(s.sticker, "_NET_WM_STATE") or ""
    if "_NET_WM_STATE_SKIP_TASKBAR" not in states:
        s.fail(f"no skip-taskbar state: {states}")
    if "_NET_WM_STATE_SKIP_PAGER" not in states:
        s.fail(f"no skip-pager state: {states}")
    if not s.wait(STEP_TIMEOUT, lambda: sticker_workspace(s) == EVERY_WORKSPACE):
        s.fail(f"the sticker is on workspace '{sticker_workspace(s)}', not on every one")
    x.run("xdotool", "set_desktop", "1")
    if not s.wait(STEP_TIMEOUT, current_workspace_is, 1):
        s.fail("the window manager did not switch to the second workspace")
    place = s.wait(STEP_TIMEOUT, x.geometry, s.sticker)
    if not place:
        s.fail("the sticker vanished with the workspace switch")
    if place[:2] != (0, 0):
        s.fail(f"on the second workspace the sticker is at {place[0]},{place[1]}")
    s.wait_sticker_drawn()
    x.run("xdotool", "set_desktop", "0")
    s.wait(STEP_TIMEOUT, current_workspace_is, 0)
    s.exit_with_button()


# --- The about box --------------------------------------------------------------------------

def opened_calls(s):
    """The stand-in opener's calls so far: each one's arguments."""
    folder = s.dir / "opened"
    calls = sorted(folder.glob("call-*"), key=lambda path: int(path.name.split("-")[1])) \
        if folder.is_dir() else []
    return [path.read_bytes().split(b"\0")[:-1] for path in calls]


def expect_opened(s, number, target):
    """The stand-in's call NUMBER got TARGET as its one and only argument."""
    calls = opened_calls(s)
    if len(calls) <= number:
        s.fail(f"the opener was not called a {number + 1}. time")
    if calls[number] != [target.encode()]:
        shown = "|".join(part.decode(errors="replace") for part in calls[number])
        s.fail(f"the opener got {shown}| instead of the one argument '{target}|'")


def zombie_children(s):
    """The program's children that have ended but were not reaped."""
    count = 0
    for stat in pathlib.Path("/proc").glob("[0-9]*/stat"):
        try:
            fields = stat.read_text().rsplit(") ", 1)[1].split()
        except (OSError, IndexError):
            continue
        if fields[1] == str(s.process.pid) and fields[0] == "Z":
            count += 1
    return count


def about_at(s, about):
    place = x.geometry(about)
    if place is None:
        s.fail("the about box vanished")
    return place[:2]


def click_about(s, origin, what):
    x_at, y_at = origin[0] + s.values[f"{what}_X"], origin[1] + s.values[f"{what}_Y"]
    s.step(f"click at {x_at},{y_at}")
    x.click_at(x_at, y_at)


def about_links_open_targets(s):
    """A click on each address hands exactly that address to the opener, as one argument
    whatever it holds (the test build's homepage has a blank, '&', ';' and a quote), and the
    opener's process does not stay behind as a zombie."""
    s.write_settings("2030-01-01", -2, 0)
    s.start_and_find_sticker()
    s.wait_sticker_drawn()
    about = s.open_about()
    origin = about_at(s, about)
    click_about(s, origin, "EMAIL")
    if not s.wait(STEP_TIMEOUT, lambda: len(opened_calls(s)) == 1):
        s.fail("a click on the e-mail address opened nothing")
    expect_opened(s, 0, f"mailto:{os.environ['AUTHOR_EMAIL']}")
    click_about(s, origin, "URL")
    if not s.wait(STEP_TIMEOUT, lambda: len(opened_calls(s)) == 2):
        s.fail("a click on the homepage opened nothing")
    expect_opened(s, 1, os.environ["AUTHOR_HOMEPAGE"])
    if not s.wait(STEP_TIMEOUT, lambda: zombie_children(s) == 0):
        s.fail(f"{zombie_children(s)} ended opener processes are not reaped")
    if x.geometry(about) is None:
        s.fail("the about box closed after the clicks on its links")
    s.exit_with_button()


def homepage_lit(s, origin):
    """The homepage address is lit: bold yellow."""
    shot = str(s.dir / "lit.png")
    v = s.values
    return x.screenshot(shot) and x.count_colour(shot, v["URL_W"], v["URL_H"],
                                                 origin[0] + v["URL_LEFT"],
                                                 origin[1] + v["URL_TOP"], "FFFF00") >= 5


def about_link_launch_failures(s):
    """An opener that fails, and no opener at all: the program runs on and the box stays as it
    was."""
    s.write_settings("2030-01-01", -2, 0)
    s.start_and_find_sticker(extra_env={"OPENER_STATUS": "3"})
    s.wait_sticker_drawn()
    about = s.open_about()
    origin = about_at(s, about)
    click_about(s, origin, "URL")
    if not s.wait(STEP_TIMEOUT, lambda: len(opened_calls(s)) == 1):
        s.fail("a click on the homepage opened nothing")
    if not s.wait(STEP_TIMEOUT, lambda: zombie_children(s) == 0):
        s.fail("the failed opener is not reaped")
    if not s.running():
        s.fail("the program ended when the opener failed")
    if x.geometry(about) is None:
        s.fail("the about box closed when the opener failed")
    s.exit_with_button()

    shutil.rmtree(s.dir / "opened", ignore_errors=True)
    s.start_and_find_sticker(path="/nonexistent")
    s.wait_sticker_drawn()
    about = s.open_about()
    origin = about_at(s, about)
    click_about(s, origin, "EMAIL")
    # The highlight following the pointer to the homepage shows that the click was handled.
    x.mousemove(origin[0] + s.values["URL_X"], origin[1] + s.values["URL_Y"])
    if not s.wait(STEP_TIMEOUT, homepage_lit, s, origin):
        s.fail("the homepage does not light up under the pointer")
    if not s.running():
        s.fail("the program ended when no opener was found")
    if x.geometry(about) is None:
        s.fail("the about box closed when no opener was found")
    if opened_calls(s):
        s.fail("something was opened without an opener on the PATH")
    s.exit_with_button()


def about_box_lost_focus(s):
    """Another program's window becoming active closes the about box at once."""
    s.write_settings("2030-01-01", -2, 0)
    s.start_and_find_sticker()
    s.wait_sticker_drawn()
    about = s.open_about()
    if not s.activate(about):
        s.fail("the about box did not become the active window")
    other = s.open_other_window("100x100+20+600")
    if not s.activate(other):
        s.fail("the other program's window did not become active")
    if not s.wait(STEP_TIMEOUT, s.about_gone, about):
        s.fail("the about box stays open behind another program")
    if not s.running():
        s.fail("the program ended with the about box")
    s.exit_with_button()


def exit_status_zero(s):
    """The exit button ends the process with status 0, whatever window is open."""
    s.write_settings("2030-01-01", -2, 0)
    s.start_and_find_sticker()
    s.wait_sticker_drawn()
    s.open_about()
    s.click_sticker(s.values["EXIT_X"])
    if not s.wait(STEP_TIMEOUT, s.ended):
        s.fail("the program still runs after the exit button")
    status = s.process.wait()
    if status != 0:
        s.fail(f"the program ended with status {status}, expected 0")


def display_connection_lost(s):
    """The X connection closes under the program (as when the session ends): it ends, by itself
    and not by a signal."""
    s.write_settings("2030-01-01", -2, 0)
    s.start_and_find_sticker()
    s.wait_sticker_drawn()
    s.step("close the program's X connection")
    if x.run("xkill", "-id", str(s.sticker)) is None:
        s.fail("xkill could not close the connection")
    if not s.wait(STEP_TIMEOUT, s.ended):
        s.fail("the program still runs without its display")
    status = s.process.wait()
    if status < 0:
        s.fail(f"the program was ended by signal {-status}")
    if (s.work / "core").exists():
        s.fail("the program left a core file")


def window_names_and_class(s):
    """The window list, the task switcher and screen tools name the sticker by the program's
    name and the about box by its heading, in both title properties; every window's class is
    the one the desktop entry names, so the desktop puts them under its launcher."""
    v = s.values
    s.write_settings("2030-01-01", -2, 0)
    sticker = s.start_and_find_sticker()
    s.expect_exact_titles(sticker, v["STICKER_NAME"])
    entry = ROOT / "src" / "ui" / "linux" / "morvane-sticker.desktop"
    want = next((line.split("=", 1)[1] for line in entry.read_text().splitlines()
                 if line.startswith("StartupWMClass=")), "")
    if not want:
        s.fail("the desktop entry names no StartupWMClass")
    wm_class = x.prop_value(sticker, "WM_CLASS")
    if wm_class != f'"{want}", "Morvane-sticker"':
        s.fail(f"the sticker's WM_CLASS is {wm_class}, expected \"{want}\", \"Morvane-sticker\"")
    about = s.open_about()
    s.expect_exact_titles(about, v["ABOUT_NAME"])
    if x.prop_value(about, "WM_CLASS") != wm_class:
        s.fail(f"the about box's WM_CLASS is {x.prop_value(about, 'WM_CLASS')}, "
               f"not the sticker's {wm_class}")
    s.keys("Escape")
    if not s.wait(STEP_TIMEOUT, s.about_gone, about):
        s.fail("the about box is still open after Escape")
    dialog = s.open_options(v["ENGLISH_TITLE"])
    if x.prop_value(dialog, "WM_CLASS") != wm_class:
        s.fail(f"the dialog's WM_CLASS is {x.prop_value(dialog, 'WM_CLASS')}, "
               f"not the sticker's {wm_class}")
    s.close_by_keys(dialog, v["ENGLISH_TITLE"])
    s.exit_with_button()


def exit_click_read_with_the_closing_enter(s):
    """Enter in the options dialog and a click on the exit button right after it, which the
    program reads in one go (as on a busy machine; here it is stopped while both come): the
    dialog applies and closes, and the click still ends the program."""
    v = s.values
    s.write_settings("2030-01-01", -2, 0)
    s.start_and_find_sticker()
    s.wait_sticker_drawn()
    dialog = s.open_options(v["ENGLISH_TITLE"])
    if not s.activate(dialog):
        s.fail("the options dialog did not become the active window")
    s.step("the program stopped: Enter, then a click on the exit button; the program goes on")
    os.kill(s.process.pid, signal.SIGSTOP)
    try:
        x.press_keys("Return")
        x.click_at(s.sticker_x + v["EXIT_X"], s.sticker_y + v["BUTTON_Y"])
    finally:
        os.kill(s.process.pid, signal.SIGCONT)
    if not s.wait(STEP_TIMEOUT, s.ended):
        s.fail(f"the program still runs {STEP_TIMEOUT} s after the click that came with the "
               "Enter that closed the dialog")
    s.expect_settings("after the apply", "2030-01-01", -2, 0)


def options_dialog_fixed_frame(s):
    """The options dialog is a fixed dialog: a dialog window that belongs to the sticker, of one
    size, that the window manager may move and close but not resize. Where the window manager
    offers to minimise or maximise it anyway (openbox minimises every dialog, fvwm3 also
    maximises), a minimised dialog, and the sticker with it, come back at once, and a maximised
    one goes back to its place: the program's windows have no minimised or maximised state.
    Enter applies it."""
    v = s.values
    s.write_settings("2030-01-01", -2, 0)
    sticker = s.start_and_find_sticker()
    s.wait_sticker_drawn()
    dialog = s.open_options(v["ENGLISH_TITLE"])
    kind = x.prop_value(dialog, "_NET_WM_WINDOW_TYPE")
    if kind != "_NET_WM_WINDOW_TYPE_DIALOG":
        s.fail(f"the dialog's window type is '{kind}'")
    owner = x.prop_value(dialog, "WM_TRANSIENT_FOR")
    try:
        owned = int(owner, 0) == sticker
    except ValueError:
        owned = False
    if not owned:
        s.fail(f"the dialog is transient for '{owner}', not for the sticker ({sticker:#x})")
    hints = x.prop_line(dialog, "WM_NORMAL_HINTS") or ""
    size = f"{v['DIALOG_W']} by {v['DIALOG_H']}"
    if f"minimum size: {size}" not in hints or f"maximum size: {size}" not in hints:
        s.fail(f"the dialog may take another size: {hints}")
    actions = x.prop_value(dialog, "_NET_WM_ALLOWED_ACTIONS")
    if ("_NET_WM_ACTION_MOVE" not in actions or "_NET_WM_ACTION_CLOSE" not in actions or
            "RESIZE" in actions):
        s.fail(f"the window manager allows the dialog: {actions}")
    s.save_dialog_shot("options-dialog-frame", dialog)
    # The window manager's unmapping is watched for: the dialog may be back before a poll sees
    # it gone, and a poll alone would not tell a dialog that came back from one never minimised.
    mapping = s.dir / "dialog-mapping"
    s.helper(["/usr/bin/python3", "-m", "rig", "watch-mapping", str(dialog), str(STEP_TIMEOUT)],
             mapping)
    if not s.wait(STEP_TIMEOUT, lambda: "ready" in mapping.read_text().split()):
        s.fail("the dialog's map state is not watched")
    s.step("minimise the dialog")
    x.run("xdotool", "windowminimize", str(dialog))
    if not s.wait(STEP_TIMEOUT, lambda: "unmapped" in mapping.read_text().split()):
        s.fail(f"the window manager did not minimise the dialog ({mapping.read_text().split()})")
    if not s.wait(STEP_TIMEOUT, lambda: x.geometry(dialog) and x.geometry(sticker)):
        s.fail("minimised, the dialog or the sticker stays hidden "
               f"(dialog: {x.prop_value(dialog, 'WM_STATE')})")
    # Maximised (as a pager may ask where the window manager offers it): the state goes again
    # and the dialog stays where it was.
    place = x.geometry(dialog)[:2]
    helper = s.dir / "net_wm_state"
    if subprocess.run(["gcc", "-O2", "-o", str(helper), str(HERE / "net_wm_state.c"), "-lX11"],
                      check=False).returncode != 0:
        s.fail("the state helper did not build")
    s.step("maximise the dialog")
    subprocess.run([str(helper), str(dialog), "_NET_WM_STATE_MAXIMIZED_VERT",
                    "_NET_WM_STATE_MAXIMIZED_HORZ"], check=False)
    if not s.wait(STEP_TIMEOUT, lambda: (x.geometry(dialog) or (None, None))[:2] == place):
        s.fail(f"maximised, the dialog is at {x.geometry(dialog)}, not at {place} "
               f"({x.prop_value(dialog, '_NET_WM_STATE')})")
    if not s.wait(STEP_TIMEOUT, lambda: "MAXIMIZED" not in x.prop_value(dialog, "_NET_WM_STATE")):
        s.fail(f"the dialog stays maximised: {x.prop_value(dialog, '_NET_WM_STATE')}")
    if not s.activate(dialog):
        s.fail("the dialog did not become the active window")
    s.keys("Return")
    s.wait_dialog_gone(v["ENGLISH_TITLE"])
    s.exit_with_button()


# --- Tooltips -------------------------------------------------------------------------------

def find_tip():
    """The program's tip: a mapped window on the screen that no window manager frames (the
    window manager's own such windows are 1 x 1 pixel, off the screen); its id and place."""
    for window, place in x.popups():
        if place[2] > 4 and place[3] > 4 and place[0] >= 0 and place[1] >= 0:
            return window, place
    return None


def tip_image(s, path):
    """Keeps the tip's pixels as they are on the screen now."""
    tip = find_tip()
    if tip is None:
        return False
    shot = str(s.dir / "tip-shot.png")
    return x.screenshot(shot) and x.crop(shot, str(path), *tip[1])


def tip_shows(s, image):
    now = s.dir / "tip-now.png"
    return tip_image(s, now) and x.same_image(str(image), str(now))


def hover_for_tip(s, x_at, name, attempts=3):
    """Rests the pointer on the sticker at X_AT until a tip shows; keeps it as NAME.png in the
    scenario's folder."""
    first, image = s.dir / "tip-a.png", s.dir / f"{name}.png"

    def settled():
        return tip_image(s, first) and tip_image(s, image) and x.same_image(str(first), str(image))

    for _ in range(attempts):
        x.mousemove(*PARKED)
        if not s.wait(STEP_TIMEOUT, lambda: find_tip() is None):
            s.fail("a tip stays on the screen with the pointer away")
        x.mousemove(x_at, s.values["BUTTON_Y"])
        if not s.wait(STEP_TIMEOUT, find_tip):
            s.fail(f"no tip shows over the sticker at x {x_at}")
        # The tip is drawn once it is mapped: the same pixels twice in a row. It goes by itself
        # after some seconds, which two screenshots can take on a busy machine: then the
        # pointer comes to it afresh.
        outcome = s.wait(STEP_TIMEOUT,
                         lambda: "settled" if settled() else "gone" if find_tip() is None else None)
        if outcome == "settled":
            return image
        if outcome is None:
            break
        s.step(f"the tip at x {x_at} went before two screenshots showed it the same")
    s.fail(f"the tip at x {x_at} does not settle")
    return image


def tooltips_follow_the_pointer(s):
    """Each button shows its own tip, also when the pointer goes straight from one button to the
    next; a tip goes by itself after some seconds while the pointer rests on its button."""
    v = s.values
    s.write_settings("2030-01-01", -2, 0)
    s.start_and_find_sticker()
    s.wait_sticker_drawn()
    exit_tip = hover_for_tip(s, v["EXIT_X"], "tip-exit")
    about_tip = hover_for_tip(s, v["ABOUT_X"], "tip-about")
    options_tip = hover_for_tip(s, v["OPTIONS_X"], "tip-options")
    (s.out / "screenshots").mkdir(parents=True, exist_ok=True)
    shutil.copy(options_tip, s.out / "screenshots" / "tip-options.png")
    if x.same_image(str(options_tip), str(exit_tip)):
        s.fail("the options and exit buttons show the same tip")
    s.step("move straight from the options button to the exit button")
    x.mousemove(v["EXIT_X"], v["BUTTON_Y"])
    if not s.wait(STEP_TIMEOUT, tip_shows, s, exit_tip):
        s.fail("moved straight to the exit button, the tip is not the exit button's")
    shutil.copy(s.dir / "tip-now.png", s.out / "screenshots" / "tip-exit-after-options.png")
    s.step("move straight from the exit button to the dock button, then to the about button")
    x.mousemove(v["DOCK_X"], v["BUTTON_Y"])
    if not s.wait(STEP_TIMEOUT, find_tip):
        s.fail("no tip over the dock button")
    x.mousemove(v["ABOUT_X"], v["BUTTON_Y"])
    if not s.wait(STEP_TIMEOUT, tip_shows, s, about_tip):
        s.fail("moved straight from the dock button to the about button, "
               "the tip is not the about button's")
    # The pointer rests on the about button: its tip goes after some seconds, not at once.
    shown = now_ms()
    if not s.wait(15, lambda: find_tip() is None):
        s.fail("the about button's tip stays up while the pointer rests on it")
    took = now_ms() - shown
    if took < 2000:
        s.fail(f"the tip went after {took} ms, expected some seconds")
    s.exit_with_button()


# --- The dialog's keyboard ------------------------------------------------------------------

def dialog_keyboard_order(s):
    """The dialog's keys as on the desktop's dialogs: the two language options are one tab stop,
    the arrow keys move between them and choose as they move, and Tab goes through the check
    box, day, month, apply button and year."""
    v = s.values
    s.write_settings("2030-01-01", -2, 0)
    s.start_and_find_sticker()
    s.wait_sticker_drawn()
    dialog = s.open_options(v["ENGLISH_TITLE"])
    if not s.activate(dialog):
        s.fail("the options dialog did not become the active window")
    # Down chooses German (the title follows at once), Up English again.
    s.keys("Down")
    s.wait_for_dialog(v["GERMAN_TITLE"])
    s.keys("Up")
    s.wait_for_dialog(v["ENGLISH_TITLE"])
    # From the chosen option: Tab to the check box (ticked), the day (31), the month (December),
    # the apply button, the year (2050); Shift+Tab back to the apply button, which Space presses.
    s.keys("Tab", "space", "Tab", "End", "Tab", "End", "Tab", "Tab", "End", "shift+Tab", "space")
    s.wait_dialog_gone(v["ENGLISH_TITLE"])
    s.expect_settings("after the keys", "2050-12-31", -1, 0)
    # Shift+Tab from the check box enters the options at the chosen one; Enter applies what is
    # stored unchanged. (A dialog made afresh with English stored has its design title.)
    dialog = s.open_options(v["DESIGN_TITLE"])
    if not s.activate(dialog):
        s.fail("the options dialog did not become the active window")
    s.keys("Right")
    s.wait_for_dialog(v["GERMAN_TITLE"])
    s.keys("Tab", "shift+Tab", "Left")
    s.wait_for_dialog(v["ENGLISH_TITLE"])
    s.keys("Return")
    s.wait_dialog_gone(v["ENGLISH_TITLE"])
    s.expect_settings("after choosing German and English again", "2050-12-31", -1, 0)
    s.exit_with_button()


def focus_marks_within_the_dialog(s):
    """In German the check box's caption is short and its left edge further right, so that its
    box runs past the dialog's right edge: its focus mark goes round its caption within the
    dialog, and the dialog's last columns stay as they were before the focus came to it."""
    v = s.values
    s.write_settings("2030-01-01", -2, 1)
    s.start_and_find_sticker()
    s.wait_sticker_drawn()
    dialog = s.open_options(v["GERMAN_TITLE"])
    if not s.activate(dialog):
        s.fail("the options dialog did not become the active window")
    place = x.geometry(dialog)
    if place is None:
        s.fail("the dialog window vanished")
    right = place[0] + place[2]
    _, middle = s.dialog_point(dialog, "OnTopChk")
    edge = (right - 4, middle - 8, 4, 17)  # the last four columns over the check box's rows
    box_x, _ = s.dialog_point(dialog, "OnTopChk", box=True)
    caption = (box_x - 10, middle - 8, 40, 17)  # the check box's mark and its caption's start
    crops = {name: str(s.dir / f"{name}.png") for name in
             ("edge-before", "edge-after", "caption-before", "caption-after")}
    shot = str(s.dir / "focus-before.png")
    if not (x.screenshot(shot) and x.crop(shot, crops["edge-before"], *edge)
            and x.crop(shot, crops["caption-before"], *caption)):
        s.fail("no screenshot of the dialog")
    s.keys("Tab")  # from the chosen option to the check box
    shot = str(s.dir / "focus-after.png")

    def marked():
        return x.screenshot(shot) and x.crop(shot, crops["caption-after"], *caption) and \
            not x.same_image(crops["caption-before"], crops["caption-after"])

    if not s.wait(STEP_TIMEOUT, marked):
        s.fail("Tab drew no focus mark on the check box")
    s.save_dialog_shot("check-box-focus-german", dialog, shot)
    if not x.crop(shot, crops["edge-after"], *edge):
        s.fail("no screenshot of the dialog")
    if not x.same_image(crops["edge-before"], crops["edge-after"]):
        s.fail("the check box's focus mark runs to the dialog's right edge "
               "(screenshots/check-box-focus-german.png)")
    s.keys("alt+F4")
    s.wait_dialog_gone(v["GERMAN_TITLE"])
    s.exit_with_button()


def screen_size():
    size = (x.run("xdotool", "getdisplaygeometry") or "").split()
    return (int(size[0]), int(size[1])) if len(size) == 2 else None


def list_at(s, dialog, name):
    """The middle of the options dialog's list NAME on the screen."""
    window = description.load()["windows"]["OptFrm"]
    frame = description.control(window, "Frame1")
    entry = description.control(window, name)
    middle = description.centre(entry, frame["top"])
    place = x.geometry(dialog)
    if place is None:
        s.fail("the options dialog is not on the screen")
    return place[0] + description.px(frame["left"]) + middle[0], place[1] + middle[1]


def dropped_list():
    """The open list: a mapped window that no window manager frames, larger than a tip's few
    pixels high; its place."""
    for _, place in x.popups():
        if place[2] > 4 and place[3] > 4:
            return place
    return None


def drop_list(s, dialog, name):
    """Opens the list NAME with a click; checks that it lies wholly on the screen and is at
    most a third of its height; its place."""
    at = list_at(s, dialog, name)
    s.step(f"click the list {name} at {at[0]},{at[1]}")
    x.click_at(*at)
    place = s.wait(STEP_TIMEOUT, dropped_list)
    if not place:
        s.fail(f"a click on the list {name} dropped nothing")
    # The list is drawn and settled: the same place twice in a row.
    if not s.wait(STEP_TIMEOUT, lambda: dropped_list() == place or None):
        s.fail(f"the list {name} does not settle ({dropped_list()})")
    screen = screen_size()
    left, top, width, height = place
    shot = s.dir / "screen.png"
    x.screenshot(str(shot))
    if left < 0 or top < 0 or left + width > screen[0] or top + height > screen[1]:
        shutil.copy(shot, s.dir / f"{name}-off-screen.png")
        s.fail(f"the list {name} at {place} runs off the {screen[0]}x{screen[1]} screen")
    if height * 3 > screen[1]:
        shutil.copy(shot, s.dir / f"{name}-too-high.png")
        s.fail(f"the list {name} is {height} px high, over a third of the screen's {screen[1]}")
    # The dialog with the list below it, as the screen shows them.
    frame = x.geometry(dialog)
    bottom = max(frame[1] + frame[3], top + height)
    s.save_shot(f"date_list_{name}", min(frame[0], left), min(frame[1], top),
                max(frame[0] + frame[2], left + width) - min(frame[0], left),
                bottom - min(frame[1], top), str(shot))
    return place


def list_closes(s, name, how):
    if not s.wait(STEP_TIMEOUT, lambda: dropped_list() is None):
        s.fail(f"the list {name} stays open after {how}")


def date_lists_drop_within_the_screen(s):
    """The options dialog's date lists drop down within the screen, a few items high: the day
    list of a 31-day month and the year list of 51 years. A click on an item chooses it, as do
    the arrows and Enter in the open list; Escape and a click beside the list close it unchanged.
    Applied, the file holds what was chosen."""
    v = s.values
    s.write_settings("2030-01-01", -2, 0)
    s.start_and_find_sticker()
    s.wait_sticker_drawn()
    dialog = s.open_options(v["ENGLISH_TITLE"])
    if not s.activate(dialog):
        s.fail("the options dialog did not become the active window")
    # The day list opens with day 1 at its top: the fifth row is day 5.
    left, top, width, height = drop_list(s, dialog, "DayTxt")
    rows = min(8, 31)
    row = (height - 2) / rows
    s.step("click the fifth day")
    x.click_at(left + width // 2, top + 1 + int(row * 4.5))
    list_closes(s, "DayTxt", "a click on an item")
    # The year list from the keys: two down and Enter.
    drop_list(s, dialog, "YearTxt")
    s.keys("Down", "Down", "Return")
    list_closes(s, "YearTxt", "Enter")
    # Escape and a click beside the list change nothing.
    drop_list(s, dialog, "YearTxt")
    s.keys("End", "Escape")
    list_closes(s, "YearTxt", "Escape")
    place = drop_list(s, dialog, "DayTxt")
    s.keys("Down")
    dialog_place = x.geometry(dialog)
    beside = (dialog_place[0] + dialog_place[2] - 4, dialog_place[1] + 4)
    if place[0] <= beside[0] < place[0] + place[2] and place[1] <= beside[1] < place[1] + place[3]:
        s.fail(f"the list {place} covers the dialog's corner {beside}")
    s.step(f"click beside the list at {beside[0]},{beside[1]}")
    x.click_at(*beside)
    list_closes(s, "DayTxt", "a click beside it")
    if not s.activate(dialog):
        s.fail("the options dialog is not the active window after the lists")
    s.keys("Return")
    s.wait_dialog_gone(v["ENGLISH_TITLE"])
    s.expect_settings("after the lists", "2032-01-05", -2, 0)
    s.exit_with_button()


def keyboard_tick_sets_above(s):
    """Stored not on top: Tab, Space and Enter in the options dialog tick the check box and
    apply, the file says on top and the sticker goes above other windows; the same keys again
    take it back among them. One run."""
    v = s.values
    s.write_settings("2030-01-01", -2, 0)
    s.start_and_find_sticker()
    s.wait_sticker_drawn()
    if s.sticker_topmost():
        s.fail("stored not on top, the sticker is kept above")
    dialog = s.open_options(v["ENGLISH_TITLE"])
    if not s.activate(dialog):
        s.fail("the options dialog did not become the active window")
    s.keys("Tab", "space", "Return")
    s.wait_dialog_gone(v["ENGLISH_TITLE"])
    s.expect_settings("after Tab, Space, Enter", "2030-01-01", -1, 0)
    if not s.wait(STEP_TIMEOUT, s.sticker_topmost):
        s.fail("ticked by the keyboard, the sticker is not kept above")
    dialog = s.open_options(v["DESIGN_TITLE"])
    if not s.activate(dialog):
        s.fail("the options dialog did not become the active window again")
    s.keys("Tab", "space", "Return")
    s.wait_dialog_gone(v["DESIGN_TITLE"])
    s.expect_settings("after the second Tab, Space, Enter", "2030-01-01", -2, 0)
    if not s.wait(STEP_TIMEOUT, lambda: not s.sticker_topmost()):
        s.fail("cleared by the keyboard, the sticker is still kept above")
    s.exit_with_button()


# --- The screen, the fonts, the clock, the files --------------------------------------------

def sticker_at_192_dpi(s):
    """At 192 DPI (Xft.dpi) the sticker is twice its 96-DPI size, crisp: its pictures grow by
    two, pixel for pixel; the dialog and the about box grow with it."""
    v = s.values
    if x.run("xprop", "-root", "-format", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
             "Xft.dpi:\t192\n") is None:
        s.fail("could not set Xft.dpi")
    s.start_program()
    w, h = 2 * v["STICKER_W"], 2 * v["STICKER_H"]
    s.sticker = s.wait(START_TIMEOUT, s.find_sized, w, h)
    if not s.sticker:
        s.fail(f"no sticker of {w}x{h} within {START_TIMEOUT} s (windows: {s.titles_seen()})")
    place = x.geometry(s.sticker)
    if place != (0, 0, w, h):
        s.fail(f"sticker at {place}, expected (0, 0, {w}, {h})")
    dialog = s.wait_for_dialog(v["ENGLISH_TITLE"])
    size = (x.geometry(dialog) or (0, 0, 0, 0))[2:]
    if size != (2 * v["DIALOG_W"], 2 * v["DIALOG_H"]):
        s.fail(f"the dialog's client area is {size[0]}x{size[1]}, "
               f"expected {2 * v['DIALOG_W']}x{2 * v['DIALOG_H']}")
    shot = str(s.dir / "shot-192.png")
    s.wait(STEP_TIMEOUT, x.screenshot, shot)
    # The exit button's raised picture: 16 x 16 pixels grown to 32 x 32, at its place in twips.
    exit_picture = description.control(description.load()["windows"]["ClockFrm"], "ActImg", 0)
    left, top = 2 * exit_picture["left"] // 15, 2 * exit_picture["top"] // 15
    grown, again = str(s.dir / "exit-192.png"), str(s.dir / "exit-192-again.png")
    x.crop(shot, grown, left, top, 32, 32)
    x.run("convert", grown, "-filter", "point", "-resize", "50%", "-filter", "point", "-resize",
          "200%", again)
    if not x.same_image(grown, again):
        s.fail("the exit button's picture at 192 DPI is not made of 2 x 2 blocks")
    s.save_shot("sticker-192", 0, 0, w, h, shot)
    s.save_dialog_shot("options-dialog-192", dialog, shot)
    if not s.activate(dialog):
        s.fail("the dialog did not become the active window")
    s.keys("Return")
    s.wait_dialog_gone(v["ENGLISH_TITLE"])
    s.step(f"click at {2 * v['ABOUT_X']},{2 * v['BUTTON_Y']}")
    x.click_at(2 * v["ABOUT_X"], 2 * v["BUTTON_Y"])
    about = s.wait(STEP_TIMEOUT, s.find_sized, 2 * v["ABOUT_W"], 2 * v["ABOUT_H"])
    if not about:
        s.fail(f"no about box of {2 * v['ABOUT_W']}x{2 * v['ABOUT_H']} at 192 DPI")
    place = x.geometry(about)
    if place:
        s.save_shot("about-192", *place)
    s.step(f"click at {2 * v['EXIT_X']},{2 * v['BUTTON_Y']}")
    x.click_at(2 * v["EXIT_X"], 2 * v["BUTTON_Y"])
    if not s.wait(STEP_TIMEOUT, s.ended):
        s.fail("the exit button at 192 DPI did not end the program")


def sticker_at_72_dpi(s):
    """A screen of 72 DPI is treated as one of 96: the sticker has its 96-DPI size and is drawn
    as designed, its pictures whole."""
    v = s.values
    if x.run("xprop", "-root", "-format", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
             "Xft.dpi:\t72\n") is None:
        s.fail("could not set Xft.dpi")
    s.write_settings("2030-01-01", -2, 0)
    sticker = s.start_and_find_sticker()
    place = x.geometry(sticker)
    want = (0, 0, v["STICKER_W"], v["STICKER_H"])
    if place != want:
        s.fail(f"at 72 DPI the sticker is {place}, expected {want}")
    s.wait_sticker_drawn()
    s.save_shot("sticker-72", 0, 0, v["STICKER_W"], v["STICKER_H"])
    dialog = s.open_options(v["ENGLISH_TITLE"])
    size = (x.geometry(dialog) or (0, 0, 0, 0))[2:]
    if size != (v["DIALOG_W"], v["DIALOG_H"]):
        s.fail(f"at 72 DPI the dialog's client area is {size[0]}x{size[1]}, "
               f"expected {v['DIALOG_W']}x{v['DIALOG_H']}")
    s.close_by_keys(dialog, v["ENGLISH_TITLE"])
    s.exit_with_button()


def no_fonts_configured(s):
    """With a fontconfig configuration that finds no font, the program takes the fonts in the
    system's font folders, says so once on stderr, and runs as always."""
    v = s.values
    config = s.dir / "fonts.conf"
    config.write_text('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n'
                      "<fontconfig></fontconfig>\n")
    s.env["FONTCONFIG_FILE"] = str(config)
    s.write_settings("2030-01-01", -2, 0)
    s.start_and_find_sticker()
    s.wait_sticker_drawn()
    s.save_shot("sticker-no-fonts", 0, 0, v["STICKER_W"], v["STICKER_H"])
    dialog = s.open_options(v["ENGLISH_TITLE"])
    s.save_dialog_shot("options-dialog-no-fonts", dialog)
    if not s.activate(dialog):
        s.fail("the options dialog did not become the active window")
    s.keys("Return")
    s.wait_dialog_gone(v["ENGLISH_TITLE"])
    s.exit_with_button()
    output = (s.dir / "program.log").read_text(errors="replace")
    notes = sum(1 for line in output.splitlines() if "font" in line)
    if notes != 1:
        s.fail(f"stderr has {notes} lines about fonts, expected one: {output}")


def zone_jump_followed(s, zone_file, launcher=()):
    """The program started with ZONE_FILE holding the rules of the zone 12 hours behind UTC and
    the target its tomorrow; ZONE_FILE gets those of the zone 14 hours ahead, where that day has
    begun: within the program's check of the zone (10 s) and a tick, the sticker shows the
    all-zero text."""
    v = s.values
    zones = pathlib.Path("/usr/share/zoneinfo")
    shutil.copy(zones / "Etc" / "GMT+12", zone_file)
    # Tomorrow, 12 hours behind UTC, but never a day that begins there within the next 2 minutes.
    tomorrow = subprocess.run(["date", "-d", "+2 minutes tomorrow", "+%F"], capture_output=True,
                              text=True, env={**os.environ, "TZ": "Etc/GMT+12"},
                              check=True).stdout.strip()
    s.write_settings(tomorrow, -2, 0)
    s.start_and_find_sticker(launcher=launcher)
    s.wait_sticker_drawn()
    x.mousemove(*PARKED)
    before = s.dir / "text-before.png"
    s.text_of_sticker(before)
    if not s.wait(3, s.sticker_text_changed, before):
        s.fail("the sticker does not count down before the zone changes")
    s.step("the zone's rules become those of 14 hours ahead of UTC")
    # Written in place: the program's file keeps its name and its inode.
    pathlib.Path(zone_file).write_bytes((zones / "Etc" / "GMT-14").read_bytes())
    last, now = s.dir / "zero-last.png", s.dir / "zero-now.png"
    since = [0]

    def text_at_zero():
        # The text has not changed for 2.5 s: the all-zero text of a day reached (a counting
        # text changes at least every 2 s, as the refresh comes every 950 ms).
        if not s.text_of_sticker(now):
            return False
        if last.exists() and x.same_image(str(now), str(last)):
            return now_ms() - since[0] >= 2500
        shutil.copy(now, last)
        since[0] = now_ms()
        return False

    if not s.wait(20, text_at_zero):
        s.fail("the sticker does not follow the new zone within 20 s")
    s.save_shot("sticker-zone-changed", 0, 0, v["STICKER_W"], v["STICKER_H"])
    s.exit_with_button()


def zone_file_change_followed(s):
    """TZ names a zone file that changes while the program runs."""
    zone = s.dir / "zone"
    s.env["TZ"] = str(zone)
    zone_jump_followed(s, zone)


def system_zone_change_followed(s):
    """/etc/localtime changes while the program runs (in a mount namespace of the program's
    own, over which a file of the scenario stands at /etc/localtime)."""
    s.env.pop("TZ", None)
    zone = s.dir / "localtime"
    zone.touch()
    script = s.dir / "with-zone.sh"
    script.write_text(f'#!/bin/sh\nmount --bind "{zone}" /etc/localtime && exec "$@"\n')
    script.chmod(0o755)
    if subprocess.run(["unshare", "-m", "--propagation", "private", "true"],
                      capture_output=True, check=False).returncode != 0:
        s.fail("unshare cannot make a mount namespace here")
    zone_jump_followed(s, zone, launcher=("unshare", "-m", "--propagation", "private",
                                          str(script)))


def zone_file_turns_into_a_pipe(s):
    """TZ names a zone file that a pipe replaces while the program runs: past the program's next
    look at the zone (within 10 s), the sticker still counts down and the options button still
    opens the dialog, as the pipe is never opened."""
    v = s.values
    zone = s.dir / "zone"
    shutil.copy("/usr/share/zoneinfo/Etc/GMT-1", zone)
    s.write_settings("2030-01-01", -2, 0)
    # TZ for the program alone: the scenario's own tools would wait on the pipe.
    s.start_and_find_sticker(launcher=("env", f"TZ={zone}"))
    s.wait_sticker_drawn()
    x.mousemove(*PARKED)
    s.step("a pipe takes the zone file's place")
    zone.unlink()
    os.mkfifo(zone)
    past = now_ms() + 12000
    last, now = s.dir / "ticks-last.png", s.dir / "ticks-now.png"
    s.text_of_sticker(last)

    def ticks_past():
        # Once the clock is past PAST, the text differs from the one at the previous look;
        # before, the previous look takes the text of now.
        if not s.text_of_sticker(now):
            return False
        if now_ms() >= past and not x.same_image(str(now), str(last)):
            return True
        shutil.copy(now, last)
        return False

    if not s.wait(30, ticks_past):
        s.fail("the sticker stopped counting down once the zone file was a pipe")
    dialog = s.open_options(v["ENGLISH_TITLE"])
    if not s.activate(dialog):
        s.fail("the options dialog did not become the active window")
    s.keys("Return")
    s.wait_dialog_gone(v["ENGLISH_TITLE"])
    s.exit_with_button()


def no_preference_files(s):
    """With HOME in a folder of the scenario's own, the program writes nothing there (no
    toolkit preferences) through a first start, an apply, the about box and the exit."""
    home = s.dir / "home"
    home.mkdir(parents=True, exist_ok=True)
    s.env["HOME"] = str(home)
    s.start_and_find_sticker()
    s.apply_first_start_with_enter()
    about = s.open_about()
    s.keys("Escape")
    if not s.wait(STEP_TIMEOUT, s.about_gone, about):
        s.fail("the about box is still open after Escape")
    s.exit_with_button()
    left = sorted(str(path.relative_to(home)) for path in home.rglob("*"))
    if left:
        s.fail(f"the program wrote into HOME: {' '.join(left)}")


# --- Tiling and other window managers --------------------------------------------------------

def switch_workspace(s, number):
    """Shows workspace NUMBER (0 the first): i3 makes its workspaces as they are asked for, by its
    own command; the others take the desktop's request."""
    if os.environ.get("DESKTOP_WM") == "i3":
        x.run("i3-msg", "workspace", str(number + 1))
    else:
        x.run("xdotool", "set_desktop", str(number))
    if not s.wait(STEP_TIMEOUT, current_workspace_is, number):
        s.fail(f"the window manager did not show workspace {number + 1}")


def sticker_covered(s):
    return s.drawing_problems() != ""


def overlaps(a, b):
    return bool(a and b and a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and
                b[1] < a[1] + a[3])


def bring_forward(s, window):
    """Activates WINDOW through the window manager, which raises it, also when it has the focus
    already (a window manager gives it back when a dialog closes, and leaves it where it is)."""
    x.run("xdotool", "windowactivate", str(window), timeout=5)
    return s.activate(window)


def sticker_over_other_windows(s):
    """Stored on top, the sticker stands at the top-left at its own size, right below a bar that
    the desktop keeps at the top edge, and stays drawn over another program's window laid over
    that corner (a tiling window manager lays it over the whole screen) and activated. The
    options dialog comes up in the middle of the screen; cleared there, the sticker goes below
    that window; on another workspace it is drawn, and ticked there once more it is drawn above
    the other window again back on the first."""
    v = s.values
    s.write_settings("2030-01-01", -1, 0)
    s.start_and_find_sticker()
    place = x.geometry(s.sticker)
    want = (0, s.sticker_y, v["STICKER_W"], v["STICKER_H"])
    if place != want:
        s.fail(f"the sticker is {place[2]}x{place[3]} at {place[0]},{place[1]}, expected "
               f"{want[2]}x{want[3]} at 0,{want[1]}")
    s.wait_sticker_drawn()
    other = s.open_other_window(f"400x200+0+{s.sticker_y}")
    # Over the sticker, where a window manager's own placement keeps it clear of the bars.
    x.run("xdotool", "windowmove", str(other), "0", str(s.sticker_y))
    if not bring_forward(s, other):
        s.fail("the other program's window did not become active")
    s.wait_sticker_drawn()
    s.save_shot("sticker_over_other_windows", 0, 0, 400, 60)
    dialog = s.open_options(v["ENGLISH_TITLE"])
    # Within a title bar of the middle of the screen below the bars.
    want_y = s.sticker_y + (768 - s.sticker_y) // 2

    def middle():
        place = x.geometry(dialog)
        return place and (place[0] + place[2] // 2, place[1] + place[3] // 2)

    def centred():
        at = middle()
        return at and abs(at[0] - 512) <= 8 and abs(at[1] - want_y) <= 40

    if not s.wait(STEP_TIMEOUT, centred):
        s.fail(f"the options dialog's middle is at {middle()}, not near 512,{want_y}")
    if not s.activate(dialog):
        s.fail("the options dialog did not become the active window")
    s.keys("Tab", "space", "Return")
    s.wait_dialog_gone(v["ENGLISH_TITLE"])
    s.expect_settings("after clearing the check box", "2030-01-01", -2, 0)
    if not bring_forward(s, other):
        s.fail("the other program's window did not become active again")
    # herbstluftwm keeps its windows clear of a dock: nothing may cover the sticker there.
    if overlaps(x.geometry(other), x.geometry(s.sticker)):
        if not s.wait(STEP_TIMEOUT, sticker_covered, s):
            s.fail("not on top, the sticker is still drawn over the other program's window")
    else:
        s.step("the window manager keeps the other window clear of the sticker")
    switch_workspace(s, 1)
    s.wait_sticker_drawn()
    dialog = s.open_options(v["DESIGN_TITLE"])
    if not s.activate(dialog):
        s.fail("the options dialog did not become the active window on the second workspace")
    s.keys("Tab", "space", "Return")
    s.wait_dialog_gone(v["DESIGN_TITLE"])
    s.expect_settings("after ticking the check box again", "2030-01-01", -1, 0)
    switch_workspace(s, 0)
    if not bring_forward(s, other):
        s.fail("the other program's window did not become active on the first workspace")
    s.wait_sticker_drawn()
    s.exit_with_button()


def dock_keeps_top_edge(s):
    """The dock button takes the sticker to the right end of the top edge (below the desktop's
    bars) at its own size, drawn there, and back to the left end."""
    v = s.values
    s.write_settings("2030-01-01", -1, 0)
    s.start_and_find_sticker()
    s.wait_sticker_drawn()
    right = 1024 - v["STICKER_W"]
    for press, left in ((1, right), (2, 0)):
        s.click_sticker(v["DOCK_X"])
        want = (left, s.sticker_y, v["STICKER_W"], v["STICKER_H"])
        if not s.wait(STEP_TIMEOUT, lambda: x.geometry(s.sticker) == want):
            place = x.geometry(s.sticker)
            s.fail(f"after {press} press(es) the sticker is {place}, expected {want}")
        s.sticker_x = left
        s.wait_sticker_drawn()
    s.exit_with_button()


def i3_started_after_the_sticker(s):
    """The sticker started before any window manager (as from a session's start-up file that
    runs it before i3), then i3: the sticker keeps its own size at the top-left corner, drawn,
    instead of going into i3's bar area at the width of the screen, and its dock button moves it
    to the right end, while its countdown goes on."""
    v = s.values
    if shutil.which("i3") is None:
        s.fail("i3 is not installed")
    # No window manager at first: the nested display's own stands idle.
    s.start_nested_display(["sleep", "600"])
    s.write_settings("2030-01-01", -1, 0)
    s.start_and_find_sticker()
    s.wait_sticker_drawn()
    s.helper(wm_command("i3"), s.dir / "i3.log")
    if not s.wait(STEP_TIMEOUT, lambda: "window id" in (
            x.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK") or "")):
        s.fail("i3 did not start in the nested display")
    s.sticker = s.wait(START_TIMEOUT, s.find_sticker)
    want = (0, 0, v["STICKER_W"], v["STICKER_H"])
    if not s.sticker or not s.wait(STEP_TIMEOUT, lambda: x.geometry(s.sticker) == want):
        place = x.geometry(s.sticker) if s.sticker else None
        s.fail(f"under i3 started after it the sticker is {place}, expected {want}")
    s.wait_sticker_drawn()
    before = s.dir / "text-before.png"
    s.text_of_sticker(before)
    if not s.wait(STEP_TIMEOUT, s.sticker_text_changed, before):
        s.fail("the countdown stands still after i3 came")
    s.click_sticker(v["DOCK_X"])
    width = (x.screen_size() or (1024, 768))[0]  # the nested screen, as its window fits
    right = (width - v["STICKER_W"], 0, v["STICKER_W"], v["STICKER_H"])
    if not s.wait(STEP_TIMEOUT, lambda: x.geometry(s.sticker) == right):
        s.fail(f"after the dock press the sticker is {x.geometry(s.sticker)}, expected {right}")
    s.sticker_x = right[0]
    s.wait_sticker_drawn()
    s.exit_with_button()
