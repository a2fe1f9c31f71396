"""The sticker from the keyboard, on both programs: a second start in the same folder hands over
to the running sticker, which comes forward with the focus mark on its first button, and ends;
Tab and the arrows move the mark, Enter and Space press; Escape gives the focus back; a start in
another folder runs a sticker of its own. Each is a function of the scenario
(tests/rig/scenario.py) named as the scenario.

Under Wine 8 the X focus stays where it was: Wine asks the window manager to activate none of its
managed windows, so the Windows program comes forward and marks its first button, and the keys
reach it once the window manager gives it the focus (as a click would)."""

import os
import subprocess

from rig import x
from rig.scenario import START_TIMEOUT, STEP_TIMEOUT

from desktop.scenarios import start_stored

# Run by both programs, and by the Linux program under valgrind.
SCENARIOS = [
    "second_start_hands_over",
    "keys_move_and_press",
    "about_box_by_keys",
    "start_in_another_folder_runs",
]
# What a window manager decides, run under each window manager of the matrix: whether its
# focus-stealing prevention lets the sticker come forward with the keyboard, and gives the focus
# back on Escape.
WM_SCENARIOS = ["keys_move_and_press"]


# --- Steps --------------------------------------------------------------------------------

def start_command(s, folder):
    """The command and environment that start the program in FOLDER as start_program does."""
    env = dict(s.env)
    if s.kind == "wine":
        env["WINEDEBUG"] = env.get("PROGRAM_WINEDEBUG") or env.get("WINEDEBUG", "-all")
        return ["wine", s.exe], env
    env["PATH"] = f"{env.get('STANDIN_BIN', '')}:{env.get('PATH', '')}"
    env["ASAN_OPTIONS"] = f"log_path={s.dir}/sanitizer:halt_on_error=1:detect_leaks=0"
    env["UBSAN_OPTIONS"] = f"log_path={s.dir}/sanitizer:halt_on_error=1:print_stacktrace=1"
    return [s.exe], env


def start_another(s, folder):
    """Starts another copy of the program in FOLDER, its output in second.log; its process,
    noted for the runner, which ends it should the scenario not."""
    command, env = start_command(s, folder)
    s.step(f"start the program in {folder}")
    with open(s.dir / "second.log", "ab") as log:
        process = subprocess.Popen(command, cwd=folder, env=env, stdin=subprocess.DEVNULL,
                                   stdout=log, stderr=subprocess.STDOUT)
    with open(s.dir / "helper-pid", "a", encoding="utf-8") as pids:
        pids.write(f"{process.pid}\n")
    return process


def start_again(s, folder):
    """Starts the program once more in FOLDER and waits for it to end; its exit status, or None
    when it still runs after START_TIMEOUT (then it is left to the runner)."""
    process = start_another(s, folder)
    try:
        return process.wait(START_TIMEOUT)
    except subprocess.TimeoutExpired:
        return None


def button_lefts(s):
    """The buttons' picture lefts on the sticker, as they stand from the left: dock, about,
    options, exit."""
    return [int(left) for left in str(s.values["PICTURE_LEFTS"]).split()]


def white_around(s, shot, button):
    """The white pixels in the column of button BUTTON (its place in button_lefts) and the
    pixel left of it, over the sticker's height: the focus mark adds its dots there."""
    left = s.sticker_x + button_lefts(s)[button] - 1
    return x.count_colour(shot, 18, s.values["STICKER_H"], left, 0, "FFFFFF")


def marks(s, baseline):
    """Which buttons (places in button_lefts) show more white than in BASELINE, a screenshot of
    the sticker with no mark: those the focus mark is drawn around."""
    shot = str(s.dir / "marks.png")
    if not x.screenshot(shot):
        return None
    return [button for button in range(4)
            if white_around(s, shot, button) > white_around(s, baseline, button) + 8]


def wait_mark_on(s, baseline, button, when):
    """Waits until the focus mark is around BUTTON alone; the dock is 0, the exit button 3."""
    found = s.wait(STEP_TIMEOUT, lambda: marks(s, baseline) == [button])
    if not found:
        s.fail(f"{when}: the focus mark is around buttons {marks(s, baseline)} (from the left), "
               f"not around button {button} alone")


