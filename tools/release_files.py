#!/usr/bin/env python3
"""The files of a downloaded release, for tools/verify-release.sh: taken
into a folder of the verifier's own once, checked there, and unpacked so
that an archive can make nothing but plain files and folders.

Usage:
  release_files.py name KIND [VERSION [ARCH]]
  release_files.py kind NAME
  release_files.py copy DIR DEST NAME...
  release_files.py take DIR DEST
  release_files.py unpack ARCHIVE NAME DEST TOP
  release_files.py member ARCHIVE NAME SUFFIX OUTPUT
  release_files.py zip-member ZIP NAME SUFFIX OUTPUT

`name` prints the name of the release file of KIND, as
package/release-files.txt gives it; `kind` prints the kind of the file
NAME and the version it names, or `none`. `copy` copies the named files
of DIR into DEST. `take` reads DEST's
SHA256SUMS (copied and its signature checked before), copies each file it
lists from DIR into DEST and checks it there, and prints each as
`KIND NAME`, one a line: source, source-signature, archive, zip,
signature, buildinfo. `unpack` unpacks the gzip'd tar ARCHIVE, named NAME
in messages, into the new folder DEST: every member under TOP/, a folder
or a plain file, each file 0644 or 0755 and the verifier's own. `member`
writes the one plain file of ARCHIVE whose name ends in /SUFFIX to
OUTPUT; `zip-member` the same of a ZIP, once its directory is checked.

Only plain files are taken, never a link, and none larger than
FILE_LIMIT; an archive unpacks to at most UNPACKED_LIMIT bytes, its
headers counted, in at most MEMBER_LIMIT members, none of its headers
larger than HEADER_LIMIT, and that is checked before tarfile reads it. On a refusal each prints `FAIL NAME: why` and exits
1.
"""

import gzip
import hashlib
import os
import re
import stat
import sys
import tarfile
import zipfile
import zlib

FILE_LIMIT = 64 << 20
UNPACKED_LIMIT = 256 << 20
MEMBER_LIMIT = 20000
# A pax header or a GNU long name holds a path and a few fields: never more.
HEADER_LIMIT = 64 << 10

VERSION = r"[0-9]+(?:\.[0-9]+){0,3}"
ARCH = r"[a-z][a-z0-9]*"
TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "package",
                     "release-files.txt")


def read_table(path=TABLE):
    """{kind: name}, as package/release-files.txt gives them."""
    with open(path, encoding="ascii") as f:
        return dict(line.split() for line in f if line.strip() and not line.startswith("#"))


NAMES = read_table()
# SHA256SUMS and its signature, which it does not list.
SUMS, SUMS_SIGNATURE = NAMES["sums"], NAMES["sums-signature"]
# The files SHA256SUMS lists, by kind, each name matched whole; a name is
# never a path.
KINDS = [(kind, re.escape(name).replace("VERSION", rf"(?P<v>{VERSION})").replace("ARCH", ARCH))
         for kind, name in NAMES.items() if kind not in ("sums", "sums-signature")]
SUM_LINE = re.compile(r"([0-9a-f]{64}) [ *](.*)")


class Refused(Exception):
    """A file of the release that is not taken, and why."""

    def __init__(self, name, why):
        super().__init__(f"{name}: {why}")
        self.name, self.why = name, why


def kind_of(name):
    """The kind of a released file by its name, and the version it names
    (None for point.exe.sig); None when it is no release file's name."""
    for kind, pattern in KINDS:
        match = re.fullmatch(pattern, name)
        if match:
            return kind, match.groupdict().get("v")
    return None


def read_plain(folder, name, limit=FILE_LIMIT):
    """The bytes of the plain file NAME of FOLDER, opened once, never
    through a link."""
    path = os.path.join(folder, name)
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | getattr(os, "O_CLOEXEC", 0))
    except FileNotFoundError:
        raise Refused(name, f"missing from {folder}") from None
    except OSError as error:
        raise Refused(name, f"cannot be opened in {folder}, or is a link: {error.strerror}") from None
    if not stat.S_ISREG(os.fstat(fd).st_mode):
        os.close(fd)
        raise Refused(name, "not a plain file")
    with os.fdopen(fd, "rb") as f:
        data = f.read(limit + 1)
    if len(data) > limit:
        raise Refused(name, f"larger than {limit} bytes, more than a release file holds")
    return data


def write_new(folder, name, data):
    fd = os.open(os.path.join(folder, name), os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW,
                 0o644)
    with os.fdopen(fd, "wb") as f:
        f.write(data)


def copy(source, dest, names):
    for name in names:
        write_new(dest, name, read_plain(source, name))


