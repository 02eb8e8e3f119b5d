#!/usr/bin/env python3
"""Checks that the release files come out byte for byte the same from a
second build of the same commit: from a copy of the tree in another folder,
later, with another umask, time zone and locale, on a file system that
lists each folder's entries in reverse (disorderfs; tmpfs where FUSE cannot
be had), and by another user (nobody when run as root; otherwise root in a
user namespace of its own).

The first build is the one under test; its packages are made again into a
folder of the test's own. The second is configured with PRESET, the preset
that makes the same files with nothing to test, and packages them. Where two files differ, the
test names them and says what differs: for an archive, the first member
that differs and how.

Usage: reproducible_test.py CMAKE CPACK SOURCE_DIR BUILD_DIR WORK_DIR PROGRAM EPOCH PRESET
PROGRAM is the program's path in a build folder, such as app/point; EPOCH
the time the build was configured to give the release files.
"""

import hashlib
import io
import os
import pwd
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest
import zipfile

from source_tree import export

CMAKE, CPACK, SOURCE_DIR, BUILD_DIR, WORK_DIR, PROGRAM, EPOCH, PRESET = sys.argv[1:9]

# Everything about the second build that must not reach a release file.
ELSEWHERE = {
    "folder": os.path.join("of-another-name", "and-deeper"),
    "umask": 0o077,
    "environment": {"TZ": "XYZ-14", "LC_ALL": "C.UTF-8", "LANG": "C.UTF-8"},
}
# ZIP records times to two seconds.
LATER = 2.5


def run(command, **options):
    result = subprocess.run(command, capture_output=True, text=True, check=False, **options)
    if result.returncode != 0:
        raise AssertionError(f"{' '.join(command)} failed:\n{result.stdout}{result.stderr}")


def package(build_dir, packages, prefix=(), **options):
    run([*prefix, CPACK, "--config", os.path.join(build_dir, "CPackConfig.cmake"), "-B", packages],
        **options)
    return {
        name: os.path.join(packages, name)
        for name in sorted(os.listdir(packages))
        if os.path.isfile(os.path.join(packages, name))
    }


def read(path):
    with open(path, "rb") as f:
        return f.read()


def expected_time():
    """The time the release files carry: the one the build was configured
    with (SOURCE_DATE_EPOCH, the last commit's, or the CHANGELOG's where the
    tree has no git history)."""
    return int(EPOCH)


def another_user():
    """The command prefix that runs a command as another user, and the uid
    that user's files get on disk."""
    if os.geteuid() == 0:
        nobody = pwd.getpwnam("nobody")
        return ["setpriv", f"--reuid={nobody.pw_uid}", f"--regid={nobody.pw_gid}",
                "--clear-groups"], nobody.pw_uid
    probe = subprocess.run(["unshare", "--map-root-user", "true"], capture_output=True, check=False)
    if probe.returncode != 0:
        raise AssertionError("cannot build as another user: not root, and no user namespace "
                             f"(unshare --map-root-user: {probe.stderr.decode().strip()})")
    return ["unshare", "--map-root-user"], os.getuid()


def mount_reversed(raw, mounted, owner):
    """Mounts raw at mounted through disorderfs, each folder's entries in
    reverse, for the user `owner` (a uid) as well when run as root; where
    FUSE cannot be had, makes mounted a link to a folder on tmpfs instead.
    Returns which of the two it did."""
    os.makedirs(mounted)
    if shutil.which("disorderfs"):
        others = ["--multi-user=yes", "-o", "allow_other"] if os.geteuid() == 0 else []
        result = subprocess.run(
            ["disorderfs", "--quiet", "--reverse-dirents=yes", "--shuffle-dirents=no",
             *others, raw, mounted],
            capture_output=True, text=True, check=False,
        )
        if result.returncode == 0:
            return "disorderfs, each folder's entries reversed"
        print(f"disorderfs: {result.stderr.strip()}; building on tmpfs instead")
    os.rmdir(mounted)
    elsewhere = tempfile.mkdtemp(prefix="plane-", dir="/dev/shm")
    if os.geteuid() == 0:
        os.chown(elsewhere, owner, -1)
    os.symlink(elsewhere, mounted)
    return "tmpfs"


def unmount(mounted):
    if os.path.ismount(mounted):
        subprocess.run(["fusermount", "-u", mounted], check=False)
    elif os.path.islink(mounted):
        shutil.rmtree(os.path.realpath(mounted), ignore_errors=True)


def archive_members(path):
    """[(name, {field: value})] of a .tar.gz or .zip, in archive order; None
    for another kind of file."""
    data = read(path)
    if path.endswith(".tar.gz"):
        with tarfile.open(fileobj=io.BytesIO(data), mode="r:gz") as archive:
            return [
                (m.name, {"owner": f"{m.uname}:{m.gname} ({m.uid}:{m.gid})", "mode": oct(m.mode),
                          "mtime": m.mtime, "size": m.size})
                for m in archive.getmembers()
            ]
    if path.endswith(".zip"):
        with zipfile.ZipFile(io.BytesIO(data)) as archive:
            return [
                (i.filename, {"extra fields": i.extra.hex(), "mode": oct(i.external_attr >> 16),
                              "time": i.date_time, "crc": i.CRC})
                for i in archive.infolist()
            ]
    return None


