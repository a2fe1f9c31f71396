#!/usr/bin/python3
"""A screen reader's view of the running Linux program, for the real-window tests: finds it on
the AT-SPI accessibility bus as Orca does (pyatspi), checks what a reader would announce, and
that the actions of its buttons and links do what their clicks do.

Usage, in the program's working directory:
  atspi_probe.py settings LANGUAGE DAYS  writes Quelbin.dat: target date DAYS days from today
                                         (negative: passed), language 0 English or 1 German
  atspi_probe.py check                   checks the running program against that file, then ends
                                         it with its exit button; on a failure it is left running
The about box's addresses come in AUTHOR_EMAIL, AUTHOR_HOMEPAGE and CREDIT; the stand-in opener
records its calls in OPENED_DIR. Prints "PASS group" or "FAIL group: reason" per group of checks
and exits non-zero when anything failed.
"""

import datetime
import os
import struct
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from rig import description  # noqa: E402  (the real-window tests' package)

SETTINGS_FILE = "Quelbin.dat"

START_TIMEOUT = 20  # the program appearing on the bus
STEP_TIMEOUT = 5  # a window appearing, moving or going; a name or state following
TICK = 0.95  # the sticker's refresh interval

# What the probe expects, from the build's description of the program (load_expectations): the
# texts a reader hears, the sticker's width and its buttons' places in twips.
PROGRAM_NAME = ABOUT_TITLE = INVALID_DATE_TITLE = INVALID_DATE_PROMPT = None
LANGUAGES = []
OPTION_NAMES = []  # the same in both languages
BUTTON_PLACES = []  # the sticker's buttons in reading order: dock, about, options, exit
BUTTON_SIZE = STICKER_WIDTH = None


def accessible_name(caption):
    """A caption as a reader hears it: without its blanks around and its mnemonic mark."""
    return caption.replace("&", "").strip()


def load_expectations(found):
    global PROGRAM_NAME, ABOUT_TITLE, INVALID_DATE_TITLE, INVALID_DATE_PROMPT, BUTTON_SIZE
    global STICKER_WIDTH
    windows = found["windows"]
    clock, options, about = windows["ClockFrm"], windows["OptFrm"], windows["AboutFrm"]
    PROGRAM_NAME = found["programName"]
    ABOUT_TITLE = description.control(about, "Label2")["caption"]
    INVALID_DATE_TITLE = found["invalidDateTitle"]
    INVALID_DATE_PROMPT = found["invalidDatePrompt"]
    LANGUAGES[:] = [
        {
            "dock_right": accessible_name(words["dockRightTip"]),
            "dock_left": accessible_name(words["dockLeftTip"]),
            "about": accessible_name(words["aboutTip"]),
            "options": accessible_name(words["optionsTip"]),
            "exit": accessible_name(words["exitTip"]),
            "email_caption": words["emailCaption"],
            "homepage_caption": words["homepageCaption"],
            "dialog_title": accessible_name(words["optCaption"]),
            "on_top": accessible_name(words["onTopCaption"]),
            "apply": accessible_name(words["applyCaption"]),
            "lists": [words["dayListName"], words["monthListName"], words["yearListName"]],
            "units": [words["dayUnit"], words["hourUnit"], words["minuteUnit"],
                      words["secondUnit"]],
        }
        for words in found["languages"]
    ]
    OPTION_NAMES[:] = [accessible_name(description.control(options, "LangOpt", i)["caption"])
                       for i in (0, 1)]
    # The pictures' members: 0 exit, 1 options, 2 dock, 3 about.
    buttons = [description.control(clock, "ActImg", member) for member in (2, 3, 1, 0)]
    BUTTON_PLACES[:] = [(b["left"], b["top"]) for b in buttons]
    BUTTON_SIZE = buttons[0]["width"]
    STICKER_WIDTH = clock["width"]


DPI = 96  # the test's X server

# ---------------------------------------------------------------------------------------------
# Reporting and waiting

failures = 0


class Group:
    """One group of checks: PASS when every expectation held, else FAIL with the reasons."""

    def __init__(self, name):
        self.name = name
        self.reasons = []

    def expect(self, ok, what):
        if not ok:
            self.reasons.append(what)
        return ok

    def __enter__(self):
        return self

    def __exit__(self, kind, value, trace):
        global failures
        if kind is not None:
            self.reasons.append(f"{kind.__name__}: {value}")
        if self.reasons:
            failures += 1
            print(f"FAIL {self.name}: " + "; ".join(self.reasons), flush=True)
        else:
            print(f"PASS {self.name}", flush=True)
        return True  # a group that raised is reported and the next one runs


