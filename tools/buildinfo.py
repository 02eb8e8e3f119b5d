#!/usr/bin/env python3
"""A release's build record, in the form of Debian's .buildinfo: the files
released with their checksums, the commit, the release time, the Debian
release and architecture built on, and the exact versions of the packages
whose files made the bytes.

Usage:
  buildinfo.py write OUTPUT --version V --commit C --epoch E --file F... BUILD_DIR...
  buildinfo.py field BUILDINFO NAME
  buildinfo.py differences BUILDINFO
  buildinfo.py pins BUILDINFO
  buildinfo.py check BUILDINFO --version V --folder DIR --file NAME...

`write` finds the packages from the build folders themselves: those that
hold their compilers, the assembler, linker and libraries the compilers
link with, every header a compilation read (Ninja's record of them), and
the tools that made the packages (CMake and the libarchive and zlib it
packs with, Ninja, Python, gzip, osslsigncode). `field` prints a field's
value. `differences` prints a line for each recorded package whose version
on this machine is another, `PACKAGE: recorded VERSION, here VERSION`, and
one for the Debian release if it is another. `pins` prints the recorded
packages as apt-get installs a version, PACKAGE=VERSION, one a line.
`check` fails unless the record is one `write` makes, of version V, and
gives the checksum and size of each file NAME of DIR. All but `write` read
a record only as `write` makes it (each field's form in FIELDS), and
refuse any other, saying `FAIL BUILDINFO: why`.
"""

import argparse
import functools
import glob
import hashlib
import os
import re
import shutil
import subprocess
import sys

import release_files

PROGRAMS = ["cc1plus", "as", "ld", "collect2"]
LIBRARIES = ["libstdc++.a", "libgcc.a", "libgcc_eh.a", "libc.a", "libm.a", "rcrt1.o", "crt1.o",
             "libmsvcrt.a", "libkernel32.a", "libmingw32.a", "libmingwex.a", "crt2.o",
             "libwinpthread.a"]
TOOLS = ["gzip", "osslsigncode"]


def output(*command, **options):
    return subprocess.run(command, capture_output=True, text=True, check=False, **options).stdout


def os_release():
    fields = {}
    with open("/etc/os-release", encoding="utf-8") as f:
        for line in f:
            name, _, value = line.strip().partition("=")
            fields[name] = value.strip('"')
    return fields


