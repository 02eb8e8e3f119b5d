#!/usr/bin/env python3
"""Rewrites a release archive, a .tar.gz or a .zip, so that its bytes hang
on nothing but what it holds: its members in the order of their names,
each owned by root (0:0), and no field that names the builder. Names,
times, permissions and contents stay as the packager wrote them.

strip-nondeterminism, which does this for Debian's packages, has no
handler for tar archives, and its ZIP rewrite keeps Info-ZIP's extra fields,
their ids zeroed, which this one drops; so the release files keep it.

Usage: normalize_archive.py ARCHIVE...
"""

import gzip
import io
import sys
import tarfile
import zipfile


def normalize_tar_gz(path):
    with tarfile.open(path, "r:gz") as archive:
        members = [
            (member, archive.extractfile(member).read() if member.isfile() else None)
            for member in archive.getmembers()
        ]
    members.sort(key=lambda item: item[0].name)
    tar = io.BytesIO()
    with tarfile.open(fileobj=tar, mode="w", format=tarfile.PAX_FORMAT) as archive:
        for member, data in members:
            member.uid = member.gid = 0
            member.uname = member.gname = "root"
            member.pax_headers = {}
            archive.addfile(member, io.BytesIO(data) if data is not None else None)
    with open(path, "wb") as f:
        # No name and no time in gzip's own header.
        with gzip.GzipFile(filename="", mode="wb", fileobj=f, compresslevel=9, mtime=0) as z:
            z.write(tar.getvalue())


def normalize_zip(path):
    with zipfile.ZipFile(path) as archive:
        members = [(info, archive.read(info)) for info in archive.infolist()]
    members.sort(key=lambda item: item[0].filename)
    with zipfile.ZipFile(path, "w") as archive:
        for old, data in members:
            # A fresh entry has no extra field: none of Info-ZIP's, which hold
            # the builder's ids and more times.
            info = zipfile.ZipInfo(old.filename, old.date_time)
            info.create_system = 3  # Unix, so that the permissions count
            info.external_attr = old.external_attr
            info.compress_type = zipfile.ZIP_STORED if info.is_dir() else zipfile.ZIP_DEFLATED
            archive.writestr(info, data, compresslevel=9)


def main():
    for path in sys.argv[1:]:
        if path.endswith(".tar.gz"):
            normalize_tar_gz(path)
        elif path.endswith(".zip"):
            normalize_zip(path)
        else:
            sys.exit(f"normalize_archive: {path}: neither a .tar.gz nor a .zip")


if __name__ == "__main__":
    main()
