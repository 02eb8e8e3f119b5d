"""Checks what tools/release_files.py takes from outside: that it unpacks
an archive into plain files and folders of the verifier's own, within its
bounds, reads SHA256SUMS by its grammar and follows no link, and refuses
the rest naming the archive or the file."""

import gzip
import io
import os
import stat
import tarfile
import zipfile

import pytest


@pytest.fixture(scope="module")
def release_files(tool_module):
    return tool_module("release_files")


def member(name, kind=tarfile.REGTYPE, content=b"", mode=0o644, **fields):
    info = tarfile.TarInfo(name)
    info.type, info.mode, info.size = kind, mode, len(content)
    for field, value in fields.items():
        setattr(info, field, value)
    return info, content


def archive(path, members, form=tarfile.PAX_FORMAT):
    with tarfile.open(path, "w:gz", format=form) as tar:
        for info, content in members:
            tar.addfile(info, io.BytesIO(content) if info.isfile() else None)


def test_unpacking_makes_plain_files_of_the_verifiers_own(release_files, work_dir):
    path = os.path.join(work_dir, "owned.tar.gz")
    archive(path, [member("top", tarfile.DIRTYPE, mode=0o7777),
                   member("top/setuid", content=b"#!/bin/sh\n", mode=0o4755, uid=0, uname="root"),
                   member("top/theirs", content=b"data\n", mode=0o666, uid=4242, gid=4242),
                   member("top/deep/file", content=b"x", mode=0o600, mtime=1234567890)])
    dest = os.path.join(work_dir, "owned")
    release_files.unpack(path, "owned.tar.gz", dest, "top")
    modes = {name: stat.S_IMODE(os.lstat(os.path.join(dest, "top", name)).st_mode)
             for name in ("", "setuid", "theirs", "deep", "deep/file")}
    assert modes == {"": 0o755, "setuid": 0o755, "theirs": 0o644, "deep": 0o755, "deep/file": 0o644}
    owners = {os.lstat(os.path.join(dest, "top", n)).st_uid for n in ("setuid", "theirs")}
    assert owners == {os.geteuid()}
    assert os.stat(os.path.join(dest, "top", "deep", "file")).st_mtime == 1234567890


# An archive that must not unpack: its members, and what the refusal says.
@pytest.mark.parametrize("members, said", [
    pytest.param([member("top/dev", tarfile.CHRTYPE, devmajor=1, devminor=5)],
                 "a character device", id="a character device"),
    pytest.param([member("top/disk", tarfile.BLKTYPE, devmajor=8, devminor=0)],
                 "a block device", id="a block device"),
    pytest.param([member("top/fifo", tarfile.FIFOTYPE)], "a FIFO", id="a FIFO"),
    pytest.param([member("top/link", tarfile.SYMTYPE, linkname="/etc")], "a symbolic link",
                 id="a symbolic link"),
    pytest.param([member("top/a", content=b"a"), member("top/b", tarfile.LNKTYPE, linkname="top/a")],
                 "a hard link", id="a hard link"),
    pytest.param([member("top/../outside", content=b"x")], "not under top/", id="a path with .."),
    pytest.param([member("/etc/passwd", content=b"x")], "not under top/", id="an absolute path"),
    pytest.param([member("elsewhere/file", content=b"x")], "not under top/", id="another top folder"),
    pytest.param([member("top/a", content=b"a"), member("top/a", content=b"b")], "twice",
                 id="a member twice"),
    pytest.param([member("top/big", content=b"x" * 2000)], "more than 1000 bytes",
                 id="more than the bound"),
    pytest.param([member("top/a", content=b"a", pax_headers={"comment": "x" * 1000})],
                 "more than 1000 bytes", id="a header counted toward the bound"),
    pytest.param([member("top/a", content=b"a", pax_headers={"comment": "x" * (70 << 10)})],
                 "holds a header of", id="a pax header larger than a name takes"),
    pytest.param([member("top/" + "n" * (70 << 10), content=b"a")], "holds a header of",
                 id="a GNU long name larger than a name takes"),
])
def test_unpacking_refuses_what_no_source_archive_holds(release_files, work_dir, monkeypatch,
                                                        members, said, request):
    monkeypatch.setattr(release_files, "UNPACKED_LIMIT", 1000)
    name = request.node.callspec.id
    path = os.path.join(work_dir, name + ".tar.gz")
    form = tarfile.GNU_FORMAT if "GNU" in name else tarfile.PAX_FORMAT
    archive(path, members, form)
    with pytest.raises(release_files.Refused) as refused:
        release_files.unpack(path, "the archive", os.path.join(work_dir, name), "top")
    assert refused.value.name == "the archive" and said in refused.value.why


def test_a_folder_where_a_file_is_named_is_refused(release_files, work_dir):
    source = os.path.join(work_dir, "a folder named as a file")
    os.makedirs(os.path.join(source, "SHA256SUMS.asc"))
    dest = os.path.join(work_dir, "taken")
    os.makedirs(dest)
    with pytest.raises(release_files.Refused) as refused:
        release_files.copy(source, dest, ["SHA256SUMS.asc"])
    assert (refused.value.name, refused.value.why) == ("SHA256SUMS.asc", "not a plain file")


def test_an_archive_bomb_is_refused_before_it_is_read(release_files, work_dir):
    # A 2 MiB pax header, which tarfile would hold whole, in an archive of
    # a few KiB: refused from its size field, before any of it is read.
    path = os.path.join(work_dir, "bomb.tar.gz")
    archive(path, [member("top/a", content=b"a", pax_headers={"comment": "x" * (2 << 20)})])
    assert os.path.getsize(path) < 64 << 10
    expect_both_refuse(release_files, work_dir, path, "a", "holds a header of")


