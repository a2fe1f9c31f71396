"""The X display as the real-window tests read and drive it, through the same tools a person's
session has (xdotool, xprop, xwininfo, ImageMagick): windows, their places, titles and
properties, the active window, pointer and key events, screenshots and pixels. Every function
returns what it found; None (or False) when the window is gone."""

import os
import re
import subprocess


def run(*command, timeout=10):
    """The command's output as text, or None when it failed."""
    try:
        done = subprocess.run(command, capture_output=True, text=True, timeout=timeout,
                              check=False)
    except (OSError, subprocess.TimeoutExpired):
        return None
    return done.stdout if done.returncode == 0 else None


def geometry(window):
    """(x, y, width, height) of a mapped window on the screen, or None."""
    info = run("xwininfo", "-id", str(window))
    if info is None or "Map State: IsViewable" not in info:
        return None
    values = {}
    for key, pattern in (("x", r"Absolute upper-left X: *(-?\d+)"),
                         ("y", r"Absolute upper-left Y: *(-?\d+)"),
                         ("w", r"^ *Width: *(\d+)"), ("h", r"^ *Height: *(\d+)")):
        found = re.search(pattern, info, re.MULTILINE)
        if found is None:
            return None
        values[key] = int(found.group(1))
    return values["x"], values["y"], values["w"], values["h"]


def prop_line(window, name):
    """The property as xprop prints it, or None."""
    return run("xprop", "-id", str(window), name)


def prop_value(window, name):
    """The property's value as xprop prints it after " = " (or "# " for a window id); "" when
    it is unset."""
    line = prop_line(window, name) or ""
    line = line.rstrip("\n")
    if " = " in line:
        return line.split(" = ", 1)[1]
    if "window id # " in line:
        return line.split("window id # ", 1)[1]
    return ""


def title(window):
    """The window's title: _NET_WM_NAME when set, WM_NAME otherwise, exactly; None for none."""
    for name in ("_NET_WM_NAME", "WM_NAME"):
        line = (prop_line(window, name) or "").rstrip("\n")
        if '= "' in line and line.endswith('"'):
            return line.split('= "', 1)[1][:-1]
    return None


def search(*criteria):
    """The ids of the visible windows that xdotool's search finds."""
    out = run("xdotool", "search", "--onlyvisible", *criteria) or ""
    return [int(line) for line in out.split()]


def active_window():
    out = run("xdotool", "getactivewindow")
    return int(out) if out and out.strip().isdigit() else None


def mousemove(x, y):
    run("xdotool", "mousemove", str(x), str(y))


def click_at(x, y):
    """A click at X, Y once the pointer is there and no window manager's input-only window over
    the point waits to see it arrive (see desktop.pointer_over_input_only)."""
    # No --sync: the X server handles the motion before the click anyway.
    run("xdotool", "mousemove", str(x), str(y))
    from . import desktop, waits  # Xlib, only where it is wanted
    waits.wait_until(2, lambda: not desktop.pointer_over_input_only(_display()))
    run("xdotool", "click", "1")


def press_keys(*keys):
    run("xdotool", "key", "--delay", "60", *keys, timeout=30)


def screenshot(path):
    """The whole screen as PNG; False when it could not be taken."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    display = os.environ.get("DISPLAY")
    return display is not None and run("import", "-display", display, "-window", "root",
                                       f"png:{path}") is not None


def crop(source, target, x, y, w, h):
    return run("convert", source, "-crop", f"{w}x{h}+{x}+{y}", "+repage", target) is not None


def count_colour(path, w, h, x, y, rgb, fuzz=0):
    """How many pixels of the area have colour RGB ("RRGGBB"), exactly or within FUZZ percent."""
    out = run("convert", path, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-fuzz", f"{fuzz}%",
              "-fill", "black", "+opaque", f"#{rgb}", "-fill", "white", "-opaque", f"#{rgb}",
              "-format", "%[fx:round(mean*w*h)]", "info:")
    return int(out) if out and out.strip().isdigit() else -1


def same_image(first, second):
    try:
        done = subprocess.run(["compare", "-metric", "AE", first, second, "null:"],
                              capture_output=True, text=True, timeout=10, check=False)
    except (OSError, subprocess.TimeoutExpired):
        return False
    return done.stderr.strip() == "0"


_DISPLAY = []


def forget_display():
    """Closes the connection that popups keeps, when the steps go on on another display."""
    while _DISPLAY:
        _DISPLAY.pop().close()


def popups():
    """The mapped override-redirect top-level windows larger than a pixel (a tip, the window
    manager's own), as (id, (x, y, width, height)), read through one connection of Xlib's: a
    tip that goes after some seconds is found within them however busy the machine."""
    from . import desktop  # Xlib, only where it is wanted
    return [(window, (x, y, w, h)) for window, x, y, w, h in desktop.popups(_display())]


def _display():
    """One connection of Xlib's for the process, opened when first wanted."""
    from . import desktop
    if not _DISPLAY:
        _DISPLAY.append(desktop.open_display())
    return _DISPLAY[0]


def stacking():
    """The window manager's stacking order of its clients, bottom first (ids)."""
    line = run("xprop", "-root", "_NET_CLIENT_LIST_STACKING") or ""
    value = line.split("# ", 1)[1] if "# " in line else ""
    return [int(item, 0) for item in value.replace(",", " ").split() if item.startswith("0x")]


def stacked_above(upper, lower):
    """The window manager stacks window UPPER above window LOWER."""
    order = stacking()
    return upper in order and lower in order and order.index(upper) > order.index(lower)


def screen_size():
    """The width and height of DISPLAY's screen, or None."""
    size = (run("xdotool", "getdisplaygeometry") or "").split()
    return (int(size[0]), int(size[1])) if len(size) == 2 else None


def pixels(path, *points):
    """The colours of the image's pixels at POINTS ((x, y) each) as "RRGGBB" strings."""
    text = "".join(f"%[hex:p{{{px},{py}}}]\\n" for px, py in points)
    out = run("convert", path, "-format", text, "info:")
    return [line[:6] for line in out.split()] if out else []


def structure_events(window, seconds):
    """How many ConfigureNotify the window gets within SECONDS (xev listening to its structure),
    or None when it could not be watched."""
    try:
        done = subprocess.run(["timeout", str(seconds), "xev", "-id", str(window), "-event",
                               "structure"], capture_output=True, text=True,
                              timeout=seconds + 5, check=False)
    except (OSError, subprocess.TimeoutExpired):
        return None
    return done.stdout.count("ConfigureNotify")
