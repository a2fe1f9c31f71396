"""Whether a control's text shows whole on a screenshot: read by OCR (tesseract) from the
control's box, enlarged, and, for a control whose last column is its ground, no text pixel in
that column. The control's box comes from the build's description of the windows.

Usage: text_whole.py SHOT WINDOW CONTROL[:INDEX] CLIENT-X CLIENT-Y PATTERN [OUT.png]
  SHOT      a screenshot of the screen (PNG)
  WINDOW    the window's design name (ClockFrm, OptFrm)
  CONTROL   the control's design name, with its array index after a colon (LangOpt:1)
  CLIENT-X, CLIENT-Y  where the window's client area lies on the screen
  PATTERN   a regular expression that the text read must match (searched, not anchored at the
            start, in any case): the last word of the text with "$" after it, say; not used
            for a drop-down list
  OUT.png   where to keep the enlarged crop that was read
TEXT_DPI gives the screen's DPI when it is not 96.
Prints what it read and exits 0 when the text is whole; else prints why and exits 1."""

import os
import re
import subprocess
import sys

from rig import description

# A pixel belongs to the text when a channel differs this much from the control's ground; a
# faint line (a button's edge) differs by a little.
INK = 80
FAINT = 16
# Enlarged this many times, small text reads reliably.
SCALE = 4


def crop(shot, box):
    """The box's pixels as rows of (r, g, b), through ImageMagick's plain PPM."""
    x, y, w, h = box
    ppm = subprocess.run(
        ["convert", shot, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-compress", "none", "ppm:-"],
        check=True, capture_output=True, text=True).stdout.split()
    width, height = int(ppm[1]), int(ppm[2])
    values = [int(v) for v in ppm[4:]]
    return [[tuple(values[(r * width + c) * 3:(r * width + c) * 3 + 3]) for c in range(width)]
            for r in range(height)]


def ground_of(rows):
    counts = {}
    for row in rows:
        for pixel in row:
            counts[pixel] = counts.get(pixel, 0) + 1
    return max(counts, key=counts.get)


def inked_columns(rows, ground, ink=INK):
    width = len(rows[0]) if rows else 0
    return [c for c in range(width)
            if any(max(abs(a - b) for a, b in zip(row[c], ground)) > ink for row in rows)]


def read_text(shot, box, dark, out):
    x, y, w, h = box
    steps = ["convert", shot, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-colorspace", "gray"]
    if dark:
        steps.append("-negate")
    # A margin of ground around the text, as OCR wants, and the enlargement.
    steps += ["-bordercolor", "white", "-border", "4", "-scale", f"{SCALE * 100}%", out]
    subprocess.run(steps, check=True)
    result = subprocess.run(["tesseract", out, "-", "--psm", "7"], capture_output=True,
                            text=True, check=False, env=dict(os.environ, OMP_THREAD_LIMIT="1"))
    # A focus rectangle's dotted edge after the text reads as a stroke or a bracket.
    return re.sub(r"[\W_]+$", "", " ".join(result.stdout.split()))


def runs(columns):
    """Runs of adjacent columns, as (first, last) pairs."""
    found = []
    for column in columns:
        if found and column == found[-1][1] + 1:
            found[-1] = (found[-1][0], column)
        else:
            found.append((column, column))
    return found


def list_whole(shot, name, box):
    """A drop-down list's digits are too small for OCR to read reliably. Within the list's edges,
    the rightmost run of columns that differ from the ground at all is its drop button (or arrow);
    the text must end two blank columns before it: the list clips its text one column before the
    button, so a text that runs on is cut there, one blank column from the button."""
    rows = crop(shot, box)
    parts = runs(inked_columns(rows, ground_of(rows), FAINT))
    where = f"{name} at {box[0]},{box[1]} {box[2]}x{box[3]}"
    if len(parts) < 2:
        return False, f"{where}: no text stands apart from the drop button"
    if parts[-1][0] - parts[-2][1] - 1 < 2:
        return False, (f"{where}: the text runs up to the drop button "
                       f"(cut at x = {box[0] + parts[-2][1]})")
    return True, (f"{where}: the text ends at x = {box[0] + parts[-2][1]}, "
                  f"the drop button begins at x = {box[0] + parts[-1][0]}")


def whole(shot, window_name, control_name, client_x, client_y, pattern, out="/dev/null.png",
          dpi=96):
    """Whether the control's text is whole on SHOT: (True, what was read) or (False, why not)."""
    name, _, index = control_name.partition(":")
    window = description.load()["windows"][window_name]
    control = description.control(window, name, int(index) if index else -1)
    left, top = control["left"], control["top"]
    container = control.get("container", -1)
    while container is not None and container >= 0:
        frame = window["controls"][container]
        left, top = left + frame["left"], top + frame["top"]
        container = frame.get("container", -1)
    if dpi == 96:
        px = description.px
    else:
        def px(twips):
            """Twips at the screen's DPI, rounded as the program rounds them."""
            return (twips * dpi + 720) // 1440
    box = [int(client_x) + px(left), int(client_y) + px(top),
           px(left + control["width"]) - px(left), px(top + control["height"]) - px(top)]
    kind = control["kind"]
    if kind == "combo-box":
        return list_whole(shot, name, [box[0] + 2, box[1] + 2, box[2] - 4, box[3] - 4])
    if kind == "push-button":
        # Within the button's raised edges, which OCR would take for letters.
        box = [box[0] + 3, box[1] + 3, box[2] - 6, box[3] - 6]
    rows = crop(shot, box)
    ground = ground_of(rows)
    dark = sum(ground) < 3 * 128
    read = read_text(shot, box, dark, out)
    problems = []
    # Small capitals are read as small letters now and then.
    if not re.search(pattern, read, re.IGNORECASE):
        problems.append(f"read '{read}', which does not match '{pattern}'")
    if kind in ("label", "check-box", "option-button"):
        inked = inked_columns(rows, ground)
        if not inked:
            problems.append("no text in the control")
        elif inked[-1] == box[2] - 1:
            problems.append(f"text pixels in the control's last column (x = {box[0] + box[2] - 1})")
    where = f"{name}{'(' + index + ')' if index else ''} at {box[0]},{box[1]} {box[2]}x{box[3]}"
    if problems:
        return False, f"{where}: " + "; ".join(problems)
    return True, f"{where}: '{read}'"


def main(argv):
    if len(argv) not in (6, 7):
        print(__doc__, file=sys.stderr)
        return 2
    ok, said = whole(*argv, dpi=int(os.environ.get("TEXT_DPI", "96")))
    print(said)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
