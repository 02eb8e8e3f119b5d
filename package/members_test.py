#!/usr/bin/env python3
"""What `cmake --install` of the build puts under its prefix and what the
archive made from it holds, each file against the one list of them
(members.txt): none missing, none more.

Settings: cmake and build_dir; kind, linux or zip; archive, the archive
the release build made, or cpack, with which the test makes one itself."""

import os
import tarfile
import zipfile

from members import members


def files_under(top):
    return sorted(os.path.relpath(os.path.join(folder, name), top)
                  for folder, folders, names in os.walk(top)
                  for name in names + [f for f in folders if os.path.islink(os.path.join(folder, f))])


def archive_files(path):
    """The archive's files, links among them, under its one top folder."""
    if path.endswith(".zip"):
        with zipfile.ZipFile(path) as z:
            names = [n for n in z.namelist() if not n.endswith("/")]
    else:
        with tarfile.open(path) as t:
            names = [m.name for m in t.getmembers() if not m.isdir()]
    tops = {name.split("/", 1)[0] for name in names}
    assert len(tops) == 1, f"{path} has more than one top folder: {sorted(tops)}"
    return sorted(name.split("/", 1)[1] for name in names)


def same_files(found, kind, what):
    listed = members(kind)
    missing = sorted(set(listed) - set(found))
    more = sorted(set(found) - set(listed))
    assert not missing and not more, (
        f"{what} differs from the {kind} lines of package/members.txt: "
        f"missing {missing}, more {more}")


def test_the_install_holds_its_members(run, setting, work_dir):
    prefix = os.path.join(work_dir, "prefix")
    run([setting("cmake"), "--install", setting("build_dir"), "--prefix", prefix])
    same_files(files_under(prefix), setting("kind"), "cmake --install")


def test_the_archive_holds_its_members(run, setting, work_dir, request):
    archive = dict(s.split("=", 1) for s in request.config.getoption("setting")).get("archive")
    if not archive:
        packages = os.path.join(work_dir, "packages")
        run([setting("cpack"), "--config", os.path.join(setting("build_dir"), "CPackConfig.cmake"),
             "-B", packages])
        (archive,) = [os.path.join(packages, name) for name in os.listdir(packages)
                      if name.endswith((".tar.gz", ".zip"))]
    same_files(archive_files(archive), setting("kind"), os.path.basename(archive))
