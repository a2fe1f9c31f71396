#!/usr/bin/python3
"""The Windows program's soak under Wine: the program as it ships, in a session of its own
(Xvfb, openbox, a fresh Wine prefix), driven by real input: CYCLES openings and closings of the
options dialog and of the about box, then TICKS ticks of the sticker's refresh timer, delivered
as the system delivers them. Its resident memory, its GDI objects and its USER objects, counted
from outside by soak_probe.exe, must come back to where they stood after the first cycles.

Usage: tests/soak/run_wine_soak.py PATH/TO/morvane-sticker.exe PATH/TO/soak_probe.exe OUTPUT-DIR
Environment: SOAK_CYCLES (1000), SOAK_TICKS (10000), SOAK_SLACK_KB (512).
Prints its figures as "soak:" lines; at a failure the screen is kept as OUTPUT-DIR/failure.png."""

import os
import pathlib
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))
from rig import description, session, settings, x  # noqa: E402  (the tests' own package)
from rig.waits import wait_until  # noqa: E402

PARKED = (1000, 740)
# The sticker's refresh timer, DayTimer, the third row of its design (a window's timer ids are
# 1 + the row), ticked 10 ms apart, so that its text changes every hundred.
TIMER_ROW = 3
TICK_MS = 10
WARM_CYCLES = 20
WARM_TICKS = 500


class SoakFailed(Exception):
    pass


class Soak:
    def __init__(self, exe, probe, out):
        self.exe, self.probe, self.out = exe, probe, out
        self.exe_class = os.path.basename(exe)
        self.values = dict(description.shell_values(description.load()))
        self.process = None

    def windows(self):
        return x.search("--class", f"^{self.exe_class}$")

    def windows_are(self, count):
        return len(self.windows()) == count

    def wait_windows(self, count, seconds, what):
        if not wait_until(seconds, self.windows_are, count):
            raise SoakFailed(what)

    def probe_says(self, *arguments, timeout):
        """The probe's output under Wine, its errors in probe.log; None when it failed."""
        with open(self.out / "probe.log", "a", encoding="utf-8") as log:
            try:
                done = subprocess.run(["wine", self.probe, *arguments], stdin=subprocess.DEVNULL,
                                      stdout=subprocess.PIPE, stderr=log, text=True,
                                      timeout=timeout, check=False)
            except subprocess.TimeoutExpired:
                return None
        return done.stdout if done.returncode == 0 else None

    def resident_kb(self):
        """The program's resident memory: Wine's loader becomes the program in the process
        started."""
        for line in pathlib.Path(f"/proc/{self.process.pid}/status").read_text().splitlines():
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
        raise SoakFailed("the program's resident memory could not be read")

    def objects(self):
        """(GDI, USER) objects the program holds now."""
        said = (self.probe_says("objects", self.exe_class, timeout=60) or "").split()
        if len(said) != 4:
            raise SoakFailed("soak_probe could not count the program's objects (see probe.log)")
        return int(said[1]), int(said[3])

    def measure(self):
        return (self.resident_kb(), *self.objects())

    def ticks(self, count):
        if self.probe_says("tick", self.exe_class, str(TIMER_ROW), str(count), str(TICK_MS),
                           timeout=60 + count * TICK_MS / 100) is None:
            raise SoakFailed("the sticker did not take the ticks (see probe.log)")

    def start(self):
        work = self.out / "work"
        work.mkdir(parents=True, exist_ok=True)
        # Target 2040-01-01, topmost, English: no dialog opens at the start.
        (work / "Quelbin.dat").write_bytes(settings.settings_bytes("2040-01-01", -1, 0))
        with open(self.out / "program.log", "ab") as log:
            self.process = subprocess.Popen(["wine", self.exe], cwd=work,
                                            stdin=subprocess.DEVNULL, stdout=log,
                                            stderr=subprocess.STDOUT)
        self.wait_windows(1, 30, "the sticker did not appear")

    def cycle(self, number):
        """The options button, Enter applies and closes; the about button, Escape closes."""
        y = self.values["BUTTON_Y"]
        x.click_at(self.values["OPTIONS_X"], y)
        self.wait_windows(2, 10, f"the options dialog did not open (cycle {number})")
        x.press_keys("Return")
        self.wait_windows(1, 10, f"the options dialog did not close (cycle {number})")
        x.click_at(self.values["ABOUT_X"], y)
        self.wait_windows(2, 10, f"the about box did not open (cycle {number})")
        x.press_keys("Escape")
        self.wait_windows(1, 10, f"the about box did not close (cycle {number})")
        x.mousemove(*PARKED)


def check_flat(what, before, after, slack_kb):
    """Resident memory within the slack, GDI and USER objects as they were."""
    print(f"soak: {what}: resident {before[0]} -> {after[0]} KB, GDI objects {before[1]} -> "
          f"{after[1]}, USER objects {before[2]} -> {after[2]}", flush=True)
    if after[1] != before[1]:
        raise SoakFailed(f"GDI objects {before[1]} -> {after[1]}")
    if after[2] != before[2]:
        raise SoakFailed(f"USER objects {before[2]} -> {after[2]}")
    if after[0] > before[0] + slack_kb:
        raise SoakFailed(f"resident memory grew by {after[0] - before[0]} KB")


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    exe, probe = os.path.realpath(argv[0]), os.path.realpath(argv[1])
    out = pathlib.Path(argv[2]).resolve()
    out.mkdir(parents=True, exist_ok=True)
    cycles = int(os.environ.get("SOAK_CYCLES", "1000"))
    ticks = int(os.environ.get("SOAK_TICKS", "10000"))
    slack_kb = int(os.environ.get("SOAK_SLACK_KB", "512"))
    folder = out / "session"
    soak = Soak(exe, probe, out)
    try:
        session.start(folder, "openbox", wine=True, base=150)
        os.environ.update(session.environment(folder))
        soak.start()
        for number in range(1, WARM_CYCLES + 1):
            soak.cycle(number)
        before = soak.measure()
        started = time.monotonic()
        for number in range(WARM_CYCLES + 1, WARM_CYCLES + cycles + 1):
            soak.cycle(number)
        check_flat(f"{cycles} dialog and about-box cycles in {time.monotonic() - started:.0f} s",
                   before, soak.measure(), slack_kb)
        # The sticker left alone, its refresh timer's ticks delivered one after the other, what
        # each changed painted before the next.
        soak.ticks(WARM_TICKS)
        before = soak.measure()
        started = time.monotonic()
        soak.ticks(ticks)
        check_flat(f"{ticks} ticks in {time.monotonic() - started:.0f} s", before,
                   soak.measure(), slack_kb)
        print("soak: passed")
        return 0
    except (SoakFailed, session.SessionError) as failure:
        x.screenshot(str(out / "failure.png"))
        print(f"soak FAILED: {failure}", file=sys.stderr)
        return 1
    finally:
        if soak.process is not None and soak.process.poll() is None:
            soak.process.kill()
            soak.process.wait()
        session.stop(folder, quiet=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
