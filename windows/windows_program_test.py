"""Checks that a Windows program is what ships: a 32-bit Intel console
program that needs no DLL but Windows' own, starts on every Windows from XP
SP3 on, and carries the manifest and the version resource its build made.

Settings: version, name and description, the project's; manifest, the
manifest file the build wrote.
"""

import os
from xml.etree import ElementTree

import pefile
import pytest

import xp_imports

# DLLs that every Windows installation has.
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "user32.dll", "advapi32.dll", "ntdll.dll"}
# The newest Windows version that a program may ask for in its header: XP's.
XP_VERSION = (5, 1)
# Windows 10 and 11 run a program whose manifest does not name them as
# supported as if it were written for Windows 8.
WINDOWS_10 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"
RT_MANIFEST = 24
# The id under which Windows loads the manifest of a program at its start.
PROCESS_MANIFEST = 1
ASM_V1, ASM_V3 = "{urn:schemas-microsoft-com:asm.v1}", "{urn:schemas-microsoft-com:asm.v3}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"


@pytest.fixture(scope="module")
def pe(program_path):
    image = pefile.PE(program_path)
    yield image
    image.close()


@pytest.fixture(scope="module")
def imports(program_path):
    return xp_imports.imports(program_path)


def resource(pe, type_id, name_id):
    """The bytes of the resource of type `type_id` and id `name_id` (its
    first language), or None."""
    resources = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    for kind in resources.entries if resources else []:
        if kind.id != type_id:
            continue
        for name in kind.directory.entries:
            if name.id == name_id:
                data = name.directory.entries[0].data.struct
                return pe.get_data(data.OffsetToData, data.Size)
    return None


def strings(pe):
    """The version resource's strings, {key: value}."""
    found = {}
    for info in getattr(pe, "FileInfo", []):
        for block in info:
            for table in getattr(block, "StringTable", []):
                found.update({k.decode(): v.decode() for k, v in table.entries.items()})
    return found


def test_is_a_32_bit_intel_console_program(pe):
    assert pe.FILE_HEADER.Machine == pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_I386"]
    assert pe.OPTIONAL_HEADER.Magic == pefile.OPTIONAL_HEADER_MAGIC_PE
    assert pe.OPTIONAL_HEADER.Subsystem == pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_CUI"]


def test_needs_only_system_dlls(imports):
    dlls = {dll for dll, _ in imports}
    assert "kernel32.dll" in dlls
    assert dlls <= SYSTEM_DLLS


def test_imports_only_what_windows_xp_sp3_exports(imports):
    # The imports were read, not nothing.
    assert ("kernel32.dll", "GetProcAddress") in imports
    refused = xp_imports.refused(imports)
    assert refused == [], f"{len(set(imports))} imports, refused:\n" + "\n".join(refused)


@pytest.mark.parametrize("fields", [
    pytest.param(("MajorOperatingSystemVersion", "MinorOperatingSystemVersion"), id="operating system"),
    pytest.param(("MajorSubsystemVersion", "MinorSubsystemVersion"), id="subsystem"),
])
def test_header_asks_for_no_windows_newer_than_xp(pe, fields):
    assert tuple(getattr(pe.OPTIONAL_HEADER, f) for f in fields) <= XP_VERSION


@pytest.mark.parametrize("flag", [
    pytest.param("IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE", id="loaded at a random address (ASLR)"),
    pytest.param("IMAGE_DLLCHARACTERISTICS_NX_COMPAT", id="no code run from data (DEP)"),
    pytest.param("IMAGE_DLLCHARACTERISTICS_NO_SEH", id="registers no structured exception handler"),
    pytest.param("IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE", id="terminal server aware"),
])
def test_asks_for_windows_protections(pe, flag):
    characteristics = pe.OPTIONAL_HEADER.DllCharacteristics
    assert characteristics & pefile.DLL_CHARACTERISTICS[flag], f"DllCharacteristics {characteristics:#06x}"


def test_keeps_the_relocations_that_aslr_needs(pe):
    table = pe.OPTIONAL_HEADER.DATA_DIRECTORY[
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]]
    assert table.VirtualAddress and table.Size


def test_carries_the_manifest_its_build_wrote(pe, setting):
    manifest = resource(pe, RT_MANIFEST, PROCESS_MANIFEST)
    assert manifest is not None, "no manifest resource of type 24, id 1"
    with open(setting("manifest"), "rb") as f:
        assert manifest == f.read()
    root = ElementTree.fromstring(manifest)
    assert (root.tag, root.get("manifestVersion")) == (f"{ASM_V1}assembly", "1.0")
    identity = root.find(f"{ASM_V1}assemblyIdentity")
    assert (identity.get("type"), identity.get("version"), identity.get("processorArchitecture")) \
        == ("win32", f"{setting('version')}.0", "x86")
    levels = [e.get("level") for e in root.iter(f"{ASM_V3}requestedExecutionLevel")]
    assert levels == ["asInvoker"]
    assert WINDOWS_10 in [e.get("Id") for e in root.iter(f"{COMPATIBILITY}supportedOS")]


def test_carries_its_version_resource(pe, program_path, setting):
    found = strings(pe)
    version = setting("version")
    assert {key: found.get(key) for key in
            ("ProductName", "ProductVersion", "FileVersion", "FileDescription", "OriginalFilename")} == {
        "ProductName": setting("name"),
        "ProductVersion": version,
        "FileVersion": version,
        "FileDescription": setting("description"),
        "OriginalFilename": os.path.basename(program_path),
    }
    assert found.get("CompanyName") and found.get("LegalCopyright"), found
    fixed = pe.VS_FIXEDFILEINFO[0]
    numbers = [int(n) for n in version.split(".")] + [0]
    assert (fixed.FileVersionMS, fixed.FileVersionLS) == (
        numbers[0] << 16 | numbers[1], numbers[2] << 16 | numbers[3])
