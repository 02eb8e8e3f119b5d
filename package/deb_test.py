#!/usr/bin/env python3
"""Builds the Debian packages into a folder of their own and checks them as
Debian does: their names, control fields and contents, the program they
carry, and lintian's verdict. Nothing is installed.

Usage: deb_test.py CPACK CPACK_CONFIG VERSION WORK_DIR [unittest args]
"""

import glob
import gzip
import os
import re
import shutil
import subprocess
import sys
import unittest

CPACK, CPACK_CONFIG, VERSION, WORK_DIR = sys.argv[1:5]
ARCH = subprocess.run(
    ["dpkg", "--print-architecture"], check=True, capture_output=True, text=True
).stdout.strip()
PROGRAM_DEB = f"plane_{VERSION}_{ARCH}.deb"
DEV_DEB = f"libplane-dev_{VERSION}_all.deb"

# (package file, field, the value expected; None where the field must be absent)
CONTROL = [
    (PROGRAM_DEB, "Package", "plane"),
    (PROGRAM_DEB, "Version", VERSION),
    (PROGRAM_DEB, "Architecture", ARCH),
    (PROGRAM_DEB, "Section", "math"),
    (PROGRAM_DEB, "Priority", "optional"),
    (PROGRAM_DEB, "Description", "console program that asks for a point in the Cartesian plane"),
    (DEV_DEB, "Package", "libplane-dev"),
    (DEV_DEB, "Version", VERSION),
    (DEV_DEB, "Architecture", "all"),
    (DEV_DEB, "Section", "libdevel"),
    (DEV_DEB, "Priority", "optional"),
    (DEV_DEB, "Description", "C++ value type for a point in the Cartesian plane"),
    # The header needs nothing at all, not even the program.
    (DEV_DEB, "Depends", None),
]

FILES = {
    PROGRAM_DEB: [
        "./usr/bin/point",
        "./usr/share/doc/plane/README.md",
        "./usr/share/doc/plane/changelog.gz",
        "./usr/share/doc/plane/copyright",
        "./usr/share/man/man1/point.1.gz",
    ],
    DEV_DEB: [
        "./usr/include/geometry/point.hpp",
        "./usr/share/cmake/plane/planeConfig.cmake",
        "./usr/share/cmake/plane/planeConfigVersion.cmake",
        "./usr/share/cmake/plane/planeTargets.cmake",
        "./usr/share/doc/libplane-dev/changelog.gz",
        "./usr/share/doc/libplane-dev/copyright",
        "./usr/share/pkgconfig/plane.pc",
    ],
}

# C library functions that _FORTIFY_SOURCE replaces with checked forms
# (__memcpy_chk and the like) wherever their use can be checked.
UNFORTIFIED = {
    "memcpy", "memmove", "memset", "mempcpy", "strcpy", "stpcpy", "strncpy",
    "strcat", "strncat", "sprintf", "snprintf", "vsprintf", "vsnprintf",
    "printf", "fprintf", "vprintf", "vfprintf", "gets", "fgets", "read",
    "pread", "recv", "realpath", "getcwd", "wcscpy", "wmemcpy",
}

# What lintian writes to its error stream whenever it runs as root, as the
# test run in CI does: a remark on how it was started, not on a package.
LINTIAN_AS_ROOT = "running with root privileges is not recommended!"


def run(*command, **options):
    return subprocess.run(command, capture_output=True, check=False, **options)


def field(deb, name):
    """The value of a control field (its first line), or None if absent."""
    result = run("dpkg-deb", "--field", deb, name, text=True)
    if result.returncode != 0:
        raise AssertionError(f"dpkg-deb --field {deb} {name}: {result.stderr}")
    value = result.stdout.rstrip("\n")
    return value.split("\n")[0] if value else None