def expect_both_refuse(release_files, work_dir, path, suffix, said):
    """That unpacking the archive at path, and taking its member that ends
    in suffix, are each refused, saying said."""
    name = os.path.basename(path)
    for read in (lambda: release_files.unpack(path, name, os.path.join(work_dir, name + ".d"), "top"),
                 lambda: release_files.member(path, name, suffix, os.path.join(work_dir, suffix))):
        with pytest.raises(release_files.Refused) as refused:
            read()
        assert said in refused.value.why, refused.value.why


def pax_block(records):
    """A pax header of these key=value records, its ustar header and its
    data, padded to whole blocks."""
    data = b""
    for key, value in records.items():
        body = f" {key}={value}\n".encode()
        length = len(body) + 1
        while len(str(length).encode() + body) != length:
            length += 1
        data += str(length).encode() + body
    return header("././@PaxHeader", tarfile.XHDTYPE, len(data)) + padded(data)


def header(name, kind, size):
    info = tarfile.TarInfo(name)
    info.type, info.size = kind, size
    return info.tobuf(format=tarfile.USTAR_FORMAT)


def padded(data):
    return data + bytes(-len(data) % 512)


def test_a_pax_size_that_moves_the_next_header_is_no_way_around_the_bound(release_files,
                                                                         work_dir):
    # A pax header gives the next member 1 KiB where its ustar field says
    # none: a walk by the ustar fields meets zeros there and takes the
    # archive's end, while tarfile skips them and reads the 2 MiB pax header
    # after them whole. Refused as tarfile meets it, before it reads it.
    path = os.path.join(work_dir, "moved.tar.gz")
    with gzip.open(path, "wb") as f:
        f.write(pax_block({"size": 1024}) + header("top/a", tarfile.REGTYPE, 0) + bytes(1024) +
                header("././@PaxHeader", tarfile.XHDTYPE, 2 << 20) + padded(b"x" * (2 << 20)) +
                header("top/b", tarfile.REGTYPE, 0) + bytes(1024))
    assert os.path.getsize(path) < 64 << 10
    expect_both_refuse(release_files, work_dir, path, "b", "holds a header of 2097152 bytes")


@pytest.mark.parametrize("entries, said", [
    pytest.param({"plane/bin/point.exe": b"MZ" + bytes(80 << 20)}, "larger than",
                 id="a member that inflates past the bound"),
    pytest.param({"plane/bin/point.exe": b"MZ", "plane/x/bin/point.exe": b"MZ"}, "holds 2",
                 id="two programs"),
    pytest.param({"plane/README.txt": b"text"}, "holds 0", id="no program"),
])
def test_a_zip_is_checked_before_it_is_inflated(release_files, work_dir, entries, said, request):
    path = os.path.join(work_dir, request.node.callspec.id + ".zip")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries.items():
            z.writestr(name, data)
    output = os.path.join(work_dir, request.node.callspec.id + ".exe")
    with pytest.raises(release_files.Refused) as refused:
        release_files.zip_member(path, "the ZIP", "bin/point.exe", output)
    assert said in refused.value.why
    assert not os.path.exists(output)


def test_a_zip_gives_its_program(release_files, work_dir):
    path = os.path.join(work_dir, "honest.zip")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("plane-1.0.0-win32/bin/point.exe", b"MZ program")
        z.writestr("plane-1.0.0-win32/README.md", b"text")
    output = os.path.join(work_dir, "honest.exe")
    release_files.zip_member(path, "honest.zip", "bin/point.exe", output)
    with open(output, "rb") as f:
        assert f.read() == b"MZ program"


# SHA256SUMS as it may and may not be: its text, and what the refusal
# says (None: it is taken).
SUMS = "".join(f"{'0' * 64}  {name}\n" for name in [
    "plane-1.0.0.tar.gz", "plane-1.0.0.tar.gz.asc", "plane-1.0.0-linux-arm64.tar.gz",
    "plane-1.0.0-win32.zip", "point.exe.sig", "plane-1.0.0.buildinfo"])


@pytest.mark.parametrize("text, said", [
    pytest.param(SUMS, None, id="a release's"),
    pytest.param(SUMS.rstrip("\n"), None, id="without a last line end"),
    pytest.param(SUMS + "0" * 64 + "  ../secret", "no file of a release", id="a path, last"),
    pytest.param(SUMS.replace("point.exe.sig", "point.exe.sig\r"), "no file of a release",
                 id="a carriage return"),
    pytest.param(SUMS.replace("plane-1.0.0.buildinfo", "plane-1.0.1.buildinfo"), "more than one version",
                 id="two versions"),
    pytest.param(SUMS.replace(f"{'0' * 64}  point.exe.sig\n", ""), "lists no signature",
                 id="a file missing"),
    pytest.param(SUMS + SUMS.splitlines(True)[0], "a second source", id="a file twice"),
])
def test_sha256sums_is_read_by_its_grammar(release_files, text, said):
    if said is None:
        assert len(release_files.sums(text.encode())) == 6
    else:
        with pytest.raises(release_files.Refused) as refused:
            release_files.sums(text.encode())
        assert said in refused.value.why


def test_a_link_in_the_release_folder_is_not_followed(release_files, work_dir):
    folder = os.path.join(work_dir, "linked")
    os.makedirs(folder)
    os.symlink("/etc/hostname", os.path.join(folder, "SHA256SUMS"))
    os.symlink("/dev/zero", os.path.join(folder, "SHA256SUMS.asc"))
    for name in ("SHA256SUMS", "SHA256SUMS.asc"):
        with pytest.raises(release_files.Refused):
            release_files.read_plain(folder, name)
