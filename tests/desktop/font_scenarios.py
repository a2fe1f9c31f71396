"""Real-window scenarios of both programs on machines without the faces the windows were laid out
with, and in locales whose character sets and fonts differ from the Western ones: the sticker's
longest text and the options dialog's captions end inside their controls, read from the screen's
pixels and by OCR (text_whole.py). Each is a function of a Scenario (tests/rig/scenario.py)."""

import contextlib
import os
import subprocess

from desktop import text_whole
from rig import x

FONT_SCENARIOS = [
    "fonts_dejavu_only",
    "fonts_dejavu_only_german",
    "fonts_dejavu_only_at_high_dpi",
    "fonts_arabic_locale",
    "fonts_japanese_locale",
    "fonts_turkish_locale",
]

# How long the texts may take to read: one reading of the dialog is five crops and five OCR runs,
# some seconds on a loaded machine.
READ_TIMEOUT = 30
START_TIMEOUT = 30
STEP_TIMEOUT = 10

# The sticker's text: eight words, the first unit word and the seconds' last read as they stand,
# which a text cut at its end does not give. OCR may take a digit for a letter, and next to some
# digits a letter of a unit word between for another ("8 Ars"), so those words are only counted.
REMAINING = {0: r"[^ ]+ Days [^ ]+ [^ ]+ [^ ]+ [^ ]+ [^ ]+ Secs$",
             1: r"[^ ]+ Tage [^ ]+ [^ ]+ [^ ]+ [^ ]+ [^ ]+ Sek$"}
# The last word of the check box's and the apply button's captions, in each language.
ON_TOP = {0: "Top$", 1: "oben$"}
APPLY = {0: "Setting$", 1: "bernehmen$"}
# The last day the dialog offers: the sticker's longest text.
LAST_DAY = "2050-12-31"

DEJAVU = "/usr/share/fonts/truetype/dejavu"
FONT_SUBSTITUTES = r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes"
DESKTOP_KEY = r"HKCU\Control Panel\Desktop"


def texts_problems(s, shot, window, client, checks, dpi=96):
    """Why the controls' texts are not whole on SHOT ("" when they are), each control's reading
    noted in the steps log. CHECKS are (control, pattern)."""
    problems = []
    for control, pattern in checks:
        ok, said = text_whole.whole(shot, window, control, client[0], client[1], pattern,
                                    str(s.dir / f"read-{control}.png"), dpi)
        s.step(said)
        if not ok:
            problems.append(said)
    return "; ".join(problems)


def sticker_text_whole(s, language, dpi=96):
    """The sticker's text is whole on the screen now: "" or why not."""
    shot = str(s.dir / "fonts-sticker.png")
    if not x.screenshot(shot):
        return "no screenshot"
    return texts_problems(s, shot, "ClockFrm", (s.sticker_x, 0),
                          [("MorvaneTxt", REMAINING[language])], dpi)


def dialog_texts_whole(s, dialog, language):
    """The language options, the check box, the year list and the apply button show their
    captions whole: "" or why not."""
    shot = str(s.dir / "fonts-dialog.png")
    if not x.screenshot(shot):
        return "no screenshot"
    return texts_problems(s, shot, "OptFrm", s.dialog_client(dialog),
                          [("LangOpt:0", "English$"), ("LangOpt:1", "German$"),
                           ("OnTopChk", ON_TOP[language]), ("YearTxt", "-"),
                           ("Command1", APPLY[language])])


def wait_whole(s, seconds, problems_now):
    """Reads until PROBLEMS_NOW() finds none, for SECONDS; returns the last problems ("" when
    the texts came out whole)."""
    last = ["not read"]

    def whole_now():
        last[0] = problems_now()
        return last[0] == ""

    s.wait(seconds, whole_now)
    return last[0]


def texts_whole(s, language=0, start_env=None):
    """The sticker counting down to the last day the dialog offers (its longest text) and the
    options dialog, each whole; keeps a screenshot of each."""
    title = s.values["GERMAN_TITLE" if language == 1 else "ENGLISH_TITLE"]
    s.write_settings(LAST_DAY, -2, language)
    s.start_and_find_sticker(extra_env=start_env)
    s.wait_sticker_drawn()
    problems = wait_whole(s, READ_TIMEOUT, lambda: sticker_text_whole(s, language))
    if problems:
        s.fail(f"the sticker's text is not whole: {problems}")
    s.save_shot(f"{s.name}-sticker", 0, 0, s.values["STICKER_W"], s.values["STICKER_H"],
                str(s.dir / "fonts-sticker.png"))
    dialog = s.open_options(title)
    # The focus goes to the year list, whose text is read apart from its box: a focus rectangle
    # around an option's or the check box's caption would stand in their last column.
    if not s.activate(dialog):
        s.fail("the options dialog did not become the active window")
    s.keys("Tab", "Tab")
    problems = wait_whole(s, READ_TIMEOUT, lambda: dialog_texts_whole(s, dialog, language))
    if problems:
        s.fail(f"the options dialog's texts are not whole: {problems}")
    s.save_dialog_shot(f"{s.name}-dialog", dialog, str(s.dir / "fonts-dialog.png"))


