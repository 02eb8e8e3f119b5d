#!/usr/bin/env python3
"""Checks that the release files come out byte for byte the same from a
second build of the same commit: from a copy of the tree in another folder,
later, with another umask, time zone and locale, on a file system that
lists each folder's entries in reverse (disorderfs; tmpfs where FUSE cannot
be had), and by another user (nobody when run as root; otherwise root in a
user namespace of its own).

The first build is the one under test; its packages are made again into a
folder of the test's own. The second is configured with the preset that
makes the same files with nothing to test, and packages them. Where two
files differ, diffoscope says how. reprotest would build one command twice
and can build as another user only through sudo; this test builds the
tested preset against the untested one, as nobody where it runs as root,
and also checks what the archives list and who owns it.

Settings: cmake and cpack, the build's own; build_dir; program, the
program's path in a build folder, such as app/point; epoch, the time the
build was configured to give the release files; preset, the preset of the
second build.
"""

import hashlib
import io
import os
import pwd
import shutil
import struct
import subprocess
import tarfile
import tempfile
import time
import zipfile

import pytest

from source_tree import export

# Everything about the second build that must not reach a release file.
ELSEWHERE = {
    "folder": os.path.join("of-another-name", "and-deeper"),
    "umask": 0o077,
    "environment": {"TZ": "XYZ-14", "LC_ALL": "C.UTF-8", "LANG": "C.UTF-8"},
}
# ZIP records times to two seconds.
LATER = 2.5


def package(run, cpack, build_dir, packages, prefix=(), **options):
    run([*prefix, cpack, "--config", os.path.join(build_dir, "CPackConfig.cmake"), "-B", packages],
        **options)
    return {
        name: os.path.join(packages, name)
        for name in sorted(os.listdir(packages))
        if os.path.isfile(os.path.join(packages, name))
    }


def read(path):
    with open(path, "rb") as f:
        return f.read()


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
    """What diffoscope says of two files that differ, or, without it, where
    their bytes part."""
    if shutil.which("diffoscope"):
        said = subprocess.run(["diffoscope", "--text", "-", "--max-report-size", "20000",
                               first, second], capture_output=True, text=True, check=False)
        return said.stdout or said.stderr
    bytes_a, bytes_b = read(first), read(second)
    at = next((i for i, (x, y) in enumerate(zip(bytes_a, bytes_b)) if x != y),
              min(len(bytes_a), len(bytes_b)))
    return f"bytes from offset {at} ({len(bytes_a)} and {len(bytes_b)} bytes)"


class Builds:
    """The first build's packages, made again, and the second build's
    packages and program."""

    def __init__(self, run, source_dir, work_dir, setting):
        cmake, cpack, preset = setting("cmake"), setting("cpack"), setting("preset")
        self.epoch = int(setting("epoch"))
        build_dir, program = setting("build_dir"), setting("program")
        self.first = package(run, cpack, build_dir, os.path.join(work_dir, "first"))
        packaged_at = time.monotonic()

        as_another, their_uid = another_user()
        # Outside the build folder, which the other user may not reach.
        base = tempfile.mkdtemp(prefix="plane-reproducible-")
        os.chmod(base, 0o755)
        raw, mounted = os.path.join(base, "raw"), os.path.join(base, "elsewhere")
        os.makedirs(raw)
        if os.geteuid() == 0:
            os.chown(raw, their_uid, -1)
        self.file_order = mount_reversed(raw, mounted, their_uid)
        folder = os.path.join(mounted, ELSEWHERE["folder"])
        source, build = os.path.join(folder, "source"), os.path.join(folder, "build")

        # The copy has no git history, so it is given the time the first
        # build took from it.
        environment = dict(os.environ, **ELSEWHERE["environment"], HOME=folder,
                           SOURCE_DATE_EPOCH=str(self.epoch))
        umask = f"umask {ELSEWHERE['umask']:03o} && exec \"$@\""
        prefix = [*as_another, "sh", "-c", umask, "sh"]
        second = os.path.join(work_dir, "second")
        try:
            # The other user's folder, which they build in, holding a copy
            # of the tree that they can read.
            run([*prefix, "mkdir", "-p", folder], env=environment)
            export(source_dir, source)
            run(["chmod", "-R", "a+rX", source])
            run([*prefix, cmake, "--preset", preset, "-S", source, "-B", build],
                env=environment, cwd=source)
            run([*prefix, cmake, "--build", build], env=environment)
            time.sleep(max(0.0, LATER - (time.monotonic() - packaged_at)))
            made = package(run, cpack, build, os.path.join(folder, "packages"), prefix,
                           env=environment)
            os.makedirs(second)
            self.second = {name: shutil.copyfile(path, os.path.join(second, name))
                           for name, path in made.items()}
            os.makedirs(os.path.join(second, "program"))
            copy = shutil.copyfile(os.path.join(build, program),
                                   os.path.join(second, "program", os.path.basename(program)))
        finally:
            unmount(mounted)
            shutil.rmtree(base, ignore_errors=True)
        self.programs = [os.path.join(build_dir, program), copy]
        self.sums = {name: hashlib.sha256(read(path)).hexdigest() for name, path in self.first.items()}
        user = "nobody" if os.geteuid() == 0 else "root in a user namespace"
        print(f"second build: as {user}, on {self.file_order}")
        print(f"{os.path.basename(program)}: {hashlib.sha256(read(self.programs[0])).hexdigest()}")
        for name, digest in self.sums.items():
            print(f"{name}: {digest}")


@pytest.fixture(scope="module")
def builds(run, source_dir, work_dir, setting):
    return Builds(run, source_dir, work_dir, setting)


def test_the_program_is_the_same(builds):
    first, second = (read(path) for path in builds.programs)
    assert first == second, f"{builds.programs[0]} and {builds.programs[1]} differ:\n" \
        + difference(*builds.programs)
    if first[:2] == b"MZ":
        # A Windows program's header has a time: the release's.
        (pe,) = struct.unpack_from("<I", first, 0x3C)
        (stamp,) = struct.unpack_from("<I", first, pe + 8)
        assert stamp == builds.epoch


def test_the_same_packages_come_out(builds):
    assert "SHA256SUMS" in builds.first
    assert sorted(builds.first) == sorted(builds.second)


def test_the_packages_are_the_same(builds):
    differ = {name: difference(builds.first[name], builds.second[name]) for name in builds.first
              if read(builds.first[name]) != read(builds.second[name])}
    assert differ == {}, "\n".join(f"{name} differs:\n{how}" for name, how in differ.items())


@pytest.mark.parametrize("build", ["first", "second"])
def test_the_archives_name_no_builder(builds, build):
    for name, path in getattr(builds, build).items():
        members = archive_members(path)
        if members is None:
            continue
        # Each member root's, 0:0; a ZIP entry with no extra field holds no
        # ids at all.
        owners = {member: fields.get("owner", fields.get("extra fields")) for member, fields in members}
        assert {m: o for m, o in owners.items() if o not in ("root:root (0:0)", "")} == {}, name
        names = [member for member, _ in members]
        assert names == sorted(names), name


def test_the_checksums_are_the_packages(builds):
    listed = {}
    for line in read(builds.first["SHA256SUMS"]).decode().splitlines():
        digest, name = line.split("  ", 1)
        listed[name] = digest
    assert listed == {name: digest for name, digest in builds.sums.items() if name != "SHA256SUMS"}
