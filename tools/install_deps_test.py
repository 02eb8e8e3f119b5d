"""Checks that tools/install-deps.sh says what to run as root whenever it
cannot run it."""

import os
import pty
import subprocess


STUBS = {
    # A user who is not root, whose sudo asks for a password and refuses.
    "id": 'echo 1000',
    "sudo": 'echo "sudo: a password is required" >&2; exit 1',
    "dpkg-query": 'exit 1',
    "dpkg": 'echo amd64',
    "apt-get": 'echo "apt-get ran" >&2; exit 0',
}


def test_install_deps_says_what_to_run_as_root_when_sudo_refuses(source_dir, work_dir):
    stubs = os.path.join(work_dir, "stubs")
    os.makedirs(stubs)
    for name, body in STUBS.items():
        path = os.path.join(stubs, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(f"#!/bin/sh\n{body}\n")
        os.chmod(path, 0o755)
    # At a terminal, where sudo may ask for a password.
    terminal, other = pty.openpty()
    try:
        result = subprocess.run([os.path.join(source_dir, "tools", "install-deps.sh"), "program"],
                                stdin=other, capture_output=True, text=True, check=False,
                                env=dict(os.environ, PATH=f"{stubs}:{os.environ['PATH']}"),
                                timeout=60)
    finally:
        os.close(terminal)
        os.close(other)
    assert result.returncode == 1
    assert "apt-get ran" not in result.stderr
    assert ("install-deps: as root, run: apt-get update && apt-get install -y "
            "--no-install-recommends cmake ninja-build g++") in result.stderr, result.stderr