@contextlib.contextmanager
def only_dejavu(s):
    """Only DejaVu's faces, for the scenario alone; yields the variables the Linux program runs
    with. On Linux a fontconfig configuration whose one font folder is DejaVu's (with the
    system's rules, so that "sans-serif" is DejaVu Sans); under Wine "Arial" substituted by
    DejaVu Sans in the prefix, put back however the scenario ends."""
    if s.kind == "wine":
        if not s.wine("reg", "add", FONT_SUBSTITUTES, "/v", "Arial", "/t", "REG_SZ", "/d",
                      "DejaVu Sans", "/f"):
            s.fail(f"could not substitute DejaVu Sans for Arial (see logs/{s.name}.steps)")
        try:
            yield {}
        finally:
            s.wine("reg", "delete", FONT_SUBSTITUTES, "/v", "Arial", "/f")
        return
    if not os.path.isdir(DEJAVU):
        s.fail("DejaVu's faces are not installed")
    config = s.dir / "fonts.conf"
    config.write_text(f"""<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>{DEJAVU}</dir>
  <cachedir>{s.dir}/font-cache</cachedir>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
</fontconfig>
""")
    yield {"FONTCONFIG_FILE": str(config)}


def fonts_dejavu_only(s):
    with only_dejavu(s) as env:
        texts_whole(s, 0, env)


def fonts_dejavu_only_german(s):
    with only_dejavu(s) as env:
        texts_whole(s, 1, env)


def in_locale(s, name):
    """The variables by which the program (not the test's own tools) runs in the locale
    NAME.UTF-8, made once for the session in a folder of its own (LOCPATH), so the machine's
    locales stay as they are."""
    folder = s.out / "locales"
    locale = f"{name}.UTF-8"
    if not (folder / locale).is_dir():
        folder.mkdir(parents=True, exist_ok=True)
        with open(s.dir / "steps.log", "a", encoding="utf-8") as log:
            made = subprocess.run(["localedef", "-i", name, "-f", "UTF-8", str(folder / locale)],
                                  stdout=log, stderr=subprocess.STDOUT, check=False)
        if made.returncode != 0:
            s.fail(f"could not make the locale {locale}")
    return {"LOCPATH": str(folder), "LANG": locale, "LC_ALL": locale}


# Arabic: Wine used to give DejaVu Sans for "Arial" asked for with the locale's character set.
def fonts_arabic_locale(s):
    texts_whole(s, 0, in_locale(s, "ar_SA"))


# Japanese, where the one CJK face is a fallback face: Wine used to show boxes for every text.
def fonts_japanese_locale(s):
    texts_whole(s, 0, in_locale(s, "ja_JP"))


# Turkish, whose lower case of "I" is a dotless i: the faces' names still match.
def fonts_turkish_locale(s):
    texts_whole(s, 0, in_locale(s, "tr_TR"))


def sticker_at_dpi(s, dpi):
    """The program's window at the top edge that is as high as the sticker at DPI (285 twips),
    as (id, place); None while there is none."""
    height = (285 * dpi + 720) // 1440
    for window in s.windows():
        place = x.geometry(window)
        if place and place[1] == 0 and height - 1 <= place[3] <= height + 1:
            return window, place
    return None


@contextlib.contextmanager
def dpi_settings(s):
    """Yields a function that gives the program's screen a DPI: the Linux program's through
    Xft.dpi (which the runner clears after each scenario), the Windows program's through the
    prefix's LogPixels, read when its programs start (the server starts afresh), set back to 96
    however the scenario ends."""
    changed = []

    def set_dpi(dpi):
        if s.kind == "linux":
            if x.run("xprop", "-root", "-format", "RESOURCE_MANAGER", "8s", "-set",
                     "RESOURCE_MANAGER", f"Xft.dpi:\t{dpi}\n") is None:
                s.fail("could not set Xft.dpi")
            return
        changed.append(dpi)
        if not s.wine("reg", "add", DESKTOP_KEY, "/v", "LogPixels", "/t", "REG_DWORD", "/d",
                      str(dpi), "/f"):
            s.fail("could not set the prefix's DPI")
        s.restart_wineserver()

    try:
        yield set_dpi
    finally:
        if changed:
            s.wine("reg", "add", DESKTOP_KEY, "/v", "LogPixels", "/t", "REG_DWORD", "/d", "96",
                   "/f")
            s.restart_wineserver()


# With DejaVu's faces alone, the sticker's longest texts, English and German, are whole at every
# DPI from 96 to 240, where fonts round to other sizes than the design's places do (five steps;
# under Wine four, as each new DPI starts its server afresh).
def fonts_dejavu_only_at_high_dpi(s):
    dpis = (96, 144, 192, 240) if s.kind == "wine" else (96, 120, 144, 192, 240)
    with only_dejavu(s) as env, dpi_settings(s) as set_dpi:
        for dpi in dpis:
            set_dpi(dpi)
            for language in (0, 1):
                s.write_settings(LAST_DAY, -2, language)
                s.start_program(extra_env=env)
                found = s.wait(START_TIMEOUT, sticker_at_dpi, s, dpi)
                if not found:
                    s.fail(f"no sticker at {dpi} DPI within {START_TIMEOUT} s "
                           f"(windows: {s.titles_seen()})")
                s.sticker, place = found
                s.sticker_x = 0
                problems = wait_whole(s, READ_TIMEOUT,
                                      lambda: sticker_text_whole(s, language, dpi))
                if problems:
                    s.fail(f"at {dpi} DPI the sticker's text is not whole: {problems}")
                s.save_shot(f"{s.name}-{dpi}-{language}", 0, 0, place[2], place[3],
                            str(s.dir / "fonts-sticker.png"))
                s.process.terminate()
                if not s.wait(STEP_TIMEOUT, s.ended):
                    s.fail(f"the program did not end at {dpi} DPI")
                if not s.wait(STEP_TIMEOUT, lambda: not s.windows()):
                    s.fail(f"the sticker stayed at {dpi} DPI")