class DebianPackages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(WORK_DIR, ignore_errors=True)
        result = run(CPACK, "--config", CPACK_CONFIG, "-B", WORK_DIR, text=True)
        if result.returncode != 0:
            raise AssertionError(f"cpack failed:\n{result.stdout}{result.stderr}")
        cls.cpack_output = result.stdout + result.stderr
        cls.debs = {os.path.basename(p): p for p in glob.glob(os.path.join(WORK_DIR, "*.deb"))}
        # Every package unpacked into one tree, as if both were installed.
        cls.root = os.path.join(WORK_DIR, "root")
        for deb in cls.debs.values():
            result = run("dpkg-deb", "-x", deb, cls.root, text=True)
            if result.returncode != 0:
                raise AssertionError(f"dpkg-deb -x {deb}: {result.stderr}")

    def test_the_packages_have_debian_file_names(self):
        self.assertEqual(sorted(self.debs), sorted([PROGRAM_DEB, DEV_DEB]))

    def test_packaging_reports_only_its_steps(self):
        # CPack's own progress lines; anything else would read as a fault.
        others = [
            line for line in self.cpack_output.splitlines()
            if not line.startswith(("CPack: ", "CPackDeb: "))
        ]
        self.assertEqual(others, [])

    def test_control_fields(self):
        for deb, name, expected in CONTROL:
            with self.subTest(deb=deb, field=name):
                self.assertEqual(field(self.debs[deb], name), expected)

    def test_the_program_depends_on_the_libraries_it_links(self):
        depends = field(self.debs[PROGRAM_DEB], "Depends") or ""
        names = sorted(d.split()[0] for d in depends.split(", "))
        self.assertEqual(names, ["libc6", "libstdc++6"], depends)
        self.assertRegex(depends, r"^libc6 \(>= [0-9.]+\), libstdc\+\+6 \(>= [0-9.]+\)$")

    def test_file_lists(self):
        for deb, expected in FILES.items():
            with self.subTest(deb=deb):
                listing = run("dpkg-deb", "--contents", self.debs[deb], text=True)
                self.assertEqual(listing.returncode, 0, listing.stderr)
                files = [
                    line.split()[5]
                    for line in listing.stdout.splitlines()
                    if not line.startswith("d")
                ]
                self.assertEqual(sorted(files), sorted(expected))

    def test_the_documents_are_debian_s(self):
        for package in ["plane", "libplane-dev"]:
            docs = os.path.join(self.root, "usr/share/doc", package)
            with self.subTest(package=package):
                with open(os.path.join(docs, "copyright"), encoding="utf-8") as f:
                    copyright_file = f.read()
                self.assertTrue(copyright_file.startswith(
                    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
                self.assertIn("\nCopyright: 2026 The plane authors\nLicense: Expat\n", copyright_file)
                with gzip.open(os.path.join(docs, "changelog.gz"), "rt", encoding="utf-8") as f:
                    first = f.readline()
                self.assertEqual(first, f"plane ({VERSION}) unstable; urgency=medium\n")
        # The prefix as pkg-config knows the system's, so that it adds no -I
        # for /usr/include.
        with open(os.path.join(self.root, "usr/share/pkgconfig/plane.pc"), encoding="utf-8") as f:
            pc = f.read().splitlines()
        self.assertIn("prefix=/usr", pc)
        self.assertIn("Cflags: -std=c++20 -I${includedir}", pc)

    def test_the_packaged_program_runs(self):
        point = os.path.join(self.root, "usr/bin/point")
        # Linked dynamically, so that updates of the C and C++ libraries reach
        # it.
        dynamic = run("readelf", "--dynamic", point, text=True)
        self.assertIn("Shared library: [libstdc++.so.6]", dynamic.stdout)
        result = run(point, input=b"3 4\n", timeout=10)
        self.assertEqual((result.stdout, result.stderr, result.returncode), (b"X: Y: ", b"", 0))

    def test_the_packaged_program_is_hardened(self):
        point = os.path.join(self.root, "usr/bin/point")
        dynamic = run("readelf", "--dynamic", "--wide", point, text=True).stdout
        headers = run("readelf", "--program-headers", "--wide", point, text=True).stdout
        symbols = run("readelf", "--dyn-syms", "--wide", point, text=True).stdout
        imported = {
            fields[7].split("@")[0]
            for fields in (line.split() for line in symbols.splitlines())
            if len(fields) >= 8 and fields[6] == "UND"
        }
        checks = [
            ("position-independent executable", re.search(r"FLAGS_1\).*\bPIE\b", dynamic)),
            ("read-only relocations (RELRO)", re.search(r"^\s*GNU_RELRO\b", headers, re.M)),
            ("immediate binding (BIND_NOW)", re.search(r"\(FLAGS\).*\bBIND_NOW\b", dynamic)),
            # The program's own functions with a buffer or an address taken
            # call the guard's failure path.
            ("stack protector", "__stack_chk_fail" in imported),
            # Fortify turns these calls into their checked forms.
            ("fortified calls only", not imported & UNFORTIFIED),
        ]
        for name, holds in checks:
            with self.subTest(name):
                self.assertTrue(holds, f"{name}\n{dynamic}{headers}{sorted(imported)}")

    def test_lintian_finds_nothing(self):
        result = run("lintian", *sorted(self.debs.values()), text=True)
        remarks = [line for line in result.stderr.splitlines() if line != LINTIAN_AS_ROOT]
        self.assertEqual((result.stdout, remarks, result.returncode), ("", [], 0))


if __name__ == "__main__":
    for tool in ["dpkg-deb", "lintian", "readelf"]:
        if shutil.which(tool) is None:
            sys.exit(f"deb_test: {tool} is missing (tools/install-deps.sh installs it)")
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[5:])
