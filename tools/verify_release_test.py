"""Checks tools/verify-release.sh as a recipe natively, where no release
is built: what it refuses before any step runs. The whole run, with a
release signed and rebuilt, is package/signing_test.py's."""

import os
import subprocess

import pytest


def test_verify_release_names_a_temporary_folder_it_cannot_use(source_dir, work_dir):
    keyring, cafile = (os.path.join(work_dir, name) for name in ("keyring", "ca.pem"))
    for path in (keyring, cafile):
        with open(path, "w", encoding="utf-8") as f:
            f.write("x\n")
    result = subprocess.run([os.path.join(source_dir, "tools", "verify-release.sh"), work_dir,
                             keyring, cafile], capture_output=True, text=True, check=False,
                            cwd=work_dir, env=dict(os.environ, TMPDIR="no such folder"))
    assert result.returncode != 0
    assert result.stderr.splitlines()[-1] == (
        f"FAIL TMPDIR: {os.path.realpath(work_dir)}/no such folder is no folder this run can "
        "make a folder of its own in"), result.stderr


@pytest.mark.parametrize("arguments, status, said", [
    (["DIR"], 2, "usage: {tool} [--fresh-root | --unsandboxed] DIR KEYRING CAFILE"),
    (["--fresh-root", "--unsandboxed", "DIR", "keyring", "ca.pem"], 2,
     "usage: {tool} [--fresh-root | --unsandboxed] DIR KEYRING CAFILE"),
    (["DIR", "no keyring", "ca.pem"], 1, "FAIL {work}/no keyring: no such keyring"),
    (["DIR", "keyring", "no CA"], 1, "FAIL {work}/no CA: no such CA certificate file"),
    (["DIR", "not a keyring", "ca.pem"], 1,
     "FAIL {work}/not a keyring: not an OpenPGP keyring"),
], ids=["too few", "two modes", "no keyring", "no CA file", "not a keyring"])
def test_verify_release_refuses_what_it_cannot_check_with(source_dir, work_dir, arguments, status,
                                                          said):
    for name, text in (("keyring", "x\n"), ("ca.pem", "x\n"),
                       ("not a keyring", "-----BEGIN PGP PUBLIC KEY BLOCK-----\n\nno key\n")):
        with open(os.path.join(work_dir, name), "w", encoding="utf-8") as f:
            f.write(text)
    tool = os.path.join(source_dir, "tools", "verify-release.sh")
    result = subprocess.run([tool, *arguments], capture_output=True, text=True, check=False,
                            cwd=work_dir)
    assert result.returncode == status, result.stderr
    assert result.stderr.splitlines()[-1] == said.format(tool=tool, work=os.path.realpath(work_dir))