def sums(text):
    """The lines of a SHA256SUMS, [(digest, name, kind)], each line read
    alike whether or not it ends the file without a line end."""
    try:
        lines = text.decode("ascii").split("\n")
    except UnicodeDecodeError:
        raise Refused(SUMS, "holds a byte that is not ASCII") from None
    if lines and lines[-1] == "":
        lines.pop()
    listed, versions = [], set()
    for number, line in enumerate(lines, 1):
        match = SUM_LINE.fullmatch(line)
        if not match:
            raise Refused(SUMS, f"line {number} is not a SHA-256 and a file name: {line!r}")
        digest, name = match.groups()
        found = kind_of(name)
        if not found:
            raise Refused(SUMS, f"line {number} names {name!r}, which is no file of a release")
        kind, version = found
        if any(kind == k for _, _, k in listed):
            raise Refused(SUMS, f"line {number} lists a second {kind}: {name}")
        if version:
            versions.add(version)
        listed.append((digest, name, kind))
    if len(versions) > 1:
        raise Refused(SUMS, f"names files of more than one version: {', '.join(sorted(versions))}")
    missing = [kind for kind, _ in KINDS if all(kind != k for _, _, k in listed)]
    if missing:
        raise Refused(SUMS, f"lists no {', '.join(missing)}")
    return listed


def take(source, dest):
    listed = sums(read_plain(dest, SUMS))
    for digest, name, _ in listed:
        data = read_plain(source, name)
        if hashlib.sha256(data).hexdigest() != digest:
            raise Refused(name, f"does not match {SUMS}")
        write_new(dest, name, data)
    for _, name, kind in listed:
        print(kind, name)


def member_path(name, top):
    """The parts of a member's path under TOP, or None when it leads
    elsewhere."""
    parts = name.rstrip("/").split("/")
    if parts[0] != top or any(p in ("", ".", "..") or "\0" in p for p in parts):
        return None
    return parts


def kind_of_member(member):
    for test, said in [(tarfile.TarInfo.issym, "a symbolic link"), (tarfile.TarInfo.islnk, "a hard link"),
                       (tarfile.TarInfo.ischr, "a character device"),
                       (tarfile.TarInfo.isblk, "a block device"), (tarfile.TarInfo.isfifo, "a FIFO")]:
        if test(member):
            return said
    return "neither a file nor a folder"


def tar_size(header):
    """The size field of a tar header: octal, or base-256 where its first
    byte has the high bit set."""
    field = header[124:136]
    if field[0] & 0x80:
        return int.from_bytes(field[1:], "big") if field[0] == 0x80 else -1
    digits = field.split(b"\0", 1)[0].strip(b" ")
    return int(digits, 8) if digits else 0


def bounded(archive, name):
    """Reads the gzip'd tar ARCHIVE's headers before tarfile does, which
    would hold a pax header or a GNU long name whole in memory: each such
    header at most HEADER_LIMIT bytes, and what the headers hold and the
    files at most UNPACKED_LIMIT bytes in all, in at most MEMBER_LIMIT
    members."""
    total = headers = 0
    try:
        with gzip.open(archive, "rb") as stream:
            while True:
                header = stream.read(512)
                if len(header) < 512 or header == bytes(512):
                    return
                headers += 1
                size = tar_size(header)
                if size < 0:
                    raise Refused(name, "holds a header whose size cannot be read")
                if header[156:157] in (b"x", b"g", b"L", b"K") and size > HEADER_LIMIT:
                    raise Refused(name, f"holds a header of {size} bytes, more than "
                                        f"{HEADER_LIMIT} that a name and its fields take")
                total += size
                if total > UNPACKED_LIMIT:
                    raise Refused(name, f"unpacks to more than {UNPACKED_LIMIT} bytes")
                if headers > 2 * MEMBER_LIMIT:
                    raise Refused(name, f"holds more than {MEMBER_LIMIT} members")
                left = (size + 511) // 512 * 512
                while left:
                    chunk = stream.read(min(left, 1 << 20))
                    if not chunk:
                        return
                    left -= len(chunk)
    except (OSError, EOFError, ValueError, zlib.error) as error:
        raise Refused(name, f"not an archive that unpacks: {error}") from None


def bounded_info(name):
    """The TarInfo class that tarfile reads the archive NAME's members into,
    which refuses a pax header or a GNU long name larger than HEADER_LIMIT
    as tarfile meets it, before tarfile reads it: bounded() walks the
    headers by their ustar size fields, where a pax header may give the
    next member another size, and so another place for the header after it."""
    class Bounded(tarfile.TarInfo):
        def _proc_member(self, tar):
            if self.type in (tarfile.XHDTYPE, tarfile.XGLTYPE, tarfile.SOLARIS_XHDTYPE,
                             tarfile.GNUTYPE_LONGNAME, tarfile.GNUTYPE_LONGLINK) and \
                    self.size > HEADER_LIMIT:
                raise Refused(name, f"holds a header of {self.size} bytes, more than "
                                    f"{HEADER_LIMIT} that a name and its fields take")
            return super()._proc_member(tar)
    return Bounded


