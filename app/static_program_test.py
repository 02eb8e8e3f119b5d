#!/usr/bin/env python3
"""Checks that the statically linked program carries the protections that
the configuration found the target's toolchain to give, as readelf reads
them on any architecture: a static PIE with RELRO and BIND_NOW, or a static
program with RELRO; the stack protector in the program's own code (a
relocation for __stack_chk_fail in the dialogue's object file, however the
processor branches to it); fortified calls and the stack protector in the
compile commands (as the program may call nothing that fortify replaces);
and DT_RELR where the linker makes it.

Usage: static_program_test.py PROGRAM COMPILE_COMMANDS static-pie|static HAS_RELR(0|1) DIALOGUE_OBJECT
"""

import json
import os
import re
import subprocess
import sys
import unittest

PROGRAM = COMPILE_COMMANDS = KIND = DIALOGUE_OBJECT = ""
HAS_RELR = False


def readelf(*options, path=None):
    result = subprocess.run(["readelf", "--wide", *options, path or PROGRAM],
                            capture_output=True, text=True, check=True)
    return result.stdout


class StaticProgram(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.header = readelf("--file-header")
        cls.dynamic = readelf("--dynamic")
        cls.segments = readelf("--program-headers")
        # The C library's own code has __stack_chk_fail whatever the
        # program's flags, so the guard is looked for in the dialogue, which
        # hands the addresses of its locals to the stream.
        cls.dialogue = readelf("--relocs", path=DIALOGUE_OBJECT)

    def test_protections(self):
        checks = [
            ("static: no interpreter", not re.search(r"^\s*INTERP\b", self.segments, re.M)),
            ("static: no shared library", "(NEEDED)" not in self.dynamic),
            ("read-only relocations (GNU_RELRO)", re.search(r"^\s*GNU_RELRO\b", self.segments, re.M)),
            ("stack protector", re.search(r"\b__stack_chk_fail(_local)?\b", self.dialogue)),
        ]
        if KIND == "static-pie":
            checks += [
                ("position-independent (DYN)", re.search(r"^\s*Type:\s+DYN\b", self.header, re.M)),
                ("PIE in FLAGS_1", re.search(r"\(FLAGS_1\).*\bPIE\b", self.dynamic)),
                ("immediate binding (BIND_NOW)", re.search(r"\(FLAGS\).*\bBIND_NOW\b", self.dynamic)),
            ]
        else:
            checks.append(("fixed address (EXEC)", re.search(r"^\s*Type:\s+EXEC\b", self.header, re.M)))
        if HAS_RELR:
            checks.append(("packed relative relocations (DT_RELR)", "(RELR)" in self.dynamic))
        for name, holds in checks:
            with self.subTest(name):
                self.assertTrue(holds, name)

    def test_its_own_code_is_compiled_fortified(self):
        with open(COMPILE_COMMANDS, encoding="utf-8") as f:
            commands = json.load(f)
        sources = {"main.cpp", "coordinate_entry.cpp"}
        seen = set()
        for entry in commands:
            name = os.path.basename(entry["file"])
            if name in sources and os.path.basename(os.path.dirname(entry["file"])) == "app":
                seen.add(name)
                with self.subTest(name):
                    self.assertRegex(entry["command"], r"(^|\s)-D_FORTIFY_SOURCE=[23](\s|$)")
                    self.assertRegex(entry["command"], r"(^|\s)-fstack-protector-strong(\s|$)")
        self.assertEqual(seen, sources)


if __name__ == "__main__":
    PROGRAM, COMPILE_COMMANDS, KIND, relr, DIALOGUE_OBJECT = sys.argv[1:6]
    HAS_RELR = relr == "1"
    unittest.main(argv=[sys.argv[0], "-v"])
