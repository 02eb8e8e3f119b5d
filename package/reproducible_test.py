#!/usr/bin/env python3
"""Checks that the release files come out byte for byte the same from a
second build of the same commit: in another folder, later, with another
umask, time zone and locale.

The first build is the one under test; its packages are made again into a
folder of the test's own. The second is configured like it, with nothing to
test, builds the program alone and packages it.

Usage: reproducible_test.py CMAKE CPACK SOURCE_DIR BUILD_DIR WORK_DIR PROGRAM
       [CMAKE_ARGUMENT...]
PROGRAM is the program's path in a build folder, such as app/point.
"""

import hashlib
import os
import shutil
import struct
import subprocess
import sys
import time
import unittest

CMAKE, CPACK, SOURCE_DIR, BUILD_DIR, WORK_DIR, PROGRAM = sys.argv[1:7]
CMAKE_ARGUMENTS = sys.argv[7:]

# Everything about the second build that must not reach a release file.
ELSEWHERE = {
    "folder": os.path.join(WORK_DIR, "elsewhere", "of-another-name"),
    "umask": 0o077,
    "environment": {"TZ": "XYZ-14", "LC_ALL": "C.UTF-8", "LANG": "C.UTF-8"},
}
# ZIP records times to two seconds.
LATER = 2.5


def run(command, **options):
    result = subprocess.run(command, capture_output=True, text=True, check=False, **options)
    if result.returncode != 0:
        raise AssertionError(f"{' '.join(command)} failed:\n{result.stdout}{result.stderr}")


def package(build_dir, packages, **options):
    run([CPACK, "--config", os.path.join(build_dir, "CPackConfig.cmake"), "-B", packages], **options)
    return {
        name: os.path.join(packages, name)
        for name in sorted(os.listdir(packages))
        if os.path.isfile(os.path.join(packages, name))
    }


def read(path):
    with open(path, "rb") as f:
        return f.read()


def expected_time():
    """The time the release files carry: SOURCE_DATE_EPOCH, else the last
    commit's."""
    if "SOURCE_DATE_EPOCH" in os.environ:
        return int(os.environ["SOURCE_DATE_EPOCH"])
    commit = subprocess.run(
        ["git", "-C", SOURCE_DIR, "log", "-1", "--format=%ct"],
        capture_output=True, text=True, check=True,
    )
    return int(commit.stdout)


class ReleaseFiles(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(WORK_DIR, ignore_errors=True)
        cls.first = package(BUILD_DIR, os.path.join(WORK_DIR, "first"))
        packaged_at = time.monotonic()

        folder = ELSEWHERE["folder"]
        environment = dict(os.environ, **ELSEWHERE["environment"])
        options = {"env": environment, "preexec_fn": lambda: os.umask(ELSEWHERE["umask"])}
        run([CMAKE, "-S", SOURCE_DIR, "-B", folder, *CMAKE_ARGUMENTS], **options)
        run([CMAKE, "--build", folder], **options)
        time.sleep(max(0.0, LATER - (time.monotonic() - packaged_at)))
        cls.second = package(folder, os.path.join(WORK_DIR, "second"), **options)
        cls.programs = [os.path.join(BUILD_DIR, PROGRAM), os.path.join(folder, PROGRAM)]

        cls.sums = {name: hashlib.sha256(read(path)).hexdigest() for name, path in cls.first.items()}
        print(f"{os.path.basename(PROGRAM)}: {hashlib.sha256(read(cls.programs[0])).hexdigest()}")
        for name, digest in cls.sums.items():
            print(f"{name}: {digest}")

    def test_the_program_is_the_same(self):
        first, second = (read(path) for path in self.programs)
        self.assertTrue(first == second, f"{self.programs[0]} and {self.programs[1]} differ")
        if first[:2] == b"MZ":
            # A Windows program's header has a time: the release's.
            (pe,) = struct.unpack_from("<I", first, 0x3C)
            (stamp,) = struct.unpack_from("<I", first, pe + 8)
            self.assertEqual(stamp, expected_time())

    def test_the_packages_are_the_same(self):
        self.assertIn("SHA256SUMS", self.first)
        self.assertEqual(sorted(self.first), sorted(self.second))
        for name in self.first:
            with self.subTest(name):
                same = read(self.first[name]) == read(self.second[name])
                self.assertTrue(same, f"{self.first[name]} and {self.second[name]} differ")

    def test_the_checksums_are_the_packages(self):
        listed = {}
        for line in read(self.first["SHA256SUMS"]).decode().splitlines():
            digest, name = line.split("  ", 1)
            listed[name] = digest
        packages = {name: digest for name, digest in self.sums.items() if name != "SHA256SUMS"}
        self.assertEqual(listed, packages)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