events = []


heard = []  # what the probe heard, as it is printed at its end: type, source and detail


def on_event(event):
    events.append((event.type, event.source, event.detail1, event.any_data))
    try:
        source = f'{event.source.getRoleName()} "{event.source.name}"'
    except Exception:  # a source that went meanwhile
        source = "gone"
    line = f"{event.type} {source} {event.detail1}"
    if not heard or heard[-1][0] != line:
        heard.append([line, 1])
    else:
        heard[-1][1] += 1


def print_heard():
    """What the probe heard, in order, a run of the same event as one line with its count (the
    text-changed events' texts left out), for comparing what two builds tell a reader."""
    for line, count in heard:
        print(f"HEARD {line}" + (f" x{count}" if count > 1 else ""))


def pump(seconds):
    """Serves the bus for at most `seconds`, returning as soon as something arrived."""
    context = GLib.MainContext.default()
    if not context.pending():
        fired = []
        source = GLib.timeout_add(max(1, int(seconds * 1000)), lambda: fired.append(1) or False)
        context.iteration(True)
        if not fired:
            GLib.source_remove(source)
    while context.pending():
        context.iteration(False)


def wait_until(timeout, condition):
    deadline = time.monotonic() + timeout
    while True:
        try:
            if condition():
                return True
        except Exception:  # an object that went away meanwhile: not yet
            pass
        left = deadline - time.monotonic()
        if left <= 0:
            return False
        pump(min(left, 0.05))


