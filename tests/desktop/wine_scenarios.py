"""The scenarios of the Windows program alone, under Wine: what Wine's loader can show, and the
program's own calls: the stacking with its tooltip, a message box over the dialog, a display
change through ChangeDisplaySettings, the colour scheme in the registry, and a place that
something keeps taking the sticker to. Each is a function of the scenario (tests/rig/scenario.py)
named as the scenario."""

import pathlib
import re
import shutil

from rig import x
from rig.scenario import PARKED, STEP_TIMEOUT

from desktop.scenarios import open_invalid_date_message, start_stored

HERE = pathlib.Path(__file__).resolve().parent

WINE_SCENARIOS = [
    "planted_libraries_ignored",
    "keyboard_tick_on_top",
    "display_change_keeps_dock",
    "high_contrast_dialog",
    "refused_place_given_up",
    "message_box_stays_ordinary",
]


def planted_libraries_ignored(s):
    """System libraries planted in the program's folder, which is its working folder too when it
    is started where it was unpacked, are never loaded, not even as what a system library needs:
    the first-start dialog with its visual styles, the DPI functions and the sticker come from
    the system's own libraries, and the apply saves as always."""
    planted = s.dir / "planted.dll"
    s.build("the planted library", ["x86_64-w64-mingw32-gcc", "-shared", "-O2", "-o",
                                    str(planted), str(HERE / "planted_library.c")])
    libraries = ["comctl32", "uxtheme", "shcore", "shell32", "oleacc", "oleaut32"]
    for library in libraries:
        shutil.copy(planted, s.work / f"{library}.dll")
    # Wine prefers its own builds of these libraries; told to take a Windows build first where
    # it finds one, its loader searches as Windows' does.
    s.env["WINEDLLOVERRIDES"] = f"{s.env.get('WINEDLLOVERRIDES', '')};{','.join(libraries)}=n,b"
    # The program's own folder too, as when a downloaded program is started where it was
    # unpacked.
    s.exe = str(s.work / pathlib.Path(s.exe).name)
    shutil.copy(s.env["EXE"], s.exe)
    s.start_and_find_sticker()
    s.apply_first_start_with_enter()
    loaded = sorted(path.name[len("loaded-"):] for path in s.work.glob("loaded-*"))
    if loaded:
        s.fail(f"libraries planted in the program's folder were loaded: {' '.join(loaded)}")
    s.exit_with_button()


def keyboard_tick_on_top(s):
    """Stored not on top, the check box ticked by the keyboard and applied puts the sticker above
    the other windows at once; cleared again it goes back among them, and ticked once more above
    again, all in one run. The sticker owns its tooltip by then (the pointer came by its
    buttons)."""
    v = s.values
    start_stored(s, "2030-01-01", -2, 0)
    if s.sticker_topmost():
        s.fail("stored not on top, the sticker is kept above")
    title = v["ENGLISH_TITLE"]
    for turned in ("on", "off", "on"):
        # With the pointer left on the sticker: Tab from the language options to the check box,
        # Space, Enter.
        dialog = s.open_options(title)
        if not s.activate(dialog):
            s.fail("the options dialog did not become the active window")
        s.keys("Tab", "space", "Return")
        s.wait_dialog_gone(title)
        title = v["DESIGN_TITLE"]  # the dialog made afresh
        s.expect_settings(f"after the check box was turned {turned} by the keyboard",
                          "2030-01-01", -1 if turned == "on" else -2, 0)
        if turned == "on":
            if not s.wait(STEP_TIMEOUT, s.sticker_topmost):
                s.fail("ticked by the keyboard and applied, the sticker is not kept above")
        elif not s.wait(STEP_TIMEOUT, lambda: not s.sticker_topmost()):
            s.fail("cleared by the keyboard and applied, the sticker is still kept above")
    s.exit_with_button()


def display_size(s, helper, width, height):
    """Changes the display's resolution through Wine, as a Windows program would (Wine does not
    follow a change made behind its back); the X server is given the mode first."""
    if (width, height) != s.screen:
        add_mode(width, height)
    s.step(f"display size {width}x{height}")
    return s.wine(str(helper), str(width), str(height))


