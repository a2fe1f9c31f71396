#!/usr/bin/env python3
"""Reads a Windows shortcut (.lnk, the Shell Link Binary File Format) and prints what the package
tests check, one "key=value" a line: target, workdir, arguments, icon (path,index) and
description; a field the shortcut does not hold is left out. Exits 1 with a message on stderr
when the file is not a shortcut or is cut short.

Usage: lnk.py FILE.lnk
"""

import struct
import sys

HEADER_SIZE = 0x4C
CLSID = bytes.fromhex("0114020000000000c000000000000046")

HAS_ID_LIST = 0x01
HAS_LINK_INFO = 0x02
HAS_NAME = 0x04
HAS_RELATIVE_PATH = 0x08
HAS_WORKING_DIR = 0x10
HAS_ARGUMENTS = 0x20
HAS_ICON_LOCATION = 0x40
IS_UNICODE = 0x80

LOCAL_BASE_PATH = 0x01  # LinkInfoFlags: VolumeIDAndLocalBasePath


class Malformed(Exception):
    pass


def unpack(fmt, data, offset):
    size = struct.calcsize(fmt)
    if offset < 0 or offset + size > len(data):
        raise Malformed(f"cut short at byte {offset}")
    return struct.unpack_from(fmt, data, offset)


def c_string(data, offset, unicode):
    """A zero-terminated string at offset: UTF-16LE or the ANSI code page (read as Latin-1)."""
    if unicode:
        end = offset
        while end + 1 < len(data) and data[end : end + 2] != b"\0\0":
            end += 2
        if end + 1 >= len(data):
            raise Malformed("unterminated string in the link info")
        return data[offset:end].decode("utf-16-le")
    end = data.find(b"\0", offset)
    if end < 0:
        raise Malformed("unterminated string in the link info")
    return data[offset:end].decode("latin-1")


def link_info_target(data, start):
    """The target's path from the LinkInfo structure: local base path plus common suffix."""
    (size, header_size, flags, _volume, base, _network, suffix) = unpack("<7I", data, start)
    if not flags & LOCAL_BASE_PATH:
        return size, None
    if header_size >= 0x24:
        (base_w, suffix_w) = unpack("<2I", data, start + 28)
        return size, c_string(data, start + base_w, True) + c_string(data, start + suffix_w, True)
    return size, c_string(data, start + base, False) + c_string(data, start + suffix, False)


def read_shortcut(data):
    (header_size,) = unpack("<I", data, 0)
    if header_size != HEADER_SIZE or data[4:20] != CLSID:
        raise Malformed("not a shell link (header size or class id)")
    (flags,) = unpack("<I", data, 0x14)
    (icon_index,) = unpack("<i", data, 0x38)
    fields = {}
    offset = HEADER_SIZE
    if flags & HAS_ID_LIST:
        (id_list_size,) = unpack("<H", data, offset)
        offset += 2 + id_list_size
    if flags & HAS_LINK_INFO:
        size, target = link_info_target(data, offset)
        if target is not None:
            fields["target"] = target
        offset += size
    unicode = bool(flags & IS_UNICODE)
    for flag, key in (
        (HAS_NAME, "description"),
        (HAS_RELATIVE_PATH, "relative"),
        (HAS_WORKING_DIR, "workdir"),
        (HAS_ARGUMENTS, "arguments"),
        (HAS_ICON_LOCATION, "icon"),
    ):
        if not flags & flag:
            continue
        (count,) = unpack("<H", data, offset)
        offset += 2
        length = count * 2 if unicode else count
        if offset + length > len(data):
            raise Malformed(f"{key} cut short")
        raw = data[offset : offset + length]
        # Some writers (Wine's among them) count a terminating zero as well.
        fields[key] = raw.decode("utf-16-le" if unicode else "latin-1").rstrip("\0")
        offset += length
    if "icon" in fields:
        fields["icon"] += f",{icon_index}"
    return fields


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    try:
        with open(argv[1], "rb") as f:
            fields = read_shortcut(f.read())
    except (OSError, Malformed) as error:
        print(f"{argv[1]}: {error}", file=sys.stderr)
        return 1
    for key in ("target", "workdir", "arguments", "icon", "description"):
        if key in fields:
            print(f"{key}={fields[key]}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
