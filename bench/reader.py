#!/usr/bin/python3
"""The bench's screen reader: a pyatspi client on the accessibility bus registered for every
object, window and focus event, as a reader that follows the whole desktop is. It prints "ready"
once registered and, when ended (SIGTERM), the number of events it heard. Debian's Python, which
has pyatspi."""

import signal
import sys

import pyatspi
from gi.repository import GLib

heard = 0


def on_event(_event):
    global heard
    heard += 1


def stop():
    pyatspi.Registry.stop()
    return GLib.SOURCE_REMOVE


def main():
    pyatspi.Registry.registerEventListener(on_event, "object", "window", "focus")
    # Inside GLib's loop a Python handler would wait for the next event: GLib's own ends it.
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, stop)
    print("ready", flush=True)
    try:
        pyatspi.Registry.start()
    except KeyboardInterrupt:
        pass
    print("events=%d" % heard, flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
