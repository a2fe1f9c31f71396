"""The description of the program that the real-window tests read their expected texts and places
from: written at build time (tests/support/description.cpp, by every build of the tests) from
the language table and the three windows' designs, so that no test retypes them."""

import json
import os
import pathlib

TWIPS_PER_PIXEL = 15  # at 96 DPI

ROOT = pathlib.Path(__file__).resolve().parents[2]
DEFAULT = ROOT / "build" / "linux-asan" / "realwindow-description.json"


def path():
    """Where the description is: REALWINDOW_DESCRIPTION, or the sanitizer build's."""
    return pathlib.Path(os.environ.get("REALWINDOW_DESCRIPTION") or DEFAULT)


def load(where=None):
    with open(where or path(), encoding="utf-8") as file:
        return json.load(file)


def px(twips):
    """Twips as whole pixels at 96 DPI, as the program rounds a place down."""
    return twips // TWIPS_PER_PIXEL


def control(window, name, index=-1):
    for entry in window["controls"]:
        if entry["name"] == name and entry["index"] == index:
            return entry
    raise KeyError(f"{name}({index})")


def centre(entry, top_offset=0):
    """The middle of a control, in pixels from its container's client area."""
    return (px(entry["left"] + entry["width"] // 2),
            px(top_offset + entry["top"] + entry["height"] // 2))


def shell_values(description):
    """The values the scenarios use most, as (NAME, value) pairs."""
    english, german = description["languages"][0], description["languages"][1]
    windows = description["windows"]
    clock, options, about = windows["ClockFrm"], windows["OptFrm"], windows["AboutFrm"]
    buttons = {member: control(clock, "ActImg", member) for member in range(4)}
    # A button's centre: its left edge in whole pixels and half of its 16 pixels.
    middle = {member: px(entry["left"]) + 8 for member, entry in buttons.items()}
    frame = control(about, "Frame1")
    email = centre(control(about, "EmailTxt"), frame["top"])
    url = centre(control(about, "UrlTxt"), frame["top"])
    english_option, german_option = control(options, "LangOpt", 0), control(options, "LangOpt", 1)
    text, homepage = control(clock, "MorvaneTxt"), control(about, "UrlTxt")
    return [
        ("STICKER_NAME", description["programName"]),
        ("STICKER_W", px(clock["width"])),
        ("STICKER_H", px(clock["height"])),
        ("EXIT_X", middle[0]),
        ("OPTIONS_X", middle[1]),
        ("DOCK_X", middle[2]),
        ("ABOUT_X", middle[3]),
        ("BUTTON_Y", px(buttons[2]["top"]) + 8),
        ("PICTURE_LEFTS", " ".join(str(px(buttons[m]["left"])) for m in (2, 3, 1, 0))),
        ("PICTURE_SIZE", px(buttons[2]["width"])),
        ("DOCK_LEFT", px(buttons[2]["left"])),
        ("PICTURE_TOP", px(buttons[2]["top"])),
        # The remaining-time text's box on the sticker.
        ("TEXT_LEFT", px(text["left"])),
        ("TEXT_TOP", px(text["top"])),
        ("TEXT_W", px(text["width"])),
        ("TEXT_H", px(text["height"])),
        ("DIALOG_W", px(options["width"])),
        ("DIALOG_H", px(options["height"])),
        ("ABOUT_W", px(about["width"])),
        ("ABOUT_H", px(about["height"])),
        ("ENGLISH_TITLE", english["optCaption"]),
        ("GERMAN_TITLE", german["optCaption"]),
        ("DESIGN_TITLE", options["caption"]),
        ("INVALID_TITLE", description["invalidDateTitle"]),
        ("NOT_SAVED_TITLE", english["saveFailureTitle"]),
        ("ABOUT_NAME", control(about, "Label2")["caption"]),
        ("EMAIL_X", email[0]),
        ("EMAIL_Y", email[1]),
        ("URL_X", url[0]),
        ("URL_Y", url[1]),
        # The homepage's box in the about box.
        ("URL_LEFT", px(frame["left"] + homepage["left"])),
        ("URL_TOP", px(frame["top"] + homepage["top"])),
        ("URL_W", px(homepage["width"])),
        ("URL_H", px(homepage["height"])),
        # The middles of the language options' circles, which stand at their left edges.
        ("ENGLISH_CIRCLE_X", px(english_option["left"]) + 6),
        ("GERMAN_CIRCLE_X", px(german_option["left"]) + 6),
        ("OPTION_CIRCLE_Y", centre(english_option)[1]),
    ]

