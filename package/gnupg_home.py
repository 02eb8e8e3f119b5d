"""A GnuPG home of a test's own: made, its agent started before the first
key is made (an agent that gpg starts as it makes a key may not answer in
the time gpg waits, on a loaded machine), and stopped with the test; and
a key revoked as its users see it."""

import contextlib
import os
import re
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


def revoked_as_users_see_it(home, users, user, keyring):
    """Writes to keyring the key of user, made in the GnuPG home `home`, as
    its users see it once its revocation is out: imported with the
    revocation that gpg wrote when it made the key into `users`, a home of
    their own, so that the key still signs in `home`."""
    def gpg(folder, *arguments, data=None):
        return subprocess.run(["gpg", "--batch", "--homedir", folder, *arguments], input=data,
                              capture_output=True, check=True).stdout
    listed = gpg(home, "--with-colons", "--list-keys", user).decode()
    fingerprint = re.search(r"^fpr:(?:[^:]*:){8}([0-9A-F]+):", listed, re.M).group(1)
    with open(os.path.join(home, "openpgp-revocs.d", f"{fingerprint}.rev"), encoding="utf-8") as f:
        revocation = f.read().replace(":-----BEGIN", "-----BEGIN")
    gpg(users, "--import", data=gpg(home, "--export", user))
    gpg(users, "--import", data=revocation.encode())
    with open(keyring, "wb") as f:
        f.write(gpg(users, "--export", user))