def connected_output():
    for line in (x.run("xrandr") or "").splitlines():
        if " connected" in line:
            return line.split()[0]
    return None


def add_mode(width, height):
    """Gives the X server's output a mode of that size (which xrandr may then choose)."""
    output = connected_output()
    if output is None:
        return None
    name = f"{width}x{height}"
    x.run("xrandr", "--newmode", name, "40", str(width), str(width + 40), str(width + 168),
          str(width + 256), str(height), str(height + 1), str(height + 5), str(height + 28))
    x.run("xrandr", "--addmode", output, name)
    return output


def screen_is(width, height):
    return x.screen_size() == (width, height)


def display_change_keeps_dock(s):
    """The display shrinks from 1024 x 768 to 800 x 600 under the sticker docked right: it moves
    to the new right end of the top edge with its arrow unchanged, the next presses go to 0 and
    back to the new right end, and the full size brings it to the old right end again. Docked
    left, it stays at 0."""
    v = s.values
    helper = s.dir / "display_size.exe"
    s.build("the display helper", ["x86_64-w64-mingw32-gcc", "-O2", "-o", str(helper),
                                   str(HERE / "display_size.c")])
    try:
        start_stored(s, "2030-01-01", -2, 0)
        right, small_right = s.screen[0] - v["STICKER_W"], 800 - v["STICKER_W"]
        s.click_sticker(v["DOCK_X"])
        s.wait_sticker_at(right, None, "after the dock press")
        s.sticker_x = right
        s.wait_sticker_drawn()
        arrow = s.dir / "arrow-left.png"
        s.dock_picture(arrow)

        if not display_size(s, helper, 800, 600):
            s.fail("the display did not change to 800x600")
        if not s.wait(STEP_TIMEOUT, screen_is, 800, 600):
            s.fail("the X screen is not 800x600")
        place = s.wait_sticker_at(small_right, None, "docked right on a display that became "
                                  "800x600")
        if place[1] != 0 or place[2] != v["STICKER_W"]:
            s.fail(f"after the change the sticker is {place}")
        s.sticker_x = small_right
        s.wait_sticker_drawn()
        if not s.dock_picture_is(arrow):
            s.fail("the dock button's arrow turned")
        s.save_shot("display-800-docked-right", 0, 0, 800, v["STICKER_H"])
        s.click_sticker(v["DOCK_X"])
        s.wait_sticker_at(0, None, "the next press did not take it to 0")
        s.sticker_x = 0
        s.click_sticker(v["DOCK_X"])
        s.wait_sticker_at(small_right, None, f"docking right on 800x600, expected {small_right}")
        s.sticker_x = small_right

        if not display_size(s, helper, *s.screen):
            s.fail("the display did not change back")
        s.wait_sticker_at(right, None, f"back at {s.screen[0]}x{s.screen[1]} docked right, "
                          f"expected {right}")
        s.sticker_x = right
        s.click_sticker(v["DOCK_X"])
        s.wait_sticker_at(0, None, "the dock press did not take it to 0")
        s.sticker_x = 0
        if not display_size(s, helper, 800, 600):
            s.fail("the display did not change to 800x600 again")
        if not s.wait(STEP_TIMEOUT, screen_is, 800, 600):
            s.fail("the X screen is not 800x600")
        s.wait_sticker_drawn()
        if not s.sticker_at(0):
            s.fail(f"docked left, the display change moved the sticker to {s.sticker_place()}")
        s.exit_with_button()
    finally:
        # The next scenarios need the whole screen again, however this one ends.
        display_size(s, helper, *s.screen)


# A high-contrast black scheme as Windows keeps it in the registry, which Wine reads when its
# desktop starts: black faces and windows, white text; visual styles are off in such a scheme.
HIGH_CONTRAST_BLACK = {
    "Background": "0 0 0", "ButtonFace": "0 0 0", "ButtonText": "255 255 255",
    "ButtonHilight": "255 255 255", "ButtonLight": "255 255 255", "ButtonShadow": "128 128 128",
    "ButtonDkShadow": "255 255 255", "Window": "0 0 0", "WindowText": "255 255 255",
    "WindowFrame": "255 255 255", "Hilight": "128 0 128", "HilightText": "255 255 255",
    "GrayText": "0 255 0", "Menu": "0 0 0", "MenuText": "255 255 255", "InfoWindow": "0 0 0",
    "InfoText": "255 255 255", "ActiveTitle": "128 0 128", "TitleText": "255 255 255",
    "InactiveTitle": "0 128 0", "InactiveTitleText": "255 255 255",
}
COLOURS_KEY = r"HKCU\Control Panel\Colors"
THEME_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager"


