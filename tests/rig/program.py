"""What the tests take from the program's build, and what they put beside the program: the about
box's texts as the build set them, and the stand-in opener that a Linux program finds first on
its PATH."""

import pathlib

# The stand-in opener records each call as its arguments, each ended by a NUL, in a file of its
# own in $OPENED_DIR, and exits with $OPENER_STATUS (0 unless a test says otherwise).
STANDIN_OPENER = """#!/bin/sh
dir=${OPENED_DIR:?}
mkdir -p "$dir"
n=$(find "$dir" -type f | wc -l)
printf '%s\\0' "$@" >"$dir/call-$n"
exit "${OPENER_STATUS:-0}"
"""


def make_standin_opener(folder):
    """FOLDER/xdg-open, the stand-in opener; returns FOLDER."""
    folder = pathlib.Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    opener = folder / "xdg-open"
    opener.write_text(STANDIN_OPENER)
    opener.chmod(0o755)
    return folder


def about_box_texts(program):
    """The about box's addresses and credit as the build that made PROGRAM set them
    (AUTHOR_EMAIL, AUTHOR_HOMEPAGE, CREDIT; the build's defaults when its folder holds no
    CMakeCache.txt)."""
    texts = {"AUTHOR_EMAIL": "author@example.org", "AUTHOR_HOMEPAGE": "https://www.example.org/",
             "CREDIT": "Written by the Morvane authors"}
    cache = pathlib.Path(program).parent / "CMakeCache.txt"
    if cache.is_file():
        for line in cache.read_text(errors="replace").splitlines():
            name, _, value = line.partition("=")
            key = name.split(":", 1)[0].removeprefix("MORVANE_")
            if name.startswith("MORVANE_") and key in texts:
                texts[key] = value
    return texts
