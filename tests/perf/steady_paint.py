#!/usr/bin/python3
"""The Linux program's steady tick on a real X server: once the glyphs of every digit are in,
each paint of the sticker allocates nothing on the heap and sends at most MOST_REQUESTS X
requests (the swap of the back buffer among them).

    steady_paint.py PATH/TO/morvane-sticker OUTPUT-DIR

tick_counter.c, preloaded into the program, writes a line at every swap of the back buffer: the
paints so far, the main thread's heap allocations and the X connection's requests. The program
runs on an Xvfb of its own with a settings file, untouched; the test waits (bounded) for the
paints it needs."""

import os
import pathlib
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))

from rig import session, settings, waits  # noqa: E402

HERE = pathlib.Path(__file__).resolve().parent
# A paint at each tick, 0.95 s apart. The first ten load the glyphs of the digits that the
# seconds bring (Xft allocates each glyph once); the rest are measured.
SETTLE_PAINTS = 12
MEASURED_PAINTS = 6
MOST_REQUESTS = 6
WAIT_SECONDS = 60


def read_counts(path):
    try:
        lines = path.read_text().splitlines()
    except OSError:
        return []
    return [tuple(int(n) for n in line.split()) for line in lines if len(line.split()) == 3]


def main():
    program, out = pathlib.Path(sys.argv[1]).resolve(), pathlib.Path(sys.argv[2]).resolve()
    out.mkdir(parents=True, exist_ok=True)
    shim = out / "tick_counter.so"
    subprocess.run(["cc", "-O2", "-shared", "-fPIC", "-o", str(shim), str(HERE / "tick_counter.c"),
                    "-ldl"], check=True)
    run = out / "run"
    run.mkdir(exist_ok=True)
    (run / "Quelbin.dat").write_bytes(settings.settings_bytes("2031-01-01", -1, 0))
    counts = run / "counts"
    display, xvfb = session.start_xvfb(out)
    sticker = None
    try:
        env = dict(os.environ, DISPLAY=display, LD_PRELOAD=str(shim),
                   TICK_COUNTER_OUT=str(counts))
        with open(out / "program.log", "ab") as log:
            sticker = subprocess.Popen([str(program)], cwd=run, env=env, stdin=subprocess.DEVNULL,
                                       stdout=log, stderr=subprocess.STDOUT,
                                       start_new_session=True)
        wanted = SETTLE_PAINTS + MEASURED_PAINTS + 1
        lines = waits.wait_until(
            WAIT_SECONDS, lambda: len(read_counts(counts)) >= wanted and read_counts(counts))
    finally:
        if sticker is not None:
            session.end_group(sticker.pid, str(program))
        session.end_group(xvfb.pid, "Xvfb")
    if not lines:
        print(f"FAIL: fewer than {wanted} paints within {WAIT_SECONDS} s "
              f"({len(read_counts(counts))}; see {out / 'program.log'})")
        return 1
    failed = False
    for before, after in zip(lines[SETTLE_PAINTS:], lines[SETTLE_PAINTS + 1:wanted]):
        allocations, requests = after[1] - before[1], after[2] - before[2]
        verdict = "ok"
        if allocations != 0 or requests > MOST_REQUESTS:
            verdict, failed = "FAIL", True
        print(f"paint {after[0]}: {allocations} allocations, {requests} X requests: {verdict}")
    if failed:
        print(f"FAIL: a steady paint allocates nothing and sends at most {MOST_REQUESTS} requests")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
