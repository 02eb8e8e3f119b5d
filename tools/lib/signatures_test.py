"""Checks tools/lib/signatures.sh with keys made for the test: a file
signed once, well, by a key of the keyring, valid now, passes, from an
armored keyring and a binary one; each other signature fails, naming the
file and saying why."""

import os
import subprocess
import tempfile
import time

import pytest

from gnupg_home import gnupg_home, revoked_as_users_see_it

# Runs openpgp_keyring on the keyring $2, then check_signature on the
# signature $3 of the file $4, naming the file "the file".
SCRIPT = """set -euo pipefail
. "$1/report.sh"
. "$1/signatures.sh"
openpgp_keyring "$2" "$5/keyring.gpg" "the keyring"
check_signature "$5/keyring.gpg" "$3" "$4" "the file" "the keyring"
echo passed
"""
YEAR = 365 * 86400


@pytest.fixture
def folder(work_dir):
    """A folder of the test's own."""
    return tempfile.mkdtemp(dir=work_dir)


@pytest.fixture(scope="module")
def keys(work_dir):
    """The signer's GnuPG home and the keyrings of made_keys."""
    with gnupg_home(os.path.join(work_dir, "gnupg")) as home, \
            gnupg_home(os.path.join(work_dir, "users")) as users:
        yield made_keys(home, users)


def made_keys(home, users):
    """In the GnuPG home `home`, the release's key, another, one revoked,
    one made two years ago that was valid for one and one made then that is
    valid still; and the keyrings that hold the release's key alone,
    armored and binary, and each of the others, the revoked one as its
    users see it once the revocation is out (in the home `users`)."""

    def gpg(*arguments, **options):
        done = subprocess.run(["gpg", "--batch", "--homedir", home, *arguments],
                              capture_output=True, check=False, **options)
        assert done.returncode == 0, done.stderr.decode(errors="replace")
        return done.stdout
    for user in ("release", "another", "revoked"):
        gpg("--passphrase", "", "--quick-gen-key", f"{user}@example.org", "ed25519", "sign",
            "never")
    for user, lasts in (("expired", "1y"), ("old", "never")):
        gpg("--passphrase", "", "--faked-system-time", f"{int(time.time() - 2 * YEAR)}!",
            "--quick-gen-key", f"{user}@example.org", "ed25519", "sign", lasts)
    keyrings = {}
    for name, owners, form in [("armored", ["release"], ["--armor"]), ("binary", ["release"], []),
                               ("revoked", ["revoked"], []), ("expired", ["expired"], []),
                               ("old", ["old"], [])]:
        path = os.path.join(home, f"{name}.keyring")
        with open(path, "wb") as f:
            f.write(gpg(*form, "--export", *[f"{owner}@example.org" for owner in owners]))
        keyrings[name] = path
    revoked_as_users_see_it(home, users, "revoked@example.org", keyrings["revoked"])
    return gpg, keyrings


def signed(gpg, folder, by, *options, data=b"the release\n"):
    """A file and its detached signature by the key of `by`."""
    path = os.path.join(folder, "file")
    with open(path, "wb") as f:
        f.write(data)
    for user in by:
        gpg("--yes", "--local-user", f"{user}@example.org", *options, "--detach-sign",
            "--output", f"{path}.{user}.sig", path)
    if len(by) > 1:
        with open(f"{path}.sig", "wb") as out:
            for user in by:
                with open(f"{path}.{user}.sig", "rb") as f:
                    out.write(f.read())
    else:
        os.replace(f"{path}.{by[0]}.sig", f"{path}.sig")
    return path


def check(source_dir, keyring, path, folder):
    return subprocess.run(
        ["bash", "-c", SCRIPT, "bash", os.path.join(source_dir, "tools", "lib"), keyring,
         f"{path}.sig", path, folder], capture_output=True, text=True, check=False)


@pytest.mark.parametrize("keyring", ["armored", "binary"])
def test_a_good_signature_by_a_key_of_the_keyring_passes(source_dir, folder, keys, keyring):
    gpg, keyrings = keys
    path = signed(gpg, folder, ["release"])
    result = check(source_dir, keyrings[keyring], path, folder)
    assert (result.returncode, result.stdout) == (0, "passed\n"), result.stderr


@pytest.mark.parametrize("by, keyring, change, said", [
    (["another"], "armored", None, "made by no key in the keyring"),
    (["revoked"], "revoked", None, "it is made by a key that is revoked"),
    (["expired"], "expired", "while the key was valid", "it is made by a key that has expired"),
    (["release"], "armored", "tampered", "a BAD signature"),
    (["release", "another"], "armored", None, "it holds 2 signatures, where one is made"),
    (["release"], "armored", "dated later", "later than now"),
    (["old"], "old", "expired signature", "the signature has expired"),
], ids=["another key", "a revoked key", "an expired key", "a changed file", "two signatures",
        "a signature dated later", "an expired signature"])
def test_any_other_signature_fails_naming_the_file(source_dir, folder, keys, by, keyring, change,
                                                   said):
    gpg, keyrings = keys
    two_years_ago = ["--faked-system-time", f"{int(time.time() - 2 * YEAR + 86400)}!"]
    options = {"dated later": ["--faked-system-time", f"{int(time.time() + YEAR)}!"],
               "while the key was valid": two_years_ago,
               "expired signature": [*two_years_ago, "--default-sig-expire", "1d"]}.get(change, [])
    path = signed(gpg, folder, by, *options)
    if change == "tampered":
        with open(path, "ab") as f:
            f.write(b"more\n")
    result = check(source_dir, keyrings[keyring], path, folder)
    assert result.returncode == 1, result.stdout
    assert result.stderr.startswith("FAIL the file: file.sig is not a good signature of it by a "
                                    "key in the keyring: "), result.stderr
    assert said in result.stderr


def test_a_keyring_that_is_no_keyring_fails_naming_it(source_dir, folder, keys):
    gpg, _ = keys
    path = signed(gpg, folder, ["release"])
    keyring = os.path.join(folder, "not a keyring")
    with open(keyring, "w", encoding="utf-8") as f:
        f.write("-----BEGIN PGP PUBLIC KEY BLOCK-----\n\nnot a key\n")
    result = check(source_dir, keyring, path, folder)
    assert (result.returncode, result.stderr) == (1, "FAIL the keyring: not an OpenPGP keyring\n")