def baseline_shot(s):
    shot = str(s.dir / "no-mark.png")
    if not x.screenshot(shot):
        s.fail("no screenshot of the sticker without its focus mark")
    return shot


def running_copies(s):
    """The processes of the program on this display (for Wine, those that run the executable)."""
    name = os.path.basename(s.exe)
    display = f"DISPLAY={os.environ.get('DISPLAY', '')}".encode()
    count = 0
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as command:
                first = command.read().split(b"\0")[0].decode(errors="replace")
            with open(f"/proc/{entry}/environ", "rb") as environment:
                variables = environment.read().split(b"\0")
        except OSError:
            continue
        if os.path.basename(first.replace("\\", "/")) == name and display in variables:
            count += 1
    return count


def stickers(s):
    """The program's windows that are stickers: thin bars at the top edge of the screen."""
    found = []
    for window in s.windows():
        place = x.geometry(window)
        if place and place[1] == 0 and place[3] < 40 and place[2] > 100:
            found.append(window)
    return found


def hand_over(s, spoil=False):
    """The sticker runs with another program's window in front; a second start in its folder
    ends at once with status 0, leaving the settings file as it is (with SPOIL one of the wrong
    length, which a start of its own would delete), and one sticker and one copy of the program
    run on, the sticker forward with the focus mark on its dock button. Returns the screenshot
    without a mark."""
    start_stored(s, "2030-01-01", -2, 0)
    baseline = baseline_shot(s)
    s.other = s.open_other_window("300x200+300+300")
    if not s.activate(s.other):
        s.fail("the other program's window did not become active")
    if spoil:
        # The running sticker read its file at its start; the second start must not touch it.
        (s.work / "Quelbin.dat").write_bytes(b"\x01" * 12)
    before = (s.work / "Quelbin.dat").read_bytes()
    copies = running_copies(s)
    status = start_again(s, s.work)
    if status != 0:
        s.fail(f"the second start in the same folder ended with {status}, not 0")
    if (s.work / "Quelbin.dat").read_bytes() != before:
        s.fail("the second start changed the settings file")
    if not s.running() or running_copies(s) != copies:
        s.fail(f"{running_copies(s)} copies of the program run after the second start, "
               f"{copies} before")
    if len(stickers(s)) != 1:
        s.fail(f"{len(stickers(s))} stickers on the screen after the second start")
    wait_mark_on(s, baseline, 0, "after the second start")
    if s.kind != "wine" and not s.wait(STEP_TIMEOUT, lambda: x.active_window() == s.sticker):
        s.fail(f"after the second start the active window is {x.active_window()}, "
               f"not the sticker {s.sticker}")
    return baseline


# --- Scenarios ----------------------------------------------------------------------------

def second_start_hands_over(s):
    """A second start in the same folder, the settings file in it of the wrong length by then,
    hands over and ends; the sticker shows the focus mark on its first button."""
    hand_over(s, spoil=True)
    s.save_shot("sticker-focus-mark", s.sticker_x, 0, s.values["STICKER_W"],
                s.values["STICKER_H"])
    s.exit_with_button()


