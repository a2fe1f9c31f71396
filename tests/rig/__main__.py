"""The rig's commands for the shell runners (run from tests/, PYTHONPATH naming it):
- `python3 -m rig settle X Y` brings the display in DISPLAY to the state a scenario starts from
  and prints what it did;
- `python3 -m rig watch-mapping WINDOW SECONDS` prints "ready", then "unmapped" and "mapped" as
  the window goes and comes back (status 0 when it did within the time)."""

import sys

from . import desktop


def main(argv):
    if len(argv) == 3 and argv[0] == "settle":
        dpy = desktop.open_display()
        for note in desktop.settle(dpy, (int(argv[1]), int(argv[2]))):
            print(note)
        dpy.close()
        return 0
    if len(argv) == 3 and argv[0] == "watch-mapping":
        dpy = desktop.open_display()

        def say(line):
            print(line, flush=True)

        came_back = desktop.watch_mapping(dpy, int(argv[1], 0), float(argv[2]), say)
        dpy.close()
        return 0 if came_back else 1
    print("usage: python3 -m rig settle X Y | watch-mapping WINDOW SECONDS",
          file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
