#!/usr/bin/env python3
"""Checks that a Windows program carries its version resource.

Usage: version_resource_test.py PROGRAM.exe VERSION
"""

import re
import sys


def utf16(text):
    return text.encode("utf-16-le")


def main():
    program, version = sys.argv[1], sys.argv[2]
    data = open(program, "rb").read()
    wanted = {
        "ProductName": "plane",
        "ProductVersion": version,
        "FileVersion": version,
        "FileDescription": "Asks for a point in the Cartesian plane",
        "OriginalFilename": "point.exe",
    }
    missing = []
    for key, value in wanted.items():
        # A string entry is its key, NUL padding, then its value and a NUL.
        entry = re.escape(utf16(key)) + b"(?:\x00\x00)+" + re.escape(utf16(value) + b"\x00\x00")
        if not re.search(entry, data):
            missing.append(f"{key} = {value!r}")
    fixed = utf16("VS_VERSION_INFO")
    if fixed not in data:
        missing.append("VS_VERSION_INFO")
    if missing:
        print("missing from the version resource: " + ", ".join(missing))
        return 1
    print("version resource: " + ", ".join(f"{k} = {v}" for k, v in wanted.items()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
