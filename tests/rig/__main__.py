"""The rig's commands for the runners: `python3 -m rig settle X Y` (from tests/) brings the
display in DISPLAY to the state a scenario starts from and prints what it did."""

import sys

from . import desktop


def main(argv):
    if len(argv) == 3 and argv[0] == "settle":
        dpy = desktop.open_display()
        for note in desktop.settle(dpy, (int(argv[1]), int(argv[2]))):
            print(note)
        dpy.close()
        return 0
    print("usage: python3 -m rig settle X Y", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
