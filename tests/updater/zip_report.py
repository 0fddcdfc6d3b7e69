#!/usr/bin/env python3
"""Reads a zip archive back with Python's zipfile for the zip writer's tests.

Usage: zip_report.py ARCHIVE [PASSWORD]
Prints "testzip=<first bad entry or None>", then one line per entry:
name|create_system|create_version|extract_version|flag_bits|compress_type|
external_attr (hex)|internal_attr|file_size|central extra (hex)|
local extra (hex)|contents (hex, first 16 bytes)
"""
import struct
import sys
import zipfile


def main():
    path = sys.argv[1]
    password = sys.argv[2].encode() if len(sys.argv) > 2 else None
    with zipfile.ZipFile(path) as archive, open(path, "rb") as raw:
        if password:
            archive.setpassword(password)
        print("testzip=%s" % archive.testzip())
        for info in archive.infolist():
            raw.seek(info.header_offset)
            header = raw.read(30)
            name_length, extra_length = struct.unpack("<HH", header[26:30])
            raw.seek(info.header_offset + 30 + name_length)
            local_extra = raw.read(extra_length)
            data = b"" if info.is_dir() else archive.read(info)
            print("|".join(str(v) for v in (
                info.filename, info.create_system, info.create_version,
                info.extract_version, info.flag_bits, info.compress_type,
                "%08x" % info.external_attr, info.internal_attr, info.file_size,
                info.extra.hex(), local_extra.hex(), data[:16].hex())))


if __name__ == "__main__":
    main()