def unpack(archive, name, dest, top):
    bounded(archive, name)
    os.mkdir(dest, 0o755)
    total, seen, times = 0, set(), []
    try:
        with tarfile.open(archive, mode="r|gz", tarinfo=bounded_info(name)) as tar:
            for count, member in enumerate(tar, 1):
                if count > MEMBER_LIMIT:
                    raise Refused(name, f"holds more than {MEMBER_LIMIT} members")
                parts = member_path(member.name, top)
                if parts is None:
                    raise Refused(name, f"holds {member.name!r}, which is not under {top}/")
                if member.name.rstrip("/") in seen:
                    raise Refused(name, f"holds {member.name!r} twice")
                seen.add(member.name.rstrip("/"))
                path = os.path.join(dest, *parts)
                if member.isdir():
                    os.makedirs(path, 0o755, exist_ok=True)
                elif member.isfile():
                    total += member.size
                    if total > UNPACKED_LIMIT:
                        raise Refused(name, f"unpacks to more than {UNPACKED_LIMIT} bytes")
                    os.makedirs(os.path.dirname(path), 0o755, exist_ok=True)
                    mode = 0o755 if member.mode & 0o111 else 0o644
                    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW, mode)
                    with os.fdopen(fd, "wb") as f:
                        data = tar.extractfile(member)
                        while chunk := data.read(1 << 20):
                            f.write(chunk)
                    os.chmod(path, mode)
                else:
                    raise Refused(name, f"holds {member.name!r}, {kind_of_member(member)}")
                times.append((path, member.mtime))
    except (tarfile.TarError, EOFError, OSError) as error:
        raise Refused(name, f"not an archive that unpacks: {error}") from None
    # Folders last, as making their files changed their times.
    for path, mtime in sorted(times, key=lambda t: os.path.isdir(t[0])):
        os.utime(path, (mtime, mtime), follow_symlinks=False)


def member(archive, name, suffix, output):
    bounded(archive, name)
    try:
        with tarfile.open(archive, mode="r|gz", tarinfo=bounded_info(name)) as tar:
            for entry in tar:
                if entry.isfile() and entry.name.endswith("/" + suffix):
                    if entry.size > FILE_LIMIT:
                        raise Refused(name, f"its {suffix} is larger than {FILE_LIMIT} bytes")
                    with open(output, "xb") as f:
                        f.write(tar.extractfile(entry).read())
                    return
    except (tarfile.TarError, EOFError, OSError) as error:
        raise Refused(name, f"not an archive that unpacks: {error}") from None
    raise Refused(name, f"holds no {suffix}")


def zip_member(archive, name, suffix, output):
    """Writes the one plain file of the ZIP ARCHIVE whose name ends in
    /SUFFIX to OUTPUT, once the ZIP's central directory is checked: at most
    MEMBER_LIMIT entries, none larger than FILE_LIMIT, at most
    UNPACKED_LIMIT bytes in all; the member is read no further than its
    bound, and its CRC checked."""
    try:
        with zipfile.ZipFile(archive) as z:
            entries = z.infolist()
            if len(entries) > MEMBER_LIMIT:
                raise Refused(name, f"holds more than {MEMBER_LIMIT} members")
            if any(e.file_size > FILE_LIMIT for e in entries):
                raise Refused(name, f"holds a member larger than {FILE_LIMIT} bytes")
            if sum(e.file_size for e in entries) > UNPACKED_LIMIT:
                raise Refused(name, f"unpacks to more than {UNPACKED_LIMIT} bytes")
            found = [e for e in entries if e.filename.endswith("/" + suffix) and not e.is_dir()]
            if len(found) != 1:
                raise Refused(name, f"holds {len(found)} {suffix}, where a release has one")
            with z.open(found[0]) as f:
                data = f.read(found[0].file_size + 1)
            if len(data) != found[0].file_size:
                raise Refused(name, f"its {suffix} is not the size its directory gives")
    except (zipfile.BadZipFile, zlib.error, OSError, EOFError, ValueError) as error:
        raise Refused(name, f"not a ZIP that unpacks: {error}") from None
    with open(output, "xb") as f:
        f.write(data)


def name_of(kind, version="VERSION", arch="ARCH"):
    """The name of the release file of that kind."""
    if kind not in NAMES:
        sys.exit(f"release_files: no release file is of the kind {kind!r}")
    return NAMES[kind].replace("VERSION", version).replace("ARCH", arch)


def main(arguments):
    command, rest = arguments[0], arguments[1:]
    if command == "name" and 1 <= len(rest) <= 3:
        print(name_of(*rest))
    elif command == "kind" and len(rest) == 1:
        found = kind_of(rest[0])
        print(f"{found[0]} {found[1] or ''}".rstrip() if found else "none")
    elif command == "copy" and len(rest) >= 3:
        copy(rest[0], rest[1], rest[2:])
    elif command == "take" and len(rest) == 2:
        take(*rest)
    elif command == "unpack" and len(rest) == 4:
        unpack(*rest)
    elif command == "member" and len(rest) == 4:
        member(*rest)
    elif command == "zip-member" and len(rest) == 4:
        zip_member(*rest)
    else:
        sys.exit(__doc__.split("\n\n")[1])


if __name__ == "__main__":
    try:
        main(sys.argv[1:] or ["help"])
    except Refused as refused:
        print(f"FAIL {refused.name}: {refused.why}", file=sys.stderr)
        sys.exit(1)
