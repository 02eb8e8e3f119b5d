#!/usr/bin/env python3
"""Checks that a Windows program is what ships: a 32-bit Intel console
program that needs no DLL but Windows' own, carrying its version resource.

Usage: windows_program_test.py PROGRAM.exe VERSION OBJDUMP
"""

import re
import struct
import subprocess
import sys
import unittest

PROGRAM = VERSION = OBJDUMP = ""

# DLLs that every Windows installation has.
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "user32.dll", "advapi32.dll", "ntdll.dll"}


def utf16(text):
    return text.encode("utf-16-le")


class WindowsProgram(unittest.TestCase):
    def setUp(self):
        with open(PROGRAM, "rb") as f:
            self.data = f.read()

    def test_is_a_32_bit_intel_console_program(self):
        self.assertEqual(self.data[:2], b"MZ")
        (pe,) = struct.unpack_from("<I", self.data, 0x3C)
        self.assertEqual(self.data[pe : pe + 4], b"PE\0\0")
        (machine,) = struct.unpack_from("<H", self.data, pe + 4)
        optional = pe + 24
        (magic,) = struct.unpack_from("<H", self.data, optional)
        (subsystem,) = struct.unpack_from("<H", self.data, optional + 68)
        self.assertEqual(machine, 0x14C, "Intel 80386")
        self.assertEqual(magic, 0x10B, "PE32")
        self.assertEqual(subsystem, 3, "console")

    def test_needs_only_system_dlls(self):
        dump = subprocess.run([OBJDUMP, "-p", PROGRAM], check=True, capture_output=True, text=True)
        dlls = {name.lower() for name in re.findall(r"DLL Name: (\S+)", dump.stdout)}
        self.assertIn("kernel32.dll", dlls)
        self.assertLessEqual(dlls, SYSTEM_DLLS)

    def test_carries_its_version_resource(self):
        self.assertIn(utf16("VS_VERSION_INFO"), self.data)
        wanted = {
            "ProductName": "plane",
            "ProductVersion": VERSION,
            "FileVersion": VERSION,
            "FileDescription": "Asks for a point in the Cartesian plane",
            "OriginalFilename": "point.exe",
        }
        for key, value in wanted.items():
            with self.subTest(key):
                # A string entry is its key, NUL padding, then its value and a NUL.
                entry = (
                    re.escape(utf16(key))
                    + b"(?:\x00\x00)+"
                    + re.escape(utf16(value) + b"\x00\x00")
                )
                self.assertRegex(self.data, entry)


if __name__ == "__main__":
    PROGRAM, VERSION, OBJDUMP = sys.argv[1:4]
    unittest.main(argv=[sys.argv[0], "-v"])
