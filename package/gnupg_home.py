"""A GnuPG home of a test's own: made, its agent started before the first
key is made (an agent that gpg starts as it makes a key may not answer in
the time gpg waits, on a loaded machine), and stopped with the test."""

import contextlib
import os
import subprocess


@contextlib.contextmanager
def gnupg_home(path):
    """The folder path made a GnuPG home, with its agent running."""
    os.makedirs(path, mode=0o700)
    subprocess.run(["gpgconf", "--homedir", path, "--launch", "gpg-agent"], capture_output=True,
                   check=True)
    try:
        yield path
    finally:
        subprocess.run(["gpgconf", "--homedir", path, "--kill", "all"], capture_output=True,
                       check=False)
