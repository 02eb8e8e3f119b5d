"""Checks that tools/buildinfo.py takes a build record only in the form it
writes, naming the field that is not, and writes none that cannot name
every tool the build used."""

import os
import subprocess
import sys

import pytest


RECORD = """Format: 1.0
Source: plane
Version: 1.0.0
Git-Commit: {commit}
Checksums-Sha256:
 {digest} 5 plane-1.0.0.tar.gz
Build-Origin: Debian
Build-Release: trixie
Build-Architecture: amd64
Installed-Build-Depends:
 g++-14 (= 14.2.0-19),
 libc6-dev:i386 (= 2.41-12+deb13u1),
 osslsigncode (= 2.9-1)
Environment:
 SOURCE_DATE_EPOCH="1798777735"
""".format(commit="a" * 40, digest="f" * 64)


# A build record as it may and may not be: the change to the one
# buildinfo.py writes, and what the refusal names (None: it is taken).
@pytest.mark.parametrize("old, new, said", [
    pytest.param("", "", None, id="as written"),
    pytest.param("Build-Release: trixie", "Build-Release: ../../victim", "Build-Release",
                 id="a release name that is a path"),
    pytest.param(" g++-14 (", " -oAPT::X=y (", "Installed-Build-Depends", id="an option as a package"),
    pytest.param("(= 2.9-1)", "(= 2.9-1; rm -rf /)", "Installed-Build-Depends",
                 id="a version with a command"),
    pytest.param("5 plane-1.0.0.tar.gz", "5 ../plane-1.0.0.tar.gz", "Checksums-Sha256",
                 id="a file name that is a path"),
    pytest.param("Source: plane\n", "Source: plane\nSource: plane\n", "a second time",
                 id="a field twice"),
    pytest.param("Format: 1.0\n", "", "has no Format", id="a field missing"),
    pytest.param("Environment:", "Shell: rm -rf /\nEnvironment:", "no field", id="a field of no record"),
])
def test_a_build_record_is_read_by_its_grammar(source_dir, work_dir, old, new, said):
    path = os.path.join(work_dir, "plane-1.0.0.buildinfo")
    with open(path, "w", encoding="utf-8") as f:
        f.write(RECORD.replace(old, new) if old else RECORD)
    result = subprocess.run([sys.executable, os.path.join(source_dir, "tools", "buildinfo.py"),
                             "pins", path], capture_output=True, text=True, check=False)
    if said is None:
        assert result.returncode == 0, result.stderr
        assert result.stdout.splitlines() == [
            "g++-14=14.2.0-19", "libc6-dev:i386=2.41-12+deb13u1", "osslsigncode=2.9-1"]
    else:
        assert result.returncode != 0 and result.stdout == ""
        assert result.stderr.startswith("FAIL plane-1.0.0.buildinfo:") and said in result.stderr, \
            result.stderr


def test_a_build_record_names_every_tool_or_is_not_written(tool_module, work_dir, monkeypatch):
    # A build that ran a Python no package holds (pyenv's, say): the record
    # could not name it, so none is written.
    buildinfo = tool_module("buildinfo")
    python = os.path.join(work_dir, "pyenv", "shims", "python3")
    os.makedirs(os.path.dirname(python))
    with open(python, "w", encoding="utf-8"):
        pass
    monkeypatch.setattr(buildinfo, "build_files", lambda build_dir: {python})
    output = os.path.join(work_dir, "unnamed.buildinfo")
    arguments = buildinfo.argparse.Namespace(build_dirs=["build"], output=output, version="1.0.0",
                                             commit="0" * 40, file=[], epoch="0")
    with pytest.raises(SystemExit) as stopped:
        buildinfo.write(arguments)
    assert f"the build used {python}, which no installed package holds" in str(stopped.value)
    assert not os.path.exists(output) and not os.path.exists(output + ".partial")