def observe(seconds):
    """Serves the bus for `seconds`: for the one check that no event comes."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        pump(deadline - time.monotonic())


def events_since(start, kind, source=None):
    return [
        e for e in events[start:] if e[0].startswith(kind) and (source is None or e[1] == source)
    ]


# ---------------------------------------------------------------------------------------------
# The settings file and the remaining-time text

EPOCH = datetime.date(1899, 12, 30)


def write_settings(language, days):
    target = (datetime.date.today() - EPOCH).days + days
    with open(SETTINGS_FILE, "wb") as file:
        file.write(struct.pack("<diB", float(target), -1, language))


def read_settings():
    with open(SETTINGS_FILE, "rb") as file:
        data = file.read()
    if len(data) != 13:
        return None
    target, insert_after, language = struct.unpack("<diB", data)
    return int(target), insert_after, language


def remaining_at(moment, target_day, units):
    today = moment.date()
    left = target_day - (today - EPOCH).days
    if left > 0:
        return (
            f"{left - 1} {units[0]} {23 - moment.hour} {units[1]} {59 - moment.minute} "
            f"{units[2]} {59 - moment.second} {units[3]} "
        )
    return f" 0 {units[0]} 0 {units[1]} 0 {units[2]} 0 {units[3]}"


def pixels(twips):
    return (twips * DPI + 720) // 1440


# ---------------------------------------------------------------------------------------------
# The objects


def states(obj):
    return set(obj.getState().getStates())


def has(obj, state):
    return obj.getState().contains(state)


def children(obj):
    return [obj.getChildAtIndex(i) for i in range(obj.childCount)]


def text_of(obj):
    return obj.queryText().getText(0, -1)


def extents(obj, coords=pyatspi.DESKTOP_COORDS):
    box = obj.queryComponent().getExtents(coords)
    return box.x, box.y, box.width, box.height


def selected_name(obj):
    try:
        selection = obj.querySelection()
        if selection.nSelectedChildren < 1:
            return None
        return selection.getSelectedChild(0).name
    except (NotImplementedError, GLib.GError):
        return None


def action_names(obj):
    try:
        action = obj.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def act(obj):
    return obj.queryAction().doAction(0)


def find_application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == PROGRAM_NAME:
            return app
    return None


def windows(app):
    return children(app)


def describe(obj):
    return f'{obj.getRoleName()} "{obj.name}"'


class Probe:
    def __init__(self, settings, opened_dir):
        self.target_day, self.insert_after, self.language = settings
        self.words = LANGUAGES[self.language]
        self.opened_dir = opened_dir
        self.app = None
        self.sticker = None
        self.at_left = True

    # --- finding -----------------------------------------------------------------------------

    def find(self):
        with Group("application and sticker found by name") as group:
            found = wait_until(START_TIMEOUT, lambda: self.find_sticker() is not None)
            if not group.expect(
                found, f'no application "{PROGRAM_NAME}" with a sticker on the bus'
            ):
                return False
            group.expect(
                self.app.getRole() == pyatspi.ROLE_APPLICATION,
                f"application role {self.app.getRoleName()}",
            )
            group.expect(
                self.sticker.getRole() == pyatspi.ROLE_FRAME,
                f"sticker role {self.sticker.getRoleName()}",
            )
            group.expect(self.sticker.name == PROGRAM_NAME, f'sticker named "{self.sticker.name}"')
            group.expect(
                {pyatspi.STATE_SHOWING, pyatspi.STATE_VISIBLE} <= states(self.sticker),
                "the sticker is not showing",
            )
            x, y, w, h = extents(self.sticker)
            group.expect(
                (x, y, w) == (0, 0, pixels(STICKER_WIDTH)), f"sticker at {x},{y} size {w}x{h}"
            )
            kinds = [c.getRole() for c in children(self.sticker)]
            group.expect(
                kinds.count(pyatspi.ROLE_PUSH_BUTTON) == 4 and kinds.count(pyatspi.ROLE_LABEL) == 1,
                "children " + ", ".join(describe(c) for c in children(self.sticker)),
            )
        return True

    def find_sticker(self):
        self.app = find_application()
        if self.app is None:
            return None
        for window in windows(self.app):
            if window.name == PROGRAM_NAME and any(
                c.getRole() == pyatspi.ROLE_LABEL and text_of(c).strip()[:1].isdigit()
                for c in children(window)
            ):
                self.sticker = window
                return window
        return None

    def buttons(self):
        return [c for c in children(self.sticker) if c.getRole() == pyatspi.ROLE_PUSH_BUTTON]

    def label(self):
        return next(c for c in children(self.sticker) if c.getRole() == pyatspi.ROLE_LABEL)

    def button_names(self):
        dock = self.words["dock_right"] if self.at_left else self.words["dock_left"]
        return [dock, self.words["about"], self.words["options"], self.words["exit"]]

    def sticker_left(self):
        return extents(self.sticker)[0]

    def right_end(self):
        return self.screen_width() - pixels(STICKER_WIDTH)

    @staticmethod
    def screen_width():
        desktop = pyatspi.Registry.getDesktop(0)
        try:
            return extents(desktop)[2]
        except Exception:
            return 1024

    # --- the sticker -------------------------------------------------------------------------

    def check_buttons(self, title):
        with Group(title) as group:
            buttons = self.buttons()
            group.expect(len(buttons) == 4, f"{len(buttons)} buttons")
            left, top, _, _ = extents(self.sticker)
            for i, (button, name) in enumerate(zip(buttons, self.button_names())):
                which = f"button {i + 1} "
                group.expect(
                    button.name == name, which + f'named "{button.name}", expected "{name}"'
                )
                group.expect(
                    action_names(button) == ["press"], which + f"actions {action_names(button)}"
                )
                s = states(button)
                # The keyboard reaches every button; none has the focus before a hand-over.
                group.expect(
                    pyatspi.STATE_PRESSED not in s and pyatspi.STATE_FOCUSED not in s,
                    which + "pressed or focused",
                )
                group.expect(pyatspi.STATE_FOCUSABLE in s, which + "not focusable")
                group.expect(pyatspi.STATE_ENABLED in s, which + "not enabled")
                place = BUTTON_PLACES[i]
                expected = (
                    left + pixels(place[0]),
                    top + pixels(place[1]),
                    pixels(BUTTON_SIZE),
                    pixels(BUTTON_SIZE),
                )
                got = extents(button)
                group.expect(got == expected, which + f"at {got}, expected {expected}")
                cx, cy = expected[0] + expected[2] // 2, expected[1] + expected[3] // 2
                hit = self.sticker.queryComponent().getAccessibleAtPoint(
                    cx, cy, pyatspi.DESKTOP_COORDS
                )
                group.expect(hit == button, which + "not found at its middle")

    def check_value(self):
        running = self.target_day > (datetime.date.today() - EPOCH).days
        title = (
            "value: the label's text is the time left whenever it is read, and at most one "
            "text-changed event a minute comes on its own"
            if running
            else "value: a passed target's text stands still, without events"
        )
        with Group(title) as group:
            label = self.label()
            if running:
                # Three ticks: the text read each second is that second's; the events told on
                # their own in that time are bounded by the minute's one.
                start = len(events)
                for _ in range(3):
                    observe(TICK)
                    now = datetime.datetime.now().replace(microsecond=0)
                    text = text_of(label)
                    candidates = [
                        remaining_at(
                            now - datetime.timedelta(seconds=back),
                            self.target_day,
                            self.words["units"],
                        )
                        for back in range(3)
                    ]
                    group.expect(text in candidates, f'text "{text}", expected "{candidates[0]}"')
                inserted = events_since(start, "object:text-changed:insert", label)
                group.expect(
                    len(inserted) <= 1,
                    f"{len(inserted)} text-changed events in three ticks (one a minute at most)",
                )
            else:
                expected = remaining_at(
                    datetime.datetime.now(), self.target_day, self.words["units"]
                )
                group.expect(
                    text_of(label) == expected, f'text "{text_of(label)}", expected "{expected}"'
                )
                start = len(events)
                observe(3 * TICK)
                changes = events_since(start, "object:text-changed", label)
                group.expect(not changes, f"{len(changes)} text-changed events for a still text")

    def check_dock(self):
        with Group(
            "dock button: its action moves the sticker to the right end, pressed meanwhile, "
            "and renames it"
        ) as group:
            dock = self.buttons()[0]
            start = len(events)
            group.expect(act(dock), "doAction failed")
            right = self.right_end()
            moved = wait_until(STEP_TIMEOUT, lambda: self.sticker_left() == right)
            group.expect(moved, f"sticker at x {self.sticker_left()}, expected {right}")
            if moved:
                self.at_left = False
            _, y, _, _ = extents(self.sticker)
            group.expect(y == 0, "the sticker left the top edge")

            # The release's event may reach the probe after the move.
            def pressed():
                return [e[2] for e in events_since(start, "object:state-changed:pressed")]

            wait_until(STEP_TIMEOUT, lambda: pressed()[:2] == [1, 0])
            group.expect(
                pressed()[:2] == [1, 0], f"pressed-state events {pressed()}, expected [1, 0]"
            )
            group.expect(
                not has(self.buttons()[0], pyatspi.STATE_PRESSED), "still pressed after the move"
            )
            renamed = wait_until(
                STEP_TIMEOUT,
                lambda: events_since(
                    start, "object:property-change:accessible-name", self.buttons()[0]
                ),
            )
            group.expect(renamed, "no name-changed event for the dock button")
        self.check_buttons(
            "buttons after the move: names follow the side, places follow the sticker"
        )
        with Group("dock button: a second action brings the sticker back") as group:
            group.expect(act(self.buttons()[0]), "doAction failed")
            back = wait_until(STEP_TIMEOUT, lambda: self.sticker_left() == 0)
            group.expect(back, f"sticker at x {self.sticker_left()}")
            if back:
                self.at_left = True
            wait_until(STEP_TIMEOUT, lambda: self.buttons()[0].name == self.words["dock_right"])
            group.expect(
                self.buttons()[0].name == self.words["dock_right"],
                f'named "{self.buttons()[0].name}"',
            )

    # --- the options dialog ------------------------------------------------------------------

    def window_of_role(self, role):
        return next((w for w in windows(self.app) if w.getRole() == role), None)

    def dialog(self):
        return self.window_of_role(pyatspi.ROLE_DIALOG)

    def check_lists(self, group, lists, words):
        for i, (box, name) in enumerate(zip(lists, words["lists"])):
            group.expect(box.name == name, f'list {i + 1} named "{box.name}", expected "{name}"')
            group.expect(text_of(box) != "", f"list {i + 1} shows nothing")
        print(
            f"lists: " + ", ".join(f'{describe(b)} shows "{text_of(b)}"' for b in lists), flush=True
        )

    @staticmethod
    def open_by(group, button, find, what):
        """Presses `button` by its action and waits for the window that `find` finds."""
        group.expect(act(button), "doAction failed")
        if not group.expect(
            wait_until(STEP_TIMEOUT, lambda: find() is not None), f"no {what} opened"
        ):
            return None
        return find()

    def check_options(self):
        with Group(
            "options dialog: title, controls by role, name and state; the sticker takes no "
            "input meanwhile"
        ) as group:
            start = len(events)
            dialog = self.open_by(group, self.buttons()[2], self.dialog, "dialog")
            if dialog is None:
                return

            # A reader hears the window, then the control with the focus in it.
            def told():
                kinds = [(e[0], e[1]) for e in events[start:]]
                focus = [
                    i
                    for i, e in enumerate(events[start:])
                    if e[0] == "object:state-changed:focused"
                    and e[2] == 1
                    and e[1] in children(dialog)
                ]
                return (
                    ("window:activate", dialog) in kinds
                    and focus
                    and (kinds.index(("window:activate", dialog)) < focus[-1])
                )

            group.expect(
                wait_until(STEP_TIMEOUT, told),
                "no window:activate for the dialog followed by a focus event for one of its controls",
            )
            group.expect(dialog.name == self.words["dialog_title"], f'title "{dialog.name}"')
            wait_until(STEP_TIMEOUT, lambda: has(dialog, pyatspi.STATE_ACTIVE))
            group.expect(
                has(dialog, pyatspi.STATE_ACTIVE) and has(dialog, pyatspi.STATE_MODAL),
                "the dialog is not active and modal",
            )
            controls = children(dialog)
            by_role = {}
            for control in controls:
                by_role.setdefault(control.getRole(), []).append(control)
            radios = by_role.get(pyatspi.ROLE_RADIO_BUTTON, [])
            group.expect(
                [r.name for r in radios] == OPTION_NAMES,
                f"option buttons {[r.name for r in radios]}",
            )
            for code, radio in enumerate(radios):
                checked = has(radio, pyatspi.STATE_CHECKED)
                group.expect(
                    checked == (code == self.language), f'option "{radio.name}" checked: {checked}'
                )
            checks = by_role.get(pyatspi.ROLE_CHECK_BOX, [])
            group.expect(
                [c.name for c in checks] == [self.words["on_top"]],
                f"check boxes {[c.name for c in checks]}",
            )
            if checks:
                group.expect(
                    has(checks[0], pyatspi.STATE_CHECKED) == (self.insert_after == -1),
                    "the check box's state is not the stacking's",
                )
            pushes = by_role.get(pyatspi.ROLE_PUSH_BUTTON, [])
            group.expect(
                [p.name for p in pushes] == [self.words["apply"]],
                f"push buttons {[p.name for p in pushes]}",
            )
            lists = sorted(by_role.get(pyatspi.ROLE_COMBO_BOX, []), key=lambda b: extents(b)[0])
            group.expect(len(lists) == 3, f"{len(lists)} lists")
            target = EPOCH + datetime.timedelta(days=self.target_day)
            shown = [
                f"{target.day:02d}",
                target.strftime("%b") if self.language == 0 else None,
                str(target.year),
            ]
            for box, value in zip(lists, shown):
                if value is not None:
                    group.expect(
                        text_of(box) == value,
                        f'list "{box.name}" shows "{text_of(box)}", expected "{value}"',
                    )
            self.check_lists(group, lists, self.words)
            focused = [c for c in controls if has(c, pyatspi.STATE_FOCUSED)]
            group.expect(len(focused) == 1, "focused: " + ", ".join(describe(c) for c in focused))

            # Behind the modal dialog the options button stays pressed and no button takes a press.
            group.expect(
                has(self.buttons()[2], pyatspi.STATE_PRESSED),
                "the options button is not pressed while its dialog is open",
            )
            group.expect(
                not has(self.buttons()[0], pyatspi.STATE_ENABLED),
                "the dock button is enabled behind the modal dialog",
            )
            group.expect(
                wait_until(
                    STEP_TIMEOUT,
                    lambda: any(
                        e[2] == 0
                        for e in events_since(
                            start, "object:state-changed:enabled", self.buttons()[0]
                        )
                    ),
                ),
                "no state-changed:enabled event as the dock button became unavailable",
            )
            act(self.buttons()[0])

        if len(radios) == 2 and len(lists) == 3:
            with Group(
                "options dialog: the lists' names follow a language switch and back, with "
                "name-changed events"
            ) as switched:
                other = LANGUAGES[1 - self.language]
                for code, words in ((1 - self.language, other), (self.language, self.words)):
                    start = len(events)
                    switched.expect(act(radios[code]), "the option button took no action")
                    renamed = wait_until(
                        STEP_TIMEOUT,
                        lambda: all(
                            box.name == name
                            and events_since(start, "object:property-change:accessible-name", box)
                            for box, name in zip(lists, words["lists"])
                        ),
                    )
                    switched.expect(
                        renamed,
                        f"not every list was renamed to \"{words['lists'][0]}\"... "
                        "with a name-changed event",
                    )
                    self.check_lists(switched, lists, words)
                    switched.expect(
                        has(radios[code], pyatspi.STATE_CHECKED)
                        and not has(radios[1 - code], pyatspi.STATE_CHECKED),
                        f'option "{radios[code].name}" not the one checked',
                    )

        with Group("options dialog: focus events follow the keyboard focus") as group:
            start = len(events)
            before = [c for c in controls if has(c, pyatspi.STATE_FOCUSED)]
            subprocess.run(["xdotool", "key", "Tab"], check=False)
            moved = wait_until(
                STEP_TIMEOUT,
                lambda: [
                    e for e in events_since(start, "object:state-changed:focused") if e[2] == 1
                ],
            )
            gained = [
                e[1] for e in events_since(start, "object:state-changed:focused") if e[2] == 1
            ]
            lost = [e[1] for e in events_since(start, "object:state-changed:focused") if e[2] == 0]
            group.expect(moved, "no focus event after Tab")
            if gained:
                group.expect(
                    gained[-1] in controls and gained[-1] not in before,
                    f"focus went to {describe(gained[-1])}",
                )
                group.expect(
                    has(gained[-1], pyatspi.STATE_FOCUSED),
                    "the focused control has no focused state",
                )
            group.expect(
                before and lost and lost[0] == before[0],
                "the control that lost the focus was not told",
            )

        with Group(
            "options dialog: 31 February applied by the keys gives an alert with the message and "
            "its OK button, whose action closes it"
        ) as group:
            self.check_invalid_date(group, dialog, lists)

        with Group(
            "options dialog: closed, the options button rises and the press behind it did "
            "nothing"
        ) as group:
            start = len(events)
            subprocess.run(["xdotool", "key", "alt+F4"], check=False)
            closed = wait_until(
                STEP_TIMEOUT,
                lambda: self.dialog() is None and not has(self.buttons()[2], pyatspi.STATE_PRESSED),
            )
            group.expect(closed, "the dialog did not close, or its button stayed pressed")
            group.expect(
                self.sticker_left() == 0 and not has(self.buttons()[0], pyatspi.STATE_PRESSED),
                "a press behind the modal dialog moved the sticker",
            )
            group.expect(
                has(self.buttons()[0], pyatspi.STATE_ENABLED), "the dock button stays disabled"
            )
            group.expect(
                wait_until(
                    STEP_TIMEOUT,
                    lambda: any(
                        e[2] == 1
                        for e in events_since(
                            start, "object:state-changed:enabled", self.buttons()[0]
                        )
                    ),
                ),
                "no state-changed:enabled event as the dock button became available again",
            )

    def alert(self):
        return self.window_of_role(pyatspi.ROLE_ALERT)

    def check_invalid_date(self, group, dialog, lists):
        def focus_on(target):
            for _ in range(len(children(dialog)) + 1):
                if wait_until(0.5, lambda: has(target, pyatspi.STATE_FOCUSED)):
                    return True
                subprocess.run(["xdotool", "key", "Tab"], check=False)
            return False

        if not group.expect(
            len(lists) == 3 and focus_on(lists[0]), "Tab never reached the day list"
        ):
            return
        start = len(events)
        changes = text_of(lists[0]) != "31"  # a target on the 31st shows it already
        subprocess.run(["xdotool", "key", "End"], check=False)
        # The changed item is told as a reader of combo boxes hears it: a selection change of
        # the list, whose selected item is the new one.
        told = wait_until(
            STEP_TIMEOUT, lambda: events_since(start, "object:selection-changed", lists[0])
        )
        group.expect(told or not changes, "no selection-changed event from the day list after End")
        group.expect(
            selected_name(lists[0]) == "31", f'the day list selects "{selected_name(lists[0])}"'
        )
        if not group.expect(focus_on(lists[1]), "Tab never reached the month list"):
            return
        subprocess.run(["xdotool", "key", "Home", "Down"], check=False)
        shown = wait_until(
            STEP_TIMEOUT, lambda: (text_of(lists[0]), text_of(lists[1])) == ("31", "Feb")
        )
        group.expect(shown, f"the lists show {text_of(lists[0])} {text_of(lists[1])}")
        subprocess.run(["xdotool", "key", "Return"], check=False)
        if not group.expect(wait_until(STEP_TIMEOUT, lambda: self.alert() is not None), "no alert"):
            return
        alert = self.alert()
        group.expect(alert.name == INVALID_DATE_TITLE, f'alert named "{alert.name}"')
        parts = [(c.getRole(), c.name) for c in children(alert)]
        expected = [(pyatspi.ROLE_LABEL, INVALID_DATE_PROMPT), (pyatspi.ROLE_PUSH_BUTTON, "OK")]
        group.expect(parts == expected, "parts " + ", ".join(describe(c) for c in children(alert)))
        ok = children(alert)[-1]
        group.expect(
            wait_until(STEP_TIMEOUT, lambda: has(ok, pyatspi.STATE_FOCUSED)), "OK not focused"
        )
        group.expect(act(ok), "OK: doAction failed")
        group.expect(wait_until(STEP_TIMEOUT, lambda: self.alert() is None), "the alert stays")
        group.expect(self.dialog() is not None, "the dialog closed with the alert")

    # --- the about box -----------------------------------------------------------------------

    def about_box(self):
        for window in windows(self.app):
            if window != self.sticker and window.getRole() == pyatspi.ROLE_FRAME:
                return window
        return None

    def opened(self):
        if not os.path.isdir(self.opened_dir):
            return []
        calls = []
        for name in sorted(os.listdir(self.opened_dir)):
            with open(os.path.join(self.opened_dir, name), "rb") as file:
                calls.append(file.read().decode().split("\0")[:-1])
        return calls

    def check_about(self):
        with Group(
            "about box: title, captions, links and exit button in reading order; a link's "
            "action opens it"
        ) as group:
            box = self.open_by(group, self.buttons()[1], self.about_box, "about box")
            if box is None:
                return
            email = os.environ.get("AUTHOR_EMAIL", "author@example.org")
            homepage = os.environ.get("AUTHOR_HOMEPAGE", "https://www.example.org/")
            credit = os.environ.get("CREDIT", "Written by the Morvane authors")
            expected = [
                (pyatspi.ROLE_LABEL, ABOUT_TITLE),
                (pyatspi.ROLE_PUSH_BUTTON, LANGUAGES[0]["exit"]),  # the same in both languages
                (pyatspi.ROLE_LABEL, self.words["email_caption"]),
                (pyatspi.ROLE_LINK, email),
                (pyatspi.ROLE_LABEL, self.words["homepage_caption"]),
                (pyatspi.ROLE_LINK, homepage),
                (pyatspi.ROLE_LABEL, credit),
            ]
            group.expect(box.name == ABOUT_TITLE, f'the about box is named "{box.name}"')
            got = [(c.getRole(), c.name) for c in children(box)]
            group.expect(
                got == expected, "children " + ", ".join(describe(c) for c in children(box))
            )
            bx, by, bw, bh = extents(box)
            links = [c for c in children(box) if c.getRole() == pyatspi.ROLE_LINK]
            for link in children(box):
                x, y, w, h = extents(link)
                group.expect(
                    bx <= x and by <= y and x + w <= bx + bw and y + h <= by + bh,
                    f"{describe(link)} outside the box",
                )
            for link in links:
                group.expect(
                    action_names(link) == ["jump"], f"{describe(link)} actions {action_names(link)}"
                )
            before = len(self.opened())
            if links:
                group.expect(act(links[0]), "the e-mail link's doAction failed")
                group.expect(
                    wait_until(STEP_TIMEOUT, lambda: len(self.opened()) > before),
                    "the e-mail link's action opened nothing",
                )
                calls = self.opened()[before:]
                group.expect(calls[:1] == [["mailto:" + email]], f"the opener got {calls}")
            exits = [c for c in children(box) if c.getRole() == pyatspi.ROLE_PUSH_BUTTON]
            if not group.expect(len(exits) == 1, "no exit button"):
                return
            held = exits[0]
            group.expect(act(held), "exit: doAction failed")
            closed = wait_until(STEP_TIMEOUT, lambda: self.about_box() is None)
            group.expect(closed, "the about box did not close")
            group.expect(
                wait_until(STEP_TIMEOUT, lambda: has(held, pyatspi.STATE_DEFUNCT)),
                "the closed box's button is not defunct",
            )
            group.expect(len(self.buttons()) == 4, "the sticker no longer answers")

    def check_keyboard(self, program_pid):
        with Group(
            "keyboard: a second start hands over; the reader hears the first button focused, "
            "then each that Tab reaches, never the sticker itself; Escape takes the focus away"
        ) as group:
            # The program started once more where it runs, as a launcher would start it.
            exe = os.readlink(f"/proc/{program_pid}/exe")
            folder = os.readlink(f"/proc/{program_pid}/cwd")
            start = len(events)
            try:
                second = subprocess.run([exe], cwd=folder, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        timeout=STEP_TIMEOUT * 4).returncode
            except subprocess.TimeoutExpired:
                second = "still running"
            group.expect(second == 0, f"the second start ended with {second}, not 0")
            buttons = self.buttons()

            def focused():
                return [e[1] for e in events_since(start, "object:state-changed:focused")
                        if e[2] == 1]

            for step, button in enumerate(buttons[:3]):
                if step > 0:
                    subprocess.run(["xdotool", "key", "Tab"], check=False)
                if not group.expect(
                    wait_until(STEP_TIMEOUT, lambda b=button: focused()[-1:] == [b]),
                    f"no focus event for {describe(button)} "
                    f"(heard {', '.join(describe(f) for f in focused())})",
                ):
                    return
            group.expect(self.sticker not in focused(), "the sticker itself was told focused")
            group.expect(has(buttons[2], pyatspi.STATE_FOCUSED), "the options button is not focused")
            lost = len(events)
            subprocess.run(["xdotool", "key", "Escape"], check=False)
            group.expect(
                wait_until(STEP_TIMEOUT, lambda: any(
                    e[1] == buttons[2] and e[2] == 0
                    for e in events_since(lost, "object:state-changed:focused"))),
                "Escape told no loss of the focus",
            )

    def check_exit(self, program_pid):
        with Group("exit button: its action ends the program") as group:
            group.expect(act(self.buttons()[3]), "doAction failed")
            ended = wait_until(
                STEP_TIMEOUT,
                lambda: not os.path.exists(f"/proc/{program_pid}")
                or open(f"/proc/{program_pid}/stat").read().split(") ")[1][0] == "Z",
            )
            group.expect(ended, "the program still runs")
            group.expect(
                wait_until(STEP_TIMEOUT, lambda: find_application() is None),
                "the program is still on the bus",
            )

    def run(self, program_pid):
        pyatspi.Registry.registerEventListener(
            on_event,
            "object:text-changed",
            "object:property-change:accessible-name",
            "object:state-changed",
            "object:children-changed",
            "object:selection-changed",
            "window",
        )
        if not self.find():
            return 1
        self.check_buttons("buttons: role, name, action, state and place")
        self.check_value()
        self.check_dock()
        self.check_options()
        self.check_about()
        self.check_keyboard(program_pid)
        # The program is left running after a failure, for the runner's screenshot.
        if failures == 0:
            self.check_exit(program_pid)
        print_heard()
        return 0 if failures == 0 else 1


def main(argv):
    if len(argv) == 4 and argv[1] == "settings":
        write_settings(int(argv[2]), int(argv[3]))
        return 0
    if len(argv) != 3 or argv[1] != "check":
        print(
            "usage: atspi_probe.py settings LANGUAGE DAYS | atspi_probe.py check PROGRAM-PID",
            file=sys.stderr,
        )
        return 2
    try:
        load_expectations(description.load())
    except (OSError, ValueError, KeyError) as failure:
        print(f"FAIL setup: no description of the program at {description.path()}: {failure}")
        return 1
    settings = read_settings()
    if settings is None or settings[2] > 1:
        print("FAIL setup: no 13-byte Quelbin.dat with language 0 or 1 here")
        return 1
    result = Probe(settings, os.environ.get("OPENED_DIR", "opened")).run(int(argv[2]))
    print("all checks passed" if result == 0 else "some checks failed")
    return result


if __name__ == "__main__":
    sys.exit(main(sys.argv))