def difference(first, second):
    """Says how two files that differ differ."""
    a, b = archive_members(first), archive_members(second)
    if a is not None and b is not None:
        names_a, names_b = [n for n, _ in a], [n for n, _ in b]
        if names_a != names_b:
            if sorted(names_a) == sorted(names_b):
                at = next(i for i, (x, y) in enumerate(zip(names_a, names_b)) if x != y)
                return f"member order: #{at} is {names_a[at]} in one, {names_b[at]} in the other"
            return f"members: {sorted(set(names_a) ^ set(names_b))} in one only"
        for (name, fields_a), (_, fields_b) in zip(a, b):
            for field in fields_a:
                if fields_a[field] != fields_b[field]:
                    return f"{name}: {field} {fields_a[field]} against {fields_b[field]}"
    bytes_a, bytes_b = read(first), read(second)
    at = next((i for i, (x, y) in enumerate(zip(bytes_a, bytes_b)) if x != y),
              min(len(bytes_a), len(bytes_b)))
    return f"bytes from offset {at} ({len(bytes_a)} and {len(bytes_b)} bytes)"


class ReleaseFiles(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(WORK_DIR, ignore_errors=True)
        cls.first = package(BUILD_DIR, os.path.join(WORK_DIR, "first"))
        packaged_at = time.monotonic()

        as_another, their_uid = another_user()
        # Outside the build folder, which the other user may not reach.
        base = tempfile.mkdtemp(prefix="plane-reproducible-")
        os.chmod(base, 0o755)
        raw, mounted = os.path.join(base, "raw"), os.path.join(base, "elsewhere")
        os.makedirs(raw)
        if os.geteuid() == 0:
            os.chown(raw, their_uid, -1)
        cls.file_order = mount_reversed(raw, mounted, their_uid)
        folder = os.path.join(mounted, ELSEWHERE["folder"])
        source, build = os.path.join(folder, "source"), os.path.join(folder, "build")

        # The copy has no git history, so it is given the time the first
        # build took from it.
        environment = dict(os.environ, **ELSEWHERE["environment"], HOME=folder,
                           SOURCE_DATE_EPOCH=str(expected_time()))
        umask = f"umask {ELSEWHERE['umask']:03o} && exec \"$@\""
        prefix = [*as_another, "sh", "-c", umask, "sh"]
        second = os.path.join(WORK_DIR, "second")
        try:
            # The other user's folder, which they build in, holding a copy
            # of the tree that they can read.
            run([*prefix, "mkdir", "-p", folder], env=environment)
            export(SOURCE_DIR, source)
            run(["chmod", "-R", "a+rX", source])
            run([*prefix, CMAKE, "--preset", PRESET, "-S", source, "-B", build],
                env=environment, cwd=source)
            run([*prefix, CMAKE, "--build", build], env=environment)
            time.sleep(max(0.0, LATER - (time.monotonic() - packaged_at)))
            made = package(build, os.path.join(folder, "packages"), prefix, env=environment)
            os.makedirs(second)
            cls.second = {name: shutil.copyfile(path, os.path.join(second, name))
                          for name, path in made.items()}
            os.makedirs(os.path.join(second, "program"))
            program = shutil.copyfile(os.path.join(build, PROGRAM),
                                      os.path.join(second, "program", os.path.basename(PROGRAM)))
        finally:
            unmount(mounted)
            shutil.rmtree(base, ignore_errors=True)
        cls.programs = [os.path.join(BUILD_DIR, PROGRAM), program]

        cls.sums = {name: hashlib.sha256(read(path)).hexdigest() for name, path in cls.first.items()}
        user = "nobody" if os.geteuid() == 0 else "root in a user namespace"
        print(f"second build: as {user}, on {cls.file_order}")
        print(f"{os.path.basename(PROGRAM)}: {hashlib.sha256(read(cls.programs[0])).hexdigest()}")
        for name, digest in cls.sums.items():
            print(f"{name}: {digest}")

    def test_the_program_is_the_same(self):
        first, second = (read(path) for path in self.programs)
        self.assertTrue(first == second, f"{self.programs[0]} and {self.programs[1]} differ: "
                        + difference(*self.programs))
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
                self.assertTrue(same, f"{name} differs: {difference(self.first[name], self.second[name])}")

    def test_the_archives_name_no_builder(self):
        archives = [("first", n, p) for n, p in self.first.items()]
        archives += [("second", n, p) for n, p in self.second.items()]
        for build, name, path in archives:
            members = archive_members(path)
            if members is None:
                continue
            with self.subTest(build=build, archive=name, what="owner"):
                # Each member root's, 0:0; a ZIP entry with no extra field
                # holds no ids at all.
                owners = {member: fields.get("owner", fields.get("extra fields"))
                          for member, fields in members}
                others = {m: o for m, o in owners.items() if o not in ("root:root (0:0)", "")}
                self.assertEqual(others, {})
            with self.subTest(build=build, archive=name, what="order"):
                names = [member for member, _ in members]
                self.assertEqual(names, sorted(names))

    def test_the_checksums_are_the_packages(self):
        listed = {}
        for line in read(self.first["SHA256SUMS"]).decode().splitlines():
            digest, name = line.split("  ", 1)
            listed[name] = digest
        packages = {name: digest for name, digest in self.sums.items() if name != "SHA256SUMS"}
        self.assertEqual(listed, packages)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
