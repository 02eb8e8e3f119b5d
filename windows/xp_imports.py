#!/usr/bin/env python3
"""What a 32-bit Windows program imports, and which of its imports 32-bit
Windows XP SP3 would refuse to load it for.

Usage: xp_imports.py PROGRAM.exe
Prints each refused import with the reason and exits 1; prints the number of
imports and exits 0 when XP SP3 exports every one of them.
"""

import os
import sys

import pefile

# What XP SP3 exports: functions checked one by one, and lists of exports
# that it lacks, which say why an import is refused.
XP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "xp")
XP_LACKS = {"kernel32.dll": "kernel32-not-on-xp.txt", "msvcrt.dll": "msvcrt-not-on-xp.txt"}


def imports(program):
    """[(dll, function)] that the PE image `program` imports, DLL names lower
    case; a function imported by ordinal is named "#N"."""
    pe = pefile.PE(program, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"]])
    found = []
    for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        dll = entry.dll.decode("ascii").lower()
        for function in entry.imports:
            name = function.name.decode("ascii") if function.name else f"#{function.ordinal}"
            found.append((dll, name))
    pe.close()
    return found


def xp_exports():
    """{(dll, function): whether XP SP3 exports it}, DLL names lower case."""
    listed = {}
    with open(os.path.join(XP, "exports.tsv"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            dll, function, on_xp = line.split("\t")[:3]
            listed[(dll.lower(), function)] = on_xp == "yes"
    return listed


def xp_lacks(dll):
    name = XP_LACKS.get(dll)
    if name is None:
        return set()
    with open(os.path.join(XP, name), encoding="utf-8") as f:
        return {line.strip() for line in f if line.strip() and not line.startswith("#")}


def refused(found):
    """["dll function: why"] for each import in `found` that is not listed
    as exported by XP SP3; an import never checked is refused too."""
    listed = xp_exports()
    reasons = []
    for dll, function in sorted(set(found)):
        if listed.get((dll, function)):
            continue
        why = "listed as missing on XP SP3" if (dll, function) in listed else "not checked for XP SP3"
        if function in xp_lacks(dll):
            why += f"; XP SP3 lacks it ({XP_LACKS[dll]})"
        reasons.append(f"{dll} {function}: {why}")
    return reasons


def main(program):
    found = imports(program)
    if not found:
        print(f"{program}: no imports found", file=sys.stderr)
        return 1
    reasons = refused(found)
    for reason in reasons:
        print(reason)
    if reasons:
        return 1
    print(f"{program}: {len(found)} imports, all exported by Windows XP SP3")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(f"usage: {sys.argv[0]} PROGRAM.exe")
    sys.exit(main(sys.argv[1]))
