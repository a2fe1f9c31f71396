"""What the window manager shows on an X display, read and set through Xlib: its workspaces, the
windows of its own over the screen, the focus and the pointer."""

import time

from Xlib import X, display as xdisplay, error, protocol

from .waits import wait_until


def open_display(name=None):
    return xdisplay.Display(name)


def current_workspace(dpy):
    """The workspace the window manager shows, or None when it names none."""
    prop = dpy.screen().root.get_full_property(dpy.intern_atom("_NET_CURRENT_DESKTOP"),
                                               X.AnyPropertyType)
    return int(prop.value[0]) if prop is not None and len(prop.value) > 0 else None


def request_workspace(dpy, number):
    """Asks the window manager to show workspace NUMBER, as a pager does."""
    root = dpy.screen().root
    event = protocol.event.ClientMessage(window=root, client_type=dpy.intern_atom(
        "_NET_CURRENT_DESKTOP"), data=(32, [number, X.CurrentTime, 0, 0, 0]))
    root.send_event(event, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
    dpy.flush()


def popups(dpy):
    """The windows that a window manager maps over the screen on its own, outside of any client's
    frame: override-redirect top-level windows in view, larger than a pixel (openbox's name of the
    workspace, shown for a while after each switch, say). Returns (id, x, y, w, h) of each."""
    found = []
    screen = dpy.screen()
    for child in screen.root.query_tree().children:
        try:
            attributes = child.get_attributes()
            if attributes.map_state != X.IsViewable or not attributes.override_redirect:
                continue
            geometry = child.get_geometry()
        except error.XError:
            continue  # gone in the meantime
        if geometry.width <= 1 or geometry.height <= 1:
            continue
        if (geometry.x >= screen.width_in_pixels or geometry.y >= screen.height_in_pixels or
                geometry.x + geometry.width <= 0 or geometry.y + geometry.height <= 0):
            continue
        # A compositor's overlay covers the whole screen and takes no input.
        if (geometry.x, geometry.y, geometry.width, geometry.height) == (
                0, 0, screen.width_in_pixels, screen.height_in_pixels):
            continue
        # icewm's frames and its taskbar are override-redirect too: a frame holds a client
        # window, and a bar along the screen's top or bottom edge stays.
        if geometry.width == screen.width_in_pixels and (
                geometry.y == 0 or geometry.y + geometry.height == screen.height_in_pixels):
            continue
        if holds_client(dpy, child):
            continue
        found.append((child.id, geometry.x, geometry.y, geometry.width, geometry.height))
    return found


def pointer_over_input_only(dpy):
    """The pointer lies over an input-only window at the top of the screen's stack: kwin_x11
    keeps one over a corner of the screen that has an action until the pointer reaches it, and
    unmaps it then; a click that comes with the pointer, before kwin_x11 has seen it arrive, goes
    to that window and is lost."""
    child = dpy.screen().root.query_pointer().child
    if not child:
        return False
    try:
        return child.get_attributes().win_class == X.InputOnly
    except error.XError:
        return False


def holds_client(dpy, window, depth=3):
    """A window within WINDOW (DEPTH levels down at most) is a client's window, which a window
    manager marks with WM_STATE: WINDOW is a frame."""
    state = dpy.intern_atom("WM_STATE")
    try:
        for child in window.query_tree().children:
            if child.get_full_property(state, X.AnyPropertyType) is not None:
                return True
            if depth > 1 and holds_client(dpy, child, depth - 1):
                return True
    except error.XError:
        pass
    return False


def settle(dpy, pointer, seconds=5):
    """Brings the display to the state every scenario starts from: the first workspace shown, no
    popup of the window manager's over the screen, the keyboard's focus on no window and the
    pointer at POINTER (x, y). Returns a list of what it found and did, for a steps log; what did
    not settle within SECONDS is in it too."""
    notes = []
    start = time.monotonic()
    workspace = current_workspace(dpy)
    if workspace not in (None, 0):
        request_workspace(dpy, 0)
        if wait_until(seconds, lambda: current_workspace(dpy) == 0):
            notes.append(f"back to workspace 0 from {workspace}")
        else:
            notes.append(f"still on workspace {current_workspace(dpy)}, not 0")
    shown = popups(dpy)
    if shown:
        if wait_until(seconds, lambda: not popups(dpy)):
            notes.append(f"waited for the window manager's popups to go: {shown}")
        else:
            notes.append(f"the window manager's popups stay: {popups(dpy)}")
    dpy.set_input_focus(X.PointerRoot, X.RevertToPointerRoot, X.CurrentTime)
    dpy.screen().root.warp_pointer(*pointer)
    dpy.sync()
    notes.append(f"settled in {int((time.monotonic() - start) * 1000)} ms")
    return notes


def watch_mapping(dpy, window_id, seconds, say):
    """Follows whether window WINDOW_ID is mapped, for SECONDS at most: says "ready" once it
    listens, then "unmapped" and "mapped" as it goes and comes back (through SAY, a function of
    one line). Returns True when it went and came back within the time."""
    window = dpy.create_resource_object("window", window_id)
    window.change_attributes(event_mask=X.StructureNotifyMask)
    dpy.sync()
    say("ready")
    deadline = time.monotonic() + seconds
    unmapped = False
    while time.monotonic() < deadline:
        while dpy.pending_events():
            event = dpy.next_event()
            if event.type == X.UnmapNotify and event.window.id == window_id:
                unmapped = True
                say("unmapped")
            elif event.type == X.MapNotify and event.window.id == window_id and unmapped:
                say("mapped")
                return True
            elif event.type == X.DestroyNotify and event.window.id == window_id:
                say("destroyed")
                return False
        time.sleep(0.01)
    say("timed out")
    return False
