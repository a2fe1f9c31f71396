"""The program's settings file, Quelbin.dat: 13 little-endian bytes, the target date as a binary64
count of days since 1899-12-30 (TargetDate), the stored dock position as an int32
(InsertAfter) and the language code as a byte (Language)."""

import datetime
import struct

EPOCH = datetime.date(1899, 12, 30)
LAYOUT = "<dib"


def date_value(day):
    """The whole number of days from the epoch to DAY (a date or "YYYY-MM-DD")."""
    if isinstance(day, str):
        day = datetime.date.fromisoformat(day)
    return (day - EPOCH).days


def settings_bytes(day, insert_after, language):
    """The file's bytes for a target DAY, a dock position and a language code."""
    return struct.pack(LAYOUT, float(date_value(day)), insert_after, language)


def read_settings(data):
    """(days, insert_after, language) of a file's bytes; None for any other length."""
    if len(data) != struct.calcsize(LAYOUT):
        return None
    return struct.unpack(LAYOUT, data)
