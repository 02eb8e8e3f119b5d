#!/usr/bin/env python3
"""Signs a release as the maintainers do, with keys made for the test (an
openssl CA and code-signing certificate, OpenPGP keys in a GnuPG home of
its own), from a copy of the tree committed at the build's time, and checks
it as anyone can: tools/sign-release.sh and tools/verify-release.sh.

Usage: signing_test.py SOURCE_DIR WORK_DIR SOURCE_DATE_EPOCH VERSION
                       UNSIGNED_EXE SECOND_BUILD_EXE
"""

import hashlib
import io
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from source_tree import export  # noqa: E402

SOURCE_DIR = WORK_DIR = EPOCH = VERSION = UNSIGNED = SECOND = ""
KEYS = {}


def run(command, **options):
    result = subprocess.run(command, capture_output=True, text=True, check=False, **options)
    if result.returncode != 0:
        raise AssertionError(f"{' '.join(command)} exited {result.returncode}:\n"
                             f"{result.stdout}\n{result.stderr}")
    return result


def read(path):
    with open(path, "rb") as f:
        return f.read()


def make_keys(folder):
    """The CA, the signer's certificate and passphrase-protected key, and
    two OpenPGP keys: the release's and another."""
    def openssl(*arguments):
        run(["openssl", *arguments], cwd=folder)
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.crt",
            "-days", "3650", "-subj", "/CN=plane test CA",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign")
    with open(os.path.join(folder, "pass"), "w", encoding="utf-8") as f:
        f.write("a passphrase for the test\n")
    openssl("req", "-newkey", "rsa:2048", "-keyout", "sign.key", "-passout", "file:pass",
            "-out", "sign.csr", "-subj", "/CN=plane test signer")
    with open(os.path.join(folder, "code-signing.cnf"), "w", encoding="utf-8") as f:
        f.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                "extendedKeyUsage=codeSigning\n")
    openssl("x509", "-req", "-in", "sign.csr", "-CA", "ca.crt", "-CAkey", "ca.key",
            "-CAcreateserial", "-out", "sign.crt", "-days", "3650", "-extfile", "code-signing.cnf")
    home = os.path.join(folder, "gnupg")
    os.mkdir(home, 0o700)
    env = dict(os.environ, GNUPGHOME=home)
    for user in ("release@example.org", "another@example.org"):
        run(["gpg", "--batch", "--passphrase", "", "--quick-gen-key", f"plane test <{user}>",
             "ed25519", "sign", "never"], env=env)
    exports = [("release@example.org", "release.asc", ["--armor"]),
               ("release@example.org", "release.gpg", []),
               ("another@example.org", "another.gpg", [])]
    for user, name, form in exports:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(subprocess.run(["gpg", *form, "--export", user], env=env,
                                   capture_output=True, check=True).stdout)
    return {
        "env": {"GNUPGHOME": home, "PLANE_SIGN_CERT": os.path.join(folder, "sign.crt"),
                "PLANE_SIGN_KEY": os.path.join(folder, "sign.key"),
                "PLANE_SIGN_PASS_FILE": os.path.join(folder, "pass"),
                "PLANE_GPG_KEY": "release@example.org"},
        "ca": os.path.join(folder, "ca.crt"),
        "armored": os.path.join(folder, "release.asc"),
        "binary": os.path.join(folder, "release.gpg"),
        "another": os.path.join(folder, "another.gpg"),
    }


def without_keys():
    return {k: v for k, v in os.environ.items() if not k.startswith(("PLANE_SIGN", "PLANE_GPG"))}


def zip_member(path, suffix):
    with zipfile.ZipFile(path) as z:
        (name,) = [n for n in z.namelist() if n.endswith(suffix)]
        return z.read(name)