def theme_active(s):
    """The ThemeManager's ThemeActive value in the prefix, or None."""
    out = x.run("wine", "reg", "query", THEME_KEY, "/v", "ThemeActive", timeout=60) or ""
    found = re.search(r"ThemeActive\s+REG_SZ\s+(\S+)", out)
    return found.group(1) if found else None


def high_contrast(s):
    """Puts the high-contrast scheme in the prefix's registry; returns what to put back (the
    colours as exported, the theme's state). No program of the prefix, nor its desktop, may be
    ending while the registry is written: Wine's desktop starts afresh."""
    s.restart_wineserver()
    saved = s.dir / "colours.reg"
    s.wine("reg", "export", COLOURS_KEY, str(saved), "/y")
    theme = theme_active(s)
    lines = ["REGEDIT4", "", "[HKEY_CURRENT_USER\\Control Panel\\Colors]"]
    lines += [f'"{name}"="{value}"' for name, value in HIGH_CONTRAST_BLACK.items()]
    scheme = s.dir / "high-contrast.reg"
    scheme.write_text("\n".join(lines) + "\n", encoding="ascii")
    if not (s.wine("reg", "import", str(scheme)) and
            s.wine("reg", "add", THEME_KEY, "/v", "ThemeActive", "/t", "REG_SZ", "/d", "0", "/f")):
        s.fail("the high-contrast scheme could not be set")
    s.step("colour scheme high-contrast")
    s.restart_wineserver()
    return saved, theme


def colours_back(s, saved, theme):
    s.restart_wineserver()
    if saved.is_file():
        s.wine("reg", "delete", COLOURS_KEY, "/f")
        s.wine("reg", "import", str(saved))
    if theme is not None:
        s.wine("reg", "add", THEME_KEY, "/v", "ThemeActive", "/t", "REG_SZ", "/d", theme, "/f")
    s.step("colour scheme saved")
    s.restart_wineserver()


def dialog_colours(s, shot, dialog):
    """The colours of the dialog's ground (left of the language options) and of the middles of
    the two options' circles."""
    v = s.values
    cx, cy = s.dialog_client(dialog)
    y = cy + v["OPTION_CIRCLE_Y"]
    return x.pixels(shot, (cx + 5, y), (cx + v["ENGLISH_CIRCLE_X"], y),
                    (cx + v["GERMAN_CIRCLE_X"], y))


def scheme_reads_right(s, scheme):
    v = s.values
    if scheme == "high-contrast":
        want_ground = "000000"
    else:
        # Windows' default face is F0F0F0, that of Wine's own visual style F5F5F5.
        want_ground = "F[0-9A-F]F[0-9A-F]F[0-9A-F]"
    (s.work / "Quelbin.dat").unlink(missing_ok=True)
    s.start_and_find_sticker()
    dialog = s.wait_for_dialog(v["ENGLISH_TITLE"])
    x.mousemove(*PARKED)
    s.wait_sticker_drawn()
    shot = str(s.dir / f"dialog-{scheme}.png")
    if not x.screenshot(shot):
        s.fail("no screenshot")
    s.save_dialog_shot(f"options-dialog-{scheme}", dialog, shot)
    s.save_shot(f"sticker-{scheme}", 0, 0, v["STICKER_W"], v["STICKER_H"], shot)
    colours = dialog_colours(s, shot, dialog)
    if len(colours) != 3:
        s.fail(f"{scheme} colours: the dialog's pixels could not be read")
    ground, english, german = colours
    s.step(f"{scheme}: ground {ground}, English {english}, German {german}")
    if not re.fullmatch(want_ground, ground):
        s.fail(f"{scheme} colours: the dialog's ground is {ground}, expected {want_ground}")
    if german == english:
        s.fail(f'{scheme} colours: the unselected "German" looks like the selected "English" '
               f"({german})")
    # The empty circle's middle: the white of a field in the default colours; in high contrast,
    # where fields are black, the ground's black, not a disc on a lighter ground.
    if scheme == "high-contrast":
        if german != ground:
            s.fail(f'high contrast: the unselected "German" is filled ({german} on {ground})')
    elif german != "FFFFFF":
        s.fail(f'default colours: the unselected "German" is {german} inside')
    if not s.activate(dialog):
        s.fail("the dialog did not become the active window")
    s.keys("Return")
    s.wait_dialog_gone(v["ENGLISH_TITLE"])
    about = s.open_about()
    place = x.geometry(about)
    if place is None or not x.screenshot(shot):
        s.fail("no screenshot of the about box")
    s.save_shot(f"about-{scheme}", place[0], place[1], v["ABOUT_W"], v["ABOUT_H"], shot)
    black = x.count_colour(shot, v["ABOUT_W"], v["ABOUT_H"], place[0], place[1], "000000")
    if black <= v["ABOUT_W"] * v["ABOUT_H"] // 2:
        s.fail(f"{scheme} colours: the about box is only {black} pixels black")
    s.exit_with_button()


