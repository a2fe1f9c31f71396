"""The rig of the real-window tests: the sessions they run in (an X server, a window manager, a
Wine prefix, an accessibility bus), the state each scenario starts from, and bounded waits."""