def keys_move_and_press(s):
    """After the hand-over: Tab moves the mark to the about button and on to the options
    button, Enter opens the options dialog; closed, the dialog gives the keyboard back to the
    sticker with the mark where it was; Shift+Tab and Left go back, Right on; Escape gives the
    focus back to the other program's window; Shift+Tab and Enter on the exit button end the
    program."""
    v = s.values
    baseline = hand_over(s)
    if s.kind == "wine" and not s.activate(s.sticker):
        s.fail("the window manager did not give the sticker the focus")
    s.keys("Tab")
    wait_mark_on(s, baseline, 1, "after Tab")
    s.keys("Tab")
    wait_mark_on(s, baseline, 2, "after a second Tab")
    s.keys("Return")
    dialog = s.wait_for_dialog(v["ENGLISH_TITLE"])
    s.close_by_keys(dialog, v["ENGLISH_TITLE"])
    if s.kind == "wine":
        s.activate(s.sticker)
    elif not s.wait(STEP_TIMEOUT, lambda: x.active_window() == s.sticker):
        s.fail(f"after the dialog closed the active window is {x.active_window()}, "
               "not the sticker")
    wait_mark_on(s, baseline, 2, "after the options dialog closed")
    s.keys("shift+Tab", "Left")
    wait_mark_on(s, baseline, 0, "after Shift+Tab and Left")
    s.keys("Right", "Right", "Right")
    wait_mark_on(s, baseline, 3, "after Right three times")
    if s.kind != "wine":
        # Wine's own foreground knows no window of another program's to give the focus back to.
        s.keys("Escape")
        if not s.wait(STEP_TIMEOUT, lambda: x.active_window() == s.other):
            s.fail(f"after Escape the active window is {x.active_window()}, not the other "
                   f"program's {s.other}")
        if not s.wait(STEP_TIMEOUT, lambda: marks(s, baseline) == []):
            s.fail(f"after Escape the focus mark is still around {marks(s, baseline)}")
        if start_again(s, s.work) != 0:
            s.fail("a third start did not hand over")
        wait_mark_on(s, baseline, 0, "after a third start")
    else:
        s.keys("Right")
    s.keys("shift+Tab", "Return")
    if not s.wait(STEP_TIMEOUT, s.ended):
        s.fail("Enter on the exit button did not end the program")
    s.expect_settings("after the exit", "2030-01-01", -2, 0)


def about_box_by_keys(s):
    """After the hand-over: Tab and Enter open the about box; Escape closes it and gives the
    keyboard back to the sticker with the mark on the about button. Opened again from the keys
    and left for the other program's window by a click there, the box closes and the keyboard
    stays with that window."""
    v = s.values
    baseline = hand_over(s)
    if s.kind == "wine" and not s.activate(s.sticker):
        s.fail("the window manager did not give the sticker the focus")
    s.keys("Tab")
    wait_mark_on(s, baseline, 1, "after Tab")
    for leave in ("Escape", "click"):
        s.keys("Return")
        about = s.wait(STEP_TIMEOUT, s.find_sized, v["ABOUT_W"], v["ABOUT_H"])
        if not about:
            s.fail(f"Enter on the about button opened no about box (windows: {s.titles_seen()})")
        if not s.activate(about):
            s.fail("the about box did not become the active window")
        if leave == "Escape":
            s.keys("Escape")
            kept = s.sticker
        else:
            s.step("click on the other program's window")
            x.click_at(330, 500)  # below and left of the about box
            kept = s.other
        if not s.wait(STEP_TIMEOUT, s.about_gone, about):
            s.fail(f"the about box is still open after the {leave}")
        if s.kind == "wine":
            # Wine activates none of its windows by itself (see the module's note).
            if leave == "Escape":
                s.activate(s.sticker)
            else:
                break
        elif not s.wait(STEP_TIMEOUT, lambda: x.active_window() == kept):
            s.fail(f"after the about box closed by the {leave} the active window is "
                   f"{x.active_window()}, not {kept}")
        if leave == "Escape":
            wait_mark_on(s, baseline, 1, "after the about box closed")
    s.exit_with_button()


def start_in_another_folder_runs(s):
    """A start in another folder, with other settings, runs a sticker of its own beside the
    first; each ends by its own exit button."""
    start_stored(s, "2030-01-01", -2, 0)
    other = s.dir / "other"
    other.mkdir(exist_ok=True)
    (other / "Quelbin.dat").write_bytes((s.work / "Quelbin.dat").read_bytes())
    second = start_another(s, other)
    if not s.wait(START_TIMEOUT, lambda: len(stickers(s)) == 2):
        s.fail(f"{len(stickers(s))} stickers after a start in another folder, not 2")
    if second.poll() is not None or not s.running():
        s.fail("a copy of the program ended after the start in another folder")
    # The two stand at one place: each click on the exit button ends the one on top.
    for left in (2, 1):
        s.click_sticker(s.values["EXIT_X"])
        if not s.wait(STEP_TIMEOUT, lambda: len(stickers(s)) == left - 1):
            s.fail(f"the exit button left {len(stickers(s))} stickers, not {left - 1}")
    if not s.wait(STEP_TIMEOUT, lambda: s.ended() and second.poll() is not None):
        s.fail("a copy of the program runs on after its sticker's exit button")
