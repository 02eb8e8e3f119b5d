"""Checks that the statically linked program carries the protections that
the configuration found the target's toolchain to give, as readelf reads
them on any architecture: a static PIE with RELRO and BIND_NOW, or a static
program with RELRO; the stack protector in the program's own code (a
relocation for __stack_chk_fail in the dialogue's object file, however the
processor branches to it); and DT_RELR where the linker makes it. Fortified
calls leave no mark in a program that makes none that fortify replaces, so
the compile commands the build wrote are what shows them, and the stack
protector with them.

Settings: kind, static-pie or static; relr, 1 where the linker makes
packed relative relocations; dialogue, the dialogue's object file;
compile_commands, the build's compile_commands.json.
"""

import json
import os
import re
import subprocess

import pytest


def readelf(path, *options):
    return subprocess.run(["readelf", "--wide", *options, path],
                          capture_output=True, text=True, check=True).stdout


@pytest.fixture(scope="module")
def elf(program_path, setting):
    """What readelf says of the program, and of the dialogue's object: the
    C library's own code has __stack_chk_fail whatever the program's flags,
    so the guard is looked for in the dialogue, which hands the addresses of
    its locals to the stream."""
    return {
        "header": readelf(program_path, "--file-header"),
        "dynamic": readelf(program_path, "--dynamic"),
        "segments": readelf(program_path, "--program-headers"),
        "dialogue": readelf(setting("dialogue"), "--relocs"),
    }


# Each protection: the kind of program it belongs to (None: both), and
# what shows it.
@pytest.mark.parametrize("kind, holds", [
    pytest.param(None, lambda e: not re.search(r"^\s*INTERP\b", e["segments"], re.M),
                 id="static: no interpreter"),
    pytest.param(None, lambda e: "(NEEDED)" not in e["dynamic"], id="static: no shared library"),
    pytest.param(None, lambda e: re.search(r"^\s*GNU_RELRO\b", e["segments"], re.M),
                 id="read-only relocations (GNU_RELRO)"),
    pytest.param(None, lambda e: re.search(r"\b__stack_chk_fail(_local)?\b", e["dialogue"]),
                 id="stack protector in the dialogue"),
    pytest.param("static-pie", lambda e: re.search(r"^\s*Type:\s+DYN\b", e["header"], re.M),
                 id="position-independent (DYN)"),
    pytest.param("static-pie", lambda e: re.search(r"\(FLAGS_1\).*\bPIE\b", e["dynamic"]),
                 id="PIE in FLAGS_1"),
    pytest.param("static-pie", lambda e: re.search(r"\(FLAGS\).*\bBIND_NOW\b", e["dynamic"]),
                 id="immediate binding (BIND_NOW)"),
    pytest.param("static", lambda e: re.search(r"^\s*Type:\s+EXEC\b", e["header"], re.M),
                 id="fixed address (EXEC)"),
])
def test_protection(elf, setting, kind, holds):
    if kind and kind != setting("kind"):
        pytest.skip(f"the program is {setting('kind')} here")
    assert holds(elf)


def test_packed_relative_relocations_where_the_linker_makes_them(elf, setting):
    if setting("relr") != "1":
        pytest.skip("the linker makes no packed relative relocations here")
    assert "(RELR)" in elf["dynamic"]


@pytest.mark.parametrize("source", ["main.cpp", "coordinate_entry.cpp"])
def test_its_own_code_is_compiled_fortified(setting, source):
    with open(setting("compile_commands"), encoding="utf-8") as f:
        commands = [entry["command"] for entry in json.load(f)
                    if entry["file"].endswith(os.path.join("app", source))]
    assert len(commands) == 1
    assert re.search(r"(^|\s)-D_FORTIFY_SOURCE=[23](\s|$)", commands[0])
    assert re.search(r"(^|\s)-fstack-protector-strong(\s|$)", commands[0])