def high_contrast_dialog(s):
    """The options dialog reads right in the default colours and in a high-contrast black
    scheme: its ground is the scheme's dialog face, the chosen option "English" shows its dot and
    the other one, "German", an empty circle. The sticker and the about box keep their own
    colours in both."""
    scheme_reads_right(s, "default")
    saved, theme = high_contrast(s)
    try:
        scheme_reads_right(s, "high-contrast")
    finally:
        colours_back(s, saved, theme)


def refused_place_given_up(s):
    """Something keeps taking the sticker off the top edge to the same place, as xfwm4 does when
    it keeps it 10 pixels down: the program puts it back a few times, then leaves it there
    instead of trading moves for ever; the dock button's next press places it anew."""
    v = s.values
    start_stored(s, "2030-01-01", -2, 0)

    def stays_down():
        # At 0,10 for half a second: no move of it reaches the X server meanwhile.
        return x.structure_events(s.sticker, 0.5) == 0 and s.sticker_at(0, 10)

    given_up = None
    for move in range(1, 7):
        s.step(f"move the sticker to 0,10 ({move})")
        x.run("xdotool", "windowmove", str(s.sticker), "0", "10")
        if s.wait(1, s.sticker_at, 0, 10) and stays_down():
            given_up = move
            break
    if given_up is None:
        s.fail("the sticker went back after each of 6 moves to the same place")
    s.step(f"the sticker stays off the top edge after move {given_up}")
    if given_up < 2:
        s.fail("the first move off the top edge was not undone")
    if not s.running():
        s.fail("the program ended")
    right = s.screen[0] - v["STICKER_W"]
    s.step(f"click at {v['DOCK_X']},20")
    x.click_at(v["DOCK_X"], 20)
    s.wait_sticker_at(right, 0, f"after the dock press, expected {right},0")
    s.sticker_x = right
    s.exit_with_button()


def message_box_stays_ordinary(s):
    """The invalid-date message stands over the dialog: a click on the sticker activates the
    message, and neither it nor the dialog is left kept above all windows; dismissed, it leaves
    the dialog open. (Under Wine the message is not raised over another program's window that
    covers it: an owned window made topmost for a moment would stay topmost.)"""
    v = s.values
    dialog, box = open_invalid_date_message(s, "2030-04-30", -2)
    s.click_sticker(v["STICKER_W"] // 2)
    if not s.wait(STEP_TIMEOUT, lambda: x.active_window() == box):
        s.fail("the message is not the active window")
    for window, what in ((box, "message"), (dialog, "dialog")):
        states = x.prop_line(window, "_NET_WM_STATE") or ""
        if "_NET_WM_STATE_ABOVE" in states:
            s.fail(f"the {what} is kept above all windows: {states.strip()}")
    s.keys("Return")
    s.wait_dialog_gone(v["INVALID_TITLE"])
    dialog = s.find_titled(v["ENGLISH_TITLE"])
    if not dialog:
        s.fail("the options dialog closed when the message was dismissed")
    s.close_by_keys(dialog, v["ENGLISH_TITLE"])
    s.exit_with_button()