class Signing(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(WORK_DIR, ignore_errors=True)
        os.makedirs(WORK_DIR)
        # The keys live outside the tree and its build, for the test alone.
        cls.keys = tempfile.mkdtemp(prefix="plane-signing-keys.")
        KEYS.update(make_keys(cls.keys))
        # A checkout of its own, committed at the time the build here took
        # from the tree, holding the tree as it is.
        cls.tree = os.path.join(WORK_DIR, "tree")
        export(SOURCE_DIR, cls.tree)
        date = f"@{EPOCH} +0000"
        git_env = dict(os.environ, GIT_AUTHOR_DATE=date, GIT_COMMITTER_DATE=date)
        identity = ["-c", "user.name=plane test", "-c", "user.email=test@example.org"]
        run(["git", "init", "-q", cls.tree])
        run(["git", "-C", cls.tree, "add", "-A"])
        run(["git", "-C", cls.tree, *identity, "commit", "-q", "-m", "release"], env=git_env)
        cls.env = dict(without_keys(), **KEYS["env"],
                       PLANE_RELEASE_WORK=os.path.join(WORK_DIR, "build"))
        cls.releases = [os.path.join(WORK_DIR, f"release{n}") for n in (1, 2)]
        for folder in cls.releases:
            run([os.path.join(cls.tree, "tools", "sign-release.sh"), folder], env=cls.env)
        cls.release = cls.releases[0]
        cls.zip = os.path.join(cls.release, f"plane-{VERSION}-win32.zip")
        cls.signed = os.path.join(WORK_DIR, "point.exe")
        with open(cls.signed, "wb") as f:
            f.write(zip_member(cls.zip, "/bin/point.exe"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.keys, ignore_errors=True)

    def copy_release(self, folder):
        for file in os.listdir(self.release):
            shutil.copy(os.path.join(self.release, file), folder)

    def verify(self, release, keyring=None):
        return subprocess.run(
            [os.path.join(self.tree, "tools", "verify-release.sh"), release,
             keyring or KEYS["armored"], KEYS["ca"]],
            capture_output=True, text=True, check=False, env=self.env)

    def test_the_release_holds_its_five_files(self):
        self.assertEqual(sorted(os.listdir(self.release)),
                         sorted(["SHA256SUMS", "SHA256SUMS.asc", "point.exe.sig",
                                 f"plane-{VERSION}-win32.zip",
                                 next(n for n in os.listdir(self.release) if n.endswith(".tar.gz"))]))

    def test_the_signed_program_verifies_against_the_ca(self):
        run(["osslsigncode", "verify", "-CAfile", KEYS["ca"], "-in", self.signed])

    def test_without_its_signature_it_is_the_unsigned_build(self):
        bare = os.path.join(WORK_DIR, "bare.exe")
        run(["osslsigncode", "remove-signature", "-in", self.signed, "-out", bare])
        self.assertTrue(read(bare) == read(UNSIGNED), "differs from the build's point.exe")
        self.assertNotEqual(read(self.signed), read(UNSIGNED))

    def test_signing_twice_gives_the_same_bytes(self):
        for name in sorted(os.listdir(self.release)):
            if name != "SHA256SUMS.asc":
                with self.subTest(name):
                    self.assertTrue(read(os.path.join(self.releases[0], name))
                                    == read(os.path.join(self.releases[1], name)))

    def test_the_signature_attaches_to_another_build(self):
        # The reproducibility test's second build, made elsewhere by another
        # user.
        attached = os.path.join(WORK_DIR, "attached.exe")
        run(["osslsigncode", "attach-signature", "-sigin",
             os.path.join(self.release, "point.exe.sig"), "-CAfile", KEYS["ca"],
             "-in", SECOND, "-out", attached])
        self.assertTrue(read(attached) == read(self.signed))

    def test_the_signed_program_is_still_the_windows_program(self):
        result = subprocess.run(
            [sys.executable, os.path.join(SOURCE_DIR, "app", "windows_program_test.py"),
             self.signed, VERSION], capture_output=True, text=True, check=False)
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_the_signed_program_prints_its_prompts_under_wine(self):
        result = subprocess.run(["wine", self.signed], input=b"3 4\n", capture_output=True,
                                check=False, timeout=60)
        self.assertEqual((result.returncode, result.stdout), (0, b"X: Y: "))

    def test_verify_release_passes_on_the_honest_release(self):
        for keyring in ("armored", "binary"):
            with self.subTest(keyring):
                result = self.verify(self.release, KEYS[keyring])
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertEqual(len([l for l in result.stdout.splitlines() if l.startswith("ok ")]), 5,
                                 result.stdout)

    def test_verify_release_names_what_was_tampered_with(self):
        archive = next(n for n in os.listdir(self.release) if n.endswith(".tar.gz"))
        cases = [
            ("a byte of the signature", "point.exe.sig", None, "point.exe.sig"),
            ("a byte of the ZIP", f"plane-{VERSION}-win32.zip", None, f"plane-{VERSION}-win32.zip"),
            ("a byte of the archive", archive, None, archive),
            ("a byte of SHA256SUMS", "SHA256SUMS", None, "SHA256SUMS"),
            ("another public key", None, KEYS["another"], "SHA256SUMS"),
        ]
        for name, flipped, keyring, named in cases:
            with self.subTest(name), tempfile.TemporaryDirectory(dir=WORK_DIR) as copy:
                self.copy_release(copy)
                if flipped:
                    path = os.path.join(copy, flipped)
                    data = bytearray(read(path))
                    data[len(data) // 2] ^= 0x01
                    with open(path, "wb") as f:
                        f.write(data)
                before = {f: read(os.path.join(copy, f)) for f in os.listdir(copy)}
                result = self.verify(copy, keyring)
                self.assertNotEqual(result.returncode, 0, result.stdout)
                self.assertIn(f"FAIL {named}:", result.stderr)
                after = {f: read(os.path.join(copy, f)) for f in os.listdir(copy)}
                self.assertEqual(before, after, "verify-release.sh wrote into the release folder")

    def test_verify_release_says_when_another_compiler_built_it(self):
        # A release whose Linux program names another compiler than this
        # machine's, signed as the maintainers sign: only the bytes of that
        # name differ.
        archive = next(n for n in os.listdir(self.release) if n.endswith(".tar.gz"))
        with tempfile.TemporaryDirectory(dir=WORK_DIR) as copy:
            self.copy_release(copy)
            path = os.path.join(copy, archive)
            with tarfile.open(os.path.join(self.release, archive)) as original, \
                    tarfile.open(path, "w:gz", format=original.format) as changed:
                for member in original.getmembers():
                    data = original.extractfile(member).read() if member.isfile() else None
                    if member.name.endswith("/bin/point"):
                        data = re.sub(rb"(GCC: \()(.)", lambda m: m.group(1) + (b"X" if m.group(2) != b"X" else b"Y"),
                                      data)
                    changed.addfile(member, io.BytesIO(data) if data is not None else None)
            sums = os.path.join(copy, "SHA256SUMS")
            with open(sums, encoding="utf-8") as f:
                lines = [f"{hashlib.sha256(read(path)).hexdigest()}  {archive}\n" if line.endswith(f" {archive}\n")
                         else line for line in f]
            with open(sums, "w", encoding="utf-8") as f:
                f.writelines(lines)
            run(["gpg", "--batch", "--yes", "--armor", "--local-user", "release@example.org",
                 "--detach-sign", "--output", sums + ".asc", sums], env=self.env)
            result = self.verify(copy)
        self.assertNotEqual(result.returncode, 0, result.stdout)
        self.assertIn(f"FAIL {archive}: made by another compiler than this machine's", result.stderr)

    def test_sign_release_refuses_and_writes_nothing(self):
        readme = os.path.join(self.tree, "README.md")
        # A build folder that cannot be made, as a file stands in its way.
        blocked = os.path.join(WORK_DIR, "a file, not a folder")
        with open(blocked, "w", encoding="utf-8") as f:
            f.write("in the way\n")
        cases = [
            ("without keys", without_keys(), None, "PLANE_SIGN_CERT"),
            ("with a change not committed", self.env, readme, "not committed"),
            ("when the release build fails", dict(self.env, PLANE_RELEASE_WORK=os.path.join(blocked, "build")),
             None, "the release build failed"),
        ]
        for name, env, changed, said in cases:
            with self.subTest(name):
                folder = os.path.join(WORK_DIR, "refused")
                original = read(readme)
                if changed:
                    with open(changed, "ab") as f:
                        f.write(b"\n")
                try:
                    result = subprocess.run(
                        [os.path.join(self.tree, "tools", "sign-release.sh"), folder],
                        capture_output=True, text=True, check=False, env=env)
                finally:
                    with open(readme, "wb") as f:
                        f.write(original)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(said, result.stderr)
                self.assertFalse(os.path.exists(folder))

if __name__ == "__main__":
    SOURCE_DIR, WORK_DIR, EPOCH, VERSION, UNSIGNED, SECOND = sys.argv[1:7]
    unittest.main(argv=[sys.argv[0], "-v"])
