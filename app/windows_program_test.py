#!/usr/bin/env python3
"""Checks that a Windows program is what ships: a 32-bit Intel console
program that needs no DLL but Windows' own, starts on every Windows from XP
SP3 on, and carries its manifest and version resource.

Usage: windows_program_test.py PROGRAM.exe VERSION
"""

import re
import struct
import sys
import unittest
from xml.etree import ElementTree

import xp_imports

PROGRAM = VERSION = ""

# DLLs that every Windows installation has.
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "user32.dll", "advapi32.dll", "ntdll.dll"}
# The newest Windows version that a program may ask for in its header: XP's.
XP_VERSION = (5, 1)


# The Windows versions that the manifest names as the program's own.
SUPPORTED_OS = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}": "Vista",
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "10 and 11",
}
RT_MANIFEST = 24
# The id under which Windows loads the manifest of a program at its start.
PROCESS_MANIFEST = 1


def headers(data):
    """The offsets of the PE signature and of the optional header in `data`."""
    (pe,) = struct.unpack_from("<I", data, 0x3C)
    return pe, pe + 24


def resource(data, type_id, name_id):
    """The bytes of the resource of type `type_id` and id `name_id` in the
    PE image `data` (its first language), or None."""
    pe, optional = headers(data)
    (sections, optional_size) = struct.unpack_from("<H12xH", data, pe + 6)
    (root_rva,) = struct.unpack_from("<I", data, optional + 96 + 2 * 8)

    def offset(rva):
        for i in range(sections):
            size, address, _, raw = struct.unpack_from("<IIII", data, optional + optional_size + 40 * i + 8)
            if address <= rva < address + size:
                return rva - address + raw
        raise AssertionError(f"RVA {rva:#x} is in no section")

    root = offset(root_rva)

    def entries(directory):
        named, ids = struct.unpack_from("<HH", data, root + directory + 12)
        for i in range(named + ids):
            yield struct.unpack_from("<II", data, root + directory + 16 + 8 * i)

    def child(directory, wanted):
        for name, target in entries(directory):
            if wanted is None or name == wanted:
                return target & 0x7FFFFFFF
        return None

    by_name = child(0, type_id)
    language = by_name is not None and child(by_name, name_id)
    entry = language and child(language, None)
    if not entry:
        return None
    rva, size = struct.unpack_from("<II", data, root + entry)
    return data[offset(rva) : offset(rva) + size]


def utf16(text):
    return text.encode("utf-16-le")


class WindowsProgram(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(PROGRAM, "rb") as f:
            cls.data = f.read()
        cls.imports = xp_imports.imports(PROGRAM)

    def test_is_a_32_bit_intel_console_program(self):
        self.assertEqual(self.data[:2], b"MZ")
        pe, optional = headers(self.data)
        self.assertEqual(self.data[pe : pe + 4], b"PE\0\0")
        (machine,) = struct.unpack_from("<H", self.data, pe + 4)
        (magic,) = struct.unpack_from("<H", self.data, optional)
        (subsystem,) = struct.unpack_from("<H", self.data, optional + 68)
        self.assertEqual(machine, 0x14C, "Intel 80386")
        self.assertEqual(magic, 0x10B, "PE32")
        self.assertEqual(subsystem, 3, "console")

    def test_needs_only_system_dlls(self):
        dlls = {dll for dll, _ in self.imports}
        self.assertIn("kernel32.dll", dlls)
        self.assertLessEqual(dlls, SYSTEM_DLLS)

    def test_imports_only_what_windows_xp_sp3_exports(self):
        # The imports were read, not nothing.
        self.assertIn(("kernel32.dll", "GetProcAddress"), self.imports)
        refused = xp_imports.refused(self.imports)
        self.assertEqual(refused, [], f"{len(set(self.imports))} imports, refused:\n" + "\n".join(refused))

    def test_header_asks_for_no_windows_newer_than_xp(self):
        _, optional = headers(self.data)
        versions = {
            "operating system": struct.unpack_from("<HH", self.data, optional + 40),
            "subsystem": struct.unpack_from("<HH", self.data, optional + 48),
        }
        for name, version in versions.items():
            with self.subTest(name):
                self.assertLessEqual(version, XP_VERSION)

    def test_asks_for_windows_protections(self):
        _, optional = headers(self.data)
        (characteristics,) = struct.unpack_from("<H", self.data, optional + 70)
        # The base relocation table, the sixth data directory: what lets
        # Windows load the image at another address.
        (relocations_rva, relocations_size) = struct.unpack_from("<II", self.data, optional + 96 + 5 * 8)
        checks = [
            ("DYNAMIC_BASE: loaded at a random address (ASLR)", characteristics & 0x0040),
            ("NX_COMPAT: no code run from data (DEP)", characteristics & 0x0100),
            ("NO_SEH: registers no structured exception handler", characteristics & 0x0400),
            ("TERMINAL_SERVER_AWARE", characteristics & 0x8000),
            ("relocations, which ASLR needs", relocations_rva and relocations_size),
        ]
        for name, holds in checks:
            with self.subTest(name):
                self.assertTrue(holds, f"{name}: DllCharacteristics {characteristics:#06x}")

    def test_carries_its_application_manifest(self):
        manifest = resource(self.data, RT_MANIFEST, PROCESS_MANIFEST)
        self.assertIsNotNone(manifest, "no manifest resource of type 24, id 1")
        root = ElementTree.fromstring(manifest)
        asm = "{urn:schemas-microsoft-com:asm.v1}"
        self.assertEqual((root.tag, root.get("manifestVersion")), (f"{asm}assembly", "1.0"))
        identity = root.find(f"{asm}assemblyIdentity")
        self.assertEqual(
            (identity.get("type"), identity.get("version"), identity.get("processorArchitecture")),
            ("win32", f"{VERSION}.0", "x86"),
        )
        levels = [e.get("level") for e in root.iter("{urn:schemas-microsoft-com:asm.v3}requestedExecutionLevel")]
        self.assertEqual(levels, ["asInvoker"])
        supported = [
            e.get("Id")
            for e in root.iter("{urn:schemas-microsoft-com:compatibility.v1}supportedOS")
        ]
        self.assertEqual(sorted(supported), sorted(SUPPORTED_OS))

    def test_carries_its_version_resource(self):
        self.assertIn(utf16("VS_VERSION_INFO"), self.data)
        wanted = {
            "ProductName": "plane",
            "ProductVersion": VERSION,
            "FileVersion": VERSION,
            "FileDescription": "Asks for a point in the Cartesian plane",
            "OriginalFilename": "point.exe",
            "CompanyName": "The plane authors",
            "LegalCopyright": "Copyright (c) 2026 The plane authors",
        }
        for key, value in wanted.items():
            with self.subTest(key):
                # A string entry is its key, NUL padding, then its value and a NUL.
                entry = (
                    re.escape(utf16(key))
                    + b"(?:\x00\x00)+"
                    + re.escape(utf16(value) + b"\x00\x00")
                )
                self.assertTrue(re.search(entry, self.data), f"no {key} of {value!r}")


if __name__ == "__main__":
    PROGRAM, VERSION = sys.argv[1:3]
    unittest.main(argv=[sys.argv[0], "-v"])