def cache(build_dir):
    """The build folder's CMakeCache.txt: {name: value}."""
    values = {}
    with open(os.path.join(build_dir, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            match = re.match(r"^([A-Za-z0-9_]+):[A-Z]+=(.*)$", line.rstrip("\n"))
            if match:
                values[match.group(1)] = match.group(2)
    return values


def compilers(build_dir):
    """The compilers CMake found for the build folder's languages."""
    found = []
    for name in sorted(glob.glob(os.path.join(build_dir, "CMakeFiles", "*", "CMake*Compiler.cmake"))):
        with open(name, encoding="utf-8") as f:
            found += re.findall(r'^set\(CMAKE_[A-Z]+_COMPILER "(/[^"]+)"\)$', f.read(), re.M)
    return found


def build_files(build_dir):
    """The files outside the tree that made what the build folder holds."""
    values = cache(build_dir)
    source = os.path.realpath(values["CMAKE_HOME_DIRECTORY"])
    files = set()
    for compiler in compilers(build_dir):
        files.add(compiler)
        for option, names in [("-print-prog-name", PROGRAMS), ("-print-file-name", LIBRARIES)]:
            for name in names:
                found = output(compiler, f"{option}={name}").strip()
                # A program the compiler does not hold itself it runs from
                # PATH.
                found = found if os.path.isabs(found) else shutil.which(found) or ""
                if os.path.isabs(found) and os.path.exists(found):
                    files.add(found)
    with open(os.path.join(build_dir, "CPackConfig.cmake"), encoding="utf-8") as f:
        packing = dict(re.findall(r'^set\((CPACK_PLANE_PYTHON) "([^"]*)"\)$', f.read(), re.M))
    for path in [values.get("CMAKE_MAKE_PROGRAM"), values.get("CMAKE_COMMAND"),
                 values.get("CMAKE_CPACK_COMMAND"), values.get("PLANE_PYTHON"),
                 packing.get("CPACK_PLANE_PYTHON")]:
        if path and os.path.exists(path):
            files.add(path)
    # What Ninja recorded that each compilation read.
    for line in output(values["CMAKE_MAKE_PROGRAM"], "-C", build_dir, "-t", "deps").splitlines():
        path = line.strip()
        if line.startswith(" ") and os.path.isabs(path):
            real = os.path.realpath(path)
            if not real.startswith((source + os.sep, os.path.realpath(build_dir) + os.sep)):
                files.add(path)
    # CPack packs with libarchive, and Python's gzip with zlib.
    for line in output("ldd", os.path.realpath(values["CMAKE_COMMAND"])).splitlines():
        match = re.search(r"=> (\S*/(libarchive|libz)\.so\S*)", line)
        if match:
            files.add(match.group(1))
    for tool in TOOLS:
        if shutil.which(tool):
            files.add(shutil.which(tool))
    return files


def owners(paths):
    """The packages that hold the files and, for links, their targets,
    each under a name dpkg knows it by: the path itself, or with /usr added
    or taken away, as a merged /usr has both. Returns them and the files
    that no package holds."""
    def forms(path):
        yield path
        yield path[4:] if path.startswith("/usr/") else "/usr" + path
    packages, held = set(), set()
    # Each path and its target, each in its forms: (original, [forms]).
    pending = [(path, list(forms(candidate))) for path in paths
               for candidate in dict.fromkeys([os.path.normpath(path), os.path.realpath(path)])]
    while pending:
        asked = {tried[0] for _, tried in pending}
        found = {}
        for line in output("dpkg-query", "-S", *sorted(asked)).splitlines():
            held_by, _, form = line.rpartition(": ")
            if form in asked:
                found.setdefault(form, set()).update(p.strip() for p in held_by.split(","))
        still = []
        for path, tried in pending:
            if tried[0] in found:
                packages |= found[tried[0]]
                held.add(path)
            elif len(tried) > 1:
                still.append((path, tried[1:]))
        pending = still
    return packages, sorted(set(paths) - held)


def installed(packages):
    """{package: version} of the packages installed here, by the names
    given (NAME or NAME:ARCH)."""
    if not packages:
        return {}
    listed = output("dpkg-query", "-W", "-f=${binary:Package}\t${Version}\t${db:Status-Abbrev}\n",
                    *packages)
    versions = {}
    for line in listed.splitlines():
        name, version, status = line.split("\t")
        if status.startswith("ii"):
            versions[name] = versions[native(name)] = version
    return {p: versions.get(p) for p in packages}


@functools.lru_cache(maxsize=None)
def architecture():
    return output("dpkg", "--print-architecture").strip()


def native(name):
    """The package's name as a .buildinfo gives it: without the
    architecture when it is this machine's or all."""
    return re.sub(f":({re.escape(architecture())}|all)$", "", name)


def write(arguments):
    files = set()
    for build_dir in arguments.build_dirs:
        files |= build_files(build_dir)
    packages, unknown = owners(files)
    if unknown:
        # A record that cannot name what made the release would let a
        # rebuild with Debian's packages differ for no reason it can tell.
        sys.exit("buildinfo: the build used " + ", ".join(unknown) + ", which no installed "
                 "package holds: build with Debian's own tools")
    versions = installed(sorted(packages))
    release = os_release()
    lines = [
        "Format: 1.0",
        "Source: plane",
        f"Version: {arguments.version}",
        f"Git-Commit: {arguments.commit}",
        "Checksums-Sha256:",
    ]
    for path in arguments.file:
        with open(path, "rb") as f:
            data = f.read()
        lines.append(f" {hashlib.sha256(data).hexdigest()} {len(data)} {os.path.basename(path)}")
    lines += [
        f"Build-Origin: {release.get('ID', 'unknown').capitalize()}",
        f"Build-Release: {release.get('VERSION_CODENAME', 'unknown')}",
        f"Build-Architecture: {architecture()}",
        "Installed-Build-Depends:",
    ]
    depends = sorted(f"{native(name)} (= {version})" for name, version in versions.items())
    lines += [f" {d}," for d in depends[:-1]] + [f" {d}" for d in depends[-1:]]
    lines += ["Environment:", f' SOURCE_DATE_EPOCH="{arguments.epoch}"']
    partial = arguments.output + ".partial"
    with open(partial, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(partial, arguments.output)


# What a record may hold: each field once, its value matched whole; a
# folded field's lines each alike.
DEBIAN_VERSION = r"(?:[0-9]+:)?[0-9][A-Za-z0-9.+~]*(?:-[A-Za-z0-9.+~]+)*"
PACKAGE = r"[a-z0-9][a-z0-9+.-]+(?::[a-z0-9][a-z0-9-]*)?"
FIELDS = {
    "Format": r"1\.0",
    "Source": r"plane",
    "Version": release_files.VERSION,
    "Git-Commit": r"[0-9a-f]{40}|[0-9a-f]{64}",
    "Checksums-Sha256": r"[0-9a-f]{64} [0-9]{1,12} [A-Za-z0-9][A-Za-z0-9._+-]*",
    "Build-Origin": r"Debian",
    "Build-Release": r"[a-z]+",
    "Build-Architecture": r"[a-z0-9][a-z0-9-]*",
    "Installed-Build-Depends": rf"{PACKAGE} \(= {DEBIAN_VERSION}\),?",
    "Environment": r'SOURCE_DATE_EPOCH="[0-9]{1,12}"',
}
FOLDED = {"Checksums-Sha256", "Installed-Build-Depends", "Environment"}
RECORD_LIMIT = 1 << 20


class Refused(Exception):
    pass


def fields(buildinfo):
    """{field: value} of a .buildinfo, a folded value as its lines; raises
    Refused, saying what, when the record is not one this tool writes."""
    with open(buildinfo, "rb") as f:
        data = f.read(RECORD_LIMIT + 1)
    if len(data) > RECORD_LIMIT:
        raise Refused(f"larger than {RECORD_LIMIT} bytes")
    try:
        lines = data.decode("ascii").split("\n")
    except UnicodeDecodeError:
        raise Refused("holds a byte that is not ASCII") from None
    if lines and lines[-1] == "":
        lines.pop()
    values, name = {}, None
    for number, line in enumerate(lines, 1):
        if line.startswith(" ") and name in FOLDED:
            value = line[1:]
            if not re.fullmatch(FIELDS[name], value):
                raise Refused(f"line {number}, in {name}, is not what it may hold: {line!r}")
            values[name] = (values[name] + "\n" + value).strip("\n")
            continue
        match = re.fullmatch(r"([A-Za-z0-9-]+):(?: (.*))?", line)
        if not match or match.group(1) not in FIELDS:
            raise Refused(f"line {number} is no field of a build record: {line!r}")
        name, value = match.group(1), match.group(2) or ""
        if name in values:
            raise Refused(f"line {number} gives {name} a second time")
        if name in FOLDED and value == "" or name not in FOLDED and re.fullmatch(FIELDS[name], value):
            values[name] = value
        else:
            raise Refused(f"line {number}, its {name}, is not what it may hold: {line!r}")
    missing = [n for n in FIELDS if n not in values]
    if missing:
        raise Refused(f"has no {', '.join(missing)}")
    return values


def recorded(buildinfo):
    """{package: version} as the record gives them."""
    depends = fields(buildinfo)["Installed-Build-Depends"]
    return dict(re.findall(r"^(\S+) \(= ([^)]+)\),?$", depends, re.M))


def check(arguments):
    """Fails, saying why, unless the record is well formed, of the release's
    version, and gives each of the release's files of KINDS with its
    checksum and size."""
    values = fields(arguments.buildinfo)
    if values["Version"] != arguments.version:
        raise Refused(f"records version {values['Version']}, not the release's {arguments.version}")
    entries = {}
    for line in values["Checksums-Sha256"].splitlines():
        digest, size, name = line.split(" ")
        if name in entries or name not in arguments.file:
            raise Refused(f"records {name}, which is no file of the release or is there twice")
        entries[name] = (digest, int(size))
    for name in arguments.file:
        if name not in entries:
            raise Refused(f"records no checksum of {name}")
        with open(os.path.join(arguments.folder, name), "rb") as f:
            data = f.read()
        if (hashlib.sha256(data).hexdigest(), len(data)) != entries[name]:
            raise Refused(f"records {name} with another checksum or size than the released file's")


def differences(arguments):
    record = recorded(arguments.buildinfo)
    here = installed(sorted(record))
    for name, version in record.items():
        if here.get(name) != version:
            print(f"{name}: recorded {version}, here {here.get(name) or 'not installed'}")
    wanted = fields(arguments.buildinfo).get("Build-Release")
    this = os_release().get("VERSION_CODENAME", "unknown")
    if wanted and wanted != this:
        print(f"Debian release: recorded {wanted}, here {this}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    writing = commands.add_parser("write")
    writing.add_argument("output")
    writing.add_argument("build_dirs", nargs="+")
    for name in ("--version", "--commit", "--epoch"):
        writing.add_argument(name, required=True)
    writing.add_argument("--file", action="append", required=True)
    field = commands.add_parser("field")
    field.add_argument("buildinfo")
    field.add_argument("name", choices=FIELDS)
    comparing = commands.add_parser("differences")
    comparing.add_argument("buildinfo")
    pins = commands.add_parser("pins")
    pins.add_argument("buildinfo")
    checking = commands.add_parser("check")
    checking.add_argument("buildinfo")
    checking.add_argument("--version", required=True)
    checking.add_argument("--folder", required=True)
    checking.add_argument("--file", action="append", required=True)
    arguments = parser.parse_args()
    try:
        run(arguments)
    except Refused as refused:
        sys.exit(f"FAIL {os.path.basename(arguments.buildinfo)}: {refused}")


def run(arguments):
    if arguments.command == "write":
        write(arguments)
    elif arguments.command == "field":
        print(fields(arguments.buildinfo)[arguments.name])
    elif arguments.command == "check":
        check(arguments)
    elif arguments.command == "pins":
        for name, version in recorded(arguments.buildinfo).items():
            print(f"{name}={version}")
    else:
        differences(arguments)


if __name__ == "__main__":
    main()
