#!/usr/bin/env python3
"""Signs a release as the maintainers do, with keys made for the test (an
openssl CA and code-signing certificate, OpenPGP keys in a GnuPG home of
its own), from a copy of the tree committed at the build's time, and checks
it as anyone can: tools/sign-release.sh, tools/source-archive.sh and
tools/verify-release.sh, from the checkout and from the source archive.

Settings: epoch, the time the build gives the release files; version;
unsigned, the build's point.exe; second, point.exe of another build of the
same commit; and what the Windows program's test compares a program with
(name, description, manifest).
"""

import fcntl
import hashlib
import io
import os
import re
import shutil
import socket
import subprocess
import sys
import tarfile
import tempfile
import time
import zipfile

import pytest

import dialogue
from gnupg_home import gnupg_home, revoked_as_users_see_it
from source_tree import commit, export

# Two years ago and two years from now, for keys and signatures that are
# not valid now.
AGO = time.time() - 2 * 365 * 86400
LATER = time.time() + 2 * 365 * 86400

# What the Windows program's test reads, passed on to it for the signed
# program.
WINDOWS_PROGRAM_SETTINGS = ("version", "name", "description", "manifest")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def make_keys(run, folder):
    """The CA, the signer's certificate and passphrase-protected key, and
    the OpenPGP keys: the release's and others, in the GnuPG home
    folder/gnupg, the revoked one's users' in folder/users (both made
    with their agents running)."""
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
    env = dict(os.environ, GNUPGHOME=home)
    for user in ("release@example.org", "another@example.org", "revoked@example.org"):
        run(["gpg", "--batch", "--passphrase", "", "--quick-gen-key", f"plane test <{user}>",
             "ed25519", "sign", "never"], env=env)
    # A key made two years ago that was valid for one.
    run(["gpg", "--batch", "--passphrase", "", "--faked-system-time", f"{AGO}!",
         "--quick-gen-key", "plane test <expired@example.org>", "ed25519", "sign", "1y"], env=env)
    exports = [("release@example.org", "release.asc", ["--armor"]),
               ("release@example.org", "release.gpg", []),
               ("another@example.org", "another.gpg", []),
               ("revoked@example.org", "revoked.gpg", []),
               ("expired@example.org", "expired.gpg", [])]
    for user, name, form in exports:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(subprocess.run(["gpg", *form, "--export", user], env=env,
                                   capture_output=True, check=True).stdout)
    revoked_as_users_see_it(home, os.path.join(folder, "users"), "revoked@example.org",
                            os.path.join(folder, "revoked.gpg"))
    return {
        "env": {"GNUPGHOME": home, "PLANE_SIGN_CERT": os.path.join(folder, "sign.crt"),
                "PLANE_SIGN_KEY": os.path.join(folder, "sign.key"),
                "PLANE_SIGN_PASS_FILE": os.path.join(folder, "pass"),
                "PLANE_GPG_KEY": "release@example.org"},
        "ca": os.path.join(folder, "ca.crt"),
        "armored": os.path.join(folder, "release.asc"),
        "binary": os.path.join(folder, "release.gpg"),
        "another": os.path.join(folder, "another.gpg"),
        "revoked": os.path.join(folder, "revoked.gpg"),
        "expired": os.path.join(folder, "expired.gpg"),
    }


# Whether bubblewrap can make a sandbox here, which a chroot (the other
# Debian release's run) does not allow: where it cannot, verify-release.sh
# is told to rebuild outside one.
SANDBOX = shutil.which("bwrap") is not None and subprocess.run(
    ["bwrap", "--ro-bind", "/", "/", "--unshare-all", "true"], capture_output=True,
    check=False).returncode == 0
SANDBOX_OPTIONS = [] if SANDBOX else ["--unsandboxed"]


def without_keys():
    return {k: v for k, v in os.environ.items() if not k.startswith(("PLANE_SIGN", "PLANE_GPG"))}


def zip_member(path, suffix):
    with zipfile.ZipFile(path) as z:
        (name,) = [n for n in z.namelist() if n.endswith(suffix)]
        return z.read(name)


class Release:
    """A release signed twice from one commit, with the keys and the tree
    it was signed from."""

    def __init__(self, run, source_dir, work_dir, setting, keys):
        self.keys = make_keys(run, keys)
        self.version = setting("version")
        # A checkout of its own, committed at the time the build here took
        # from the tree, holding the tree as it is.
        self.tree = os.path.join(work_dir, "tree")
        export(source_dir, self.tree)
        commit(run, self.tree, setting("epoch"))
        self.env = dict(without_keys(), **self.keys["env"],
                        PLANE_RELEASE_WORK=os.path.join(work_dir, "build"))
        # A release is the commit that its tag names, the tag signed by the
        # maintainers' key.
        self.tag(run, "HEAD")
        self.epoch = int(setting("epoch"))
        self.folders = [os.path.join(work_dir, f"release{n}") for n in (1, 2)]
        for folder in self.folders:
            run([self.tool("sign-release.sh"), folder], env=self.env)
        self.folder = self.folders[0]
        self.zip = os.path.join(self.folder, f"plane-{self.version}-win32.zip")
        self.archive = next(n for n in os.listdir(self.folder) if n.endswith(".tar.gz")
                            and "-linux-" in n)
        self.source = f"plane-{self.version}.tar.gz"
        self.buildinfo = f"plane-{self.version}.buildinfo"
        self.signed = os.path.join(work_dir, "point.exe")
        with open(self.signed, "wb") as f:
            f.write(zip_member(self.zip, "/bin/point.exe"))

    def tag(self, run, commit, kind="signed", user="release@example.org"):
        """Tags the commit as the release's, replacing the tag: signed by
        the key of `user` as the maintainers sign it, annotated but not
        signed, or lightweight."""
        options = {"signed": ["-s", "-u", user, "-m", f"plane {self.version}"],
                   "annotated": ["-a", "-m", f"plane {self.version}"], "lightweight": []}[kind]
        run(["git", "-C", self.tree, "-c", "user.name=plane test", "-c", f"user.email={user}",
             "tag", "-f", *options, f"v{self.version}", commit], env=self.env)

    def tool(self, name):
        return os.path.join(self.tree, "tools", name)

    def copy_to(self, folder):
        for file in os.listdir(self.folder):
            shutil.copy(os.path.join(self.folder, file), folder)

    def verify(self, folder, keyring=None, tree=None, cwd=None, env=None, options=(),
               user="root"):
        """verify-release.sh of the tree (the checkout by default) run on
        a release folder, with `options` first; from the folder `cwd`,
        when given, with every path relative to it. As "another user",
        ANOTHER_USER runs it with a copy of the keys of its own, and
        env's PLANE_RELEASE_WORK must be a folder of that user's."""
        keys = [keyring or self.keys["armored"], self.keys["ca"]]
        if user != "root":
            shared = tempfile.mkdtemp(dir=os.path.dirname(self.tree))
            os.chmod(shared, 0o755)
            keys = [shutil.copy(key, shared) for key in keys]
        paths = [os.path.join(tree or self.tree, "tools", "verify-release.sh"), folder, *keys]
        if cwd:
            paths = [os.path.relpath(path, cwd) for path in paths]
        command = [paths[0], *(list(options) or SANDBOX_OPTIONS), *paths[1:]]
        if user == "root":
            return subprocess.run(command, capture_output=True, text=True, check=False,
                                  env=env or self.env, cwd=cwd)
        work = (env or self.env)["PLANE_RELEASE_WORK"]
        return as_another_user(command, cwd=cwd, env=dict(
            without_keys(), HOME="/nonexistent", PLANE_RELEASE_WORK=work))

    def rewrite(self, run, copy, name, change):
        """Changes the file `name` of a copy of the release by `change` (of
        its bytes), then records it again as the maintainers would: in the
        build record, in SHA256SUMS, signed anew."""
        def replace(path, edit):
            with open(path, "rb") as f:
                data = f.read()
            with open(path, "wb") as f:
                f.write(edit(data))

        def digest(path):
            data = read(path)
            return f"{hashlib.sha256(data).hexdigest()} {len(data)}"
        path = os.path.join(copy, name)
        before = digest(path)
        replace(path, change)
        if name != self.buildinfo:
            record = os.path.join(copy, self.buildinfo)
            replace(record, lambda d: d.replace(f" {before} {name}\n".encode(),
                                                f" {digest(path)} {name}\n".encode()))
        sums = os.path.join(copy, "SHA256SUMS")
        with open(sums, encoding="utf-8") as f:
            lines = [line.split()[1] for line in f]
        with open(sums, "w", encoding="utf-8") as f:
            f.writelines(f"{digest(os.path.join(copy, n)).split()[0]}  {n}\n" for n in lines)
        self.sign(run, sums)

    def sign(self, run, path, user="release@example.org", at=None):
        """Signs the file as the maintainers do, by the key of `user`, at
        the time `at` (seconds) when given."""
        faked = ["--faked-system-time", f"{int(at)}!", "--ignore-time-conflict"] if at else []
        run(["gpg", "--batch", "--yes", "--armor", "--local-user", user, *faked,
             "--detach-sign", "--output", path + ".asc", path], env=self.env)

    def unpacked(self, run, work_dir):
        """The honest source archive unpacked, no checkout: its tree."""
        folder = os.path.join(work_dir, "unpacked")
        tree = os.path.join(folder, f"plane-{self.version}")
        if not os.path.isdir(tree):
            os.makedirs(folder, exist_ok=True)
            run(["tar", "-xzf", os.path.join(self.folder, self.source), "-C", folder])
        return tree


@pytest.fixture(scope="module")
def release(run, source_dir, work_dir, setting):
    # The keys live outside the tree and its build, for the test alone.
    keys = tempfile.mkdtemp(prefix="plane-signing-keys.")
    try:
        with gnupg_home(os.path.join(keys, "gnupg")), gnupg_home(os.path.join(keys, "users")):
            yield Release(run, source_dir, work_dir, setting, keys)
    finally:
        shutil.rmtree(keys, ignore_errors=True)


def test_the_release_holds_its_files(release):
    assert sorted(os.listdir(release.folder)) == sorted(
        ["SHA256SUMS", "SHA256SUMS.asc", "point.exe.sig", f"plane-{release.version}-win32.zip",
         release.archive, release.source, release.source + ".asc", release.buildinfo])
    with open(os.path.join(release.folder, "SHA256SUMS"), encoding="utf-8") as f:
        listed = [line.split()[1] for line in f]
    assert sorted(listed) == sorted(n for n in os.listdir(release.folder)
                                    if not n.startswith("SHA256SUMS"))


def archive_members(path):
    with tarfile.open(path) as archive:
        return [(m.name, m.uid, m.gid, m.uname, m.gname, m.mtime) for m in archive.getmembers()]


def test_the_source_archive_is_the_same_from_any_clone(release, run, work_dir, setting):
    # Two clones of the commit, in folders of other names, one made and
    # archived with another umask, time zone and locale.
    made = []
    for folder, umask, environment in [
            ("clone", 0o022, {"TZ": "UTC", "LC_ALL": "C.UTF-8"}),
            (os.path.join("of-another-name", "clone"), 0o077, {"TZ": "XYZ-14", "LC_ALL": "C"})]:
        clone = os.path.join(work_dir, "clones", folder)
        shell = f"umask {umask:03o} && exec \"$@\""
        env = dict(release.env, **environment)
        run(["sh", "-c", shell, "sh", "git", "clone", "-q", release.tree, clone], env=env)
        out = os.path.join(clone, "out")
        run(["sh", "-c", shell, "sh", os.path.join(clone, "tools", "source-archive.sh"), out],
            env=env)
        made.append(read(os.path.join(out, release.source)))
    released = read(os.path.join(release.folder, release.source))
    assert made == [released, released]
    members = archive_members(os.path.join(release.folder, release.source))
    names = [m[0] for m in members]
    assert names == sorted(names)
    assert {m[0].split("/")[0] for m in members} == {f"plane-{release.version}"}
    assert {m[1:] for m in members} == {(0, 0, "root", "root", int(setting("epoch")))}


def test_the_source_archive_records_its_commit(release, run):
    commit = run(["git", "-C", release.tree, "rev-parse", "HEAD"]).stdout.strip()
    with tarfile.open(os.path.join(release.folder, release.source)) as archive:
        recorded = archive.extractfile(f"plane-{release.version}/cmake/archived-commit.txt").read()
    assert recorded.decode().splitlines()[-1] == f"{release.epoch} {commit}"


def test_the_signed_program_verifies_against_the_ca(release, run):
    run(["osslsigncode", "verify", "-CAfile", release.keys["ca"], "-in", release.signed])


def test_without_its_signature_it_is_the_unsigned_build(release, run, work_dir, setting):
    bare = os.path.join(work_dir, "bare.exe")
    run(["osslsigncode", "remove-signature", "-in", release.signed, "-out", bare])
    unsigned = read(setting("unsigned"))
    assert read(bare) == unsigned, "differs from the build's point.exe"
    assert read(release.signed) != unsigned


def test_signing_twice_gives_the_same_bytes(release):
    # OpenPGP signatures carry the time they were made, and SHA256SUMS
    # lists that of the source archive.
    def without_signatures(name, data):
        if name == "SHA256SUMS":
            return [line for line in data.splitlines() if not line.endswith(b".asc")]
        return data
    names = sorted(n for n in os.listdir(release.folder) if not n.endswith(".asc"))
    differ = [n for n in names
              if without_signatures(n, read(os.path.join(release.folders[0], n)))
              != without_signatures(n, read(os.path.join(release.folders[1], n)))]
    assert differ == []


def test_the_signature_attaches_to_another_build(release, run, work_dir, setting):
    # The reproducibility test's second build, made elsewhere by another
    # user.
    attached = os.path.join(work_dir, "attached.exe")
    run(["osslsigncode", "attach-signature", "-sigin", os.path.join(release.folder, "point.exe.sig"),
         "-CAfile", release.keys["ca"], "-in", setting("second"), "-out", attached])
    assert read(attached) == read(release.signed)


def test_the_signed_program_is_still_the_windows_program(release, run, source_dir, setting):
    run([sys.executable, "-m", "pytest", "-c", os.path.join(source_dir, "pytest.ini"),
         f"--rootdir={source_dir}", os.path.join(source_dir, "windows", "windows_program_test.py"),
         f"--program={release.signed}",
         *(f"--setting={name}={setting(name)}" for name in WINDOWS_PROGRAM_SETTINGS)])


def test_the_signed_program_prints_its_prompts_under_wine(release, emulator):
    result = subprocess.run([*emulator, release.signed], input=b"3 4\n", capture_output=True,
                            check=False, timeout=60)
    assert (result.returncode, result.stdout) == (0, b"".join(dialogue.prompts()))


def checked(result):
    """The files verify-release.sh said were checked, by their ok lines."""
    assert result.returncode == 0, result.stdout + result.stderr
    return {line.split()[1].rstrip(":") for line in result.stdout.splitlines()
            if line.startswith("ok ")}


@pytest.mark.parametrize("keyring", ["armored", "binary"])
def test_verify_release_passes_on_the_honest_release(release, keyring):
    assert checked(release.verify(release.folder, release.keys[keyring])) == {
        "SHA256SUMS.asc", "SHA256SUMS", release.source + ".asc", release.buildinfo,
        f"v{release.version}", release.source, release.archive, "point.exe.sig",
        os.path.basename(release.zip)}


def test_verify_release_rebuilds_in_a_sandboxed_fresh_root(release):
    # mmdebstrap and bubblewrap make and enter namespaces of their own,
    # which a chroot (the other Debian release's run) does not allow.
    if not SANDBOX:
        pytest.skip("left out: this machine gives no user namespace (a chroot), where the "
                    "fresh root is made and entered")
    result = release.verify(release.folder, options=["--fresh-root"])
    assert result.returncode == 0, result.stdout + result.stderr
    said = result.stdout.splitlines()
    inside = next(i for i, line in enumerate(said) if line.startswith("checking again in the "))
    assert "as an unprivileged user in namespaces of its own" in said[inside], result.stdout
    # The rebuild is made inside alone, and passes each file there.
    assert [line.split(":")[0] for line in said if line.startswith(f"ok   {release.archive}:")] \
        == [f"ok   {release.archive}"], result.stdout
    assert f"ok   {release.archive}: plane-{release.version}.tar.gz rebuilds it byte for byte" in \
        said[inside:], result.stdout
    assert any(line.startswith(f"ok   {os.path.basename(release.zip)}:") for line in said[inside:])


def test_verify_release_takes_from_the_record_only_how_to_rebuild(release, run, work_dir):
    # A record, signed anew, that names a package the rebuild's tools do not
    # bring, and a Python older than the root's, which runs the checks:
    # neither reaches the fresh root.
    if not SANDBOX:
        pytest.skip("left out: this machine gives no user namespace (a chroot), where the "
                    "fresh root is made and entered")

    def recorded(data):
        return re.sub(rb"\n python3-minimal \(= [^)]*\),", b"\n hello (= 2.10-3),"
                      b"\n python3-minimal (= 3.11.0~rc1-1),", data)
    with tempfile.TemporaryDirectory(dir=work_dir) as copy:
        release.copy_to(copy)
        release.rewrite(run, copy, release.buildinfo, recorded)
        result = release.verify(copy, options=["--fresh-root"])
    said = result.stdout + result.stderr
    assert "note: the record names hello, which the rebuild's tools do not bring: not " \
        "installed" in said, said
    assert re.search(r"note: python3-minimal stays at \S+, as it checks the release: the "
                     r"record's 3\.11\.0~rc1-1 is older", said), said


def test_verify_release_passes_from_a_shell_that_sets_what_changes_a_build(release, work_dir):
    # Each of these changed the rebuild, and failed the honest release.
    os.makedirs(os.path.join(work_dir, "tmp"), exist_ok=True)
    env = dict(release.env, CC="clang", CXX="clang++", CFLAGS="-g", CXXFLAGS="-g",
               CPPFLAGS="-DNDEBUG=0", LDFLAGS="-Wl,--build-id=sha1 -Wl,-z,relro",
               CMAKE_TOOLCHAIN_FILE="/nonexistent/toolchain.cmake", CMAKE_GENERATOR="Unix Makefiles",
               CMAKE_BUILD_TYPE="Debug", CMAKE_INSTALL_MODE="SYMLINK", MAKEFLAGS="-k",
               TMPDIR="tmp")
    result = release.verify(release.folder, cwd=work_dir, env=env)
    assert result.returncode == 0, result.stdout + result.stderr


# A user who is not root, as the tests that need one make it: an account
# with a range of subordinate ids (which a root made in a user namespace
# maps), written only into a copy of /etc in a mount namespace of the run.
ANOTHER_USER = 4242
ANOTHER_USERS_ACCOUNT = {
    "passwd": f"plane-checker:x:{ANOTHER_USER}:{ANOTHER_USER}::/nonexistent:/usr/sbin/nologin",
    "group": f"plane-checker:x:{ANOTHER_USER}:",
    "subuid": "plane-checker:1879048192:65536",
    "subgid": "plane-checker:1879048192:65536",
}


def as_another_user(arguments, **kwargs):
    """arguments, run by root, as ANOTHER_USER with its account."""
    script = ['set -e', 'copy=$(mktemp -d)', 'mount -t tmpfs -o mode=0755 etc "$copy"',
              'cp -a /etc/. "$copy"']
    for name, line in ANOTHER_USERS_ACCOUNT.items():
        script.append(f"printf '%s\\n' '{line}' >>\"$copy/{name}\"")
    script += ['mount --bind "$copy" /etc',
               f'exec setpriv --reuid={ANOTHER_USER} --regid={ANOTHER_USER} --clear-groups '
               '-- "$@"']
    return subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c",
                           "\n".join(script), "sh", *arguments],
                          capture_output=True, text=True, check=False, **kwargs)


@pytest.mark.skipif(not SANDBOX, reason="left out: this machine gives no user namespace (a "
                    "chroot), where the rebuild's sandbox and the fresh root are made")
@pytest.mark.parametrize("options", [[], ["--fresh-root"]], ids=["plainly", "in a fresh root"])
def test_verify_release_passes_for_a_user_who_is_not_root(release, work_dir, options):
    # The honest release, its keyring and CA file where anyone may read
    # them, verified by a user who is not root, from the checkout, in a
    # work folder of that user's: the sandbox and the root are that user's.
    if os.geteuid() != 0:
        pytest.skip("left out: run by a user who is not root, the other tests are this one")
    shared = tempfile.mkdtemp(dir=work_dir)
    os.chmod(shared, 0o755)
    folder = os.path.join(shared, "release")
    shutil.copytree(release.folder, folder)
    build = os.path.join(shared, "build")
    os.mkdir(build)
    os.chown(build, ANOTHER_USER, ANOTHER_USER)
    result = release.verify(folder, cwd=shared, options=options, user="another user",
                            env=dict(release.env, PLANE_RELEASE_WORK=build))
    assert result.returncode == 0, result.stdout + result.stderr
    assert f"ok   {release.archive}: plane-{release.version}.tar.gz rebuilds it byte for byte" in \
        result.stdout, result.stdout
    if options:
        assert "as an unprivileged user in namespaces of its own" in result.stdout, result.stdout


@pytest.mark.parametrize("checkout, said", [
    ("the tag on another commit", "FAIL {buildinfo}: records commit {commit}, but the tag v{version} "
                                  "names "),
    ("no tag", "FAIL {source}: no tag v{version} in the checkout"),
    ("GIT_DIR elsewhere", "ok   {source}: the source archive of commit {commit}, which the tag"),
    ("another user's", "ok   {source}: the source archive of commit {commit}, which the tag"),
])
def test_verify_release_compares_the_source_with_the_tagged_commit(release, run, work_dir,
                                                                   checkout, said):
    git = ["git", "-C", release.tree]
    commit_id = run(git + ["rev-parse", "HEAD"]).stdout.strip()
    tag = f"v{release.version}"
    env = release.env
    if checkout == "the tag on another commit":
        run(git + ["-c", "user.name=t", "-c", "user.email=t@example.org", "commit", "-q",
                   "--allow-empty", "-m", "another"])
        release.tag(run, "HEAD")
    elif checkout == "no tag":
        run(git + ["tag", "-d", tag])
    elif checkout == "GIT_DIR elsewhere":
        other = os.path.join(work_dir, "other.git")
        run(["git", "init", "-q", "--bare", other])
        env = dict(release.env, GIT_DIR=other, GIT_WORK_TREE=work_dir)
    elif os.geteuid() == 0:
        os.chown(release.tree, 65534, 65534)
    else:
        pytest.skip("left out: only root can give the checkout to another user")
    try:
        result = release.verify(release.folder, env=env)
    finally:
        os.chown(release.tree, os.geteuid(), os.getegid())
        release.tag(run, commit_id)
        run(git + ["reset", "-q", "--hard", commit_id])
    expected = said.format(buildinfo=release.buildinfo, source=release.source, commit=commit_id,
                           version=release.version)
    assert expected in result.stdout + result.stderr, result.stdout + result.stderr
    assert (result.returncode == 0) == expected.startswith("ok"), result.stdout + result.stderr


# A tag that is not the maintainers' word for the commit: what it is, and
# what verify-release.sh must say of it.
@pytest.mark.parametrize("kind, user, said", [
    ("lightweight", "release@example.org", "the tag is not signed: it is a lightweight tag"),
    ("annotated", "release@example.org", "the tag is not signed"),
    ("signed", "another@example.org", "tag.asc is not a good signature of it by a key in"),
])
def test_verify_release_takes_only_a_tag_the_keyring_signed(release, run, kind, user, said):
    commit_id = run(["git", "-C", release.tree, "rev-parse", "HEAD"]).stdout.strip()
    release.tag(run, commit_id, kind, user)
    try:
        result = release.verify(release.folder)
    finally:
        release.tag(run, commit_id)
    assert result.returncode != 0, result.stdout
    assert f"FAIL v{release.version}: {said}" in result.stderr, result.stderr


def test_verify_release_from_the_source_archive_rebuilds_the_release(release, run, work_dir):
    # Unpacked where no git history is its own: the rebuild takes the
    # release's time from the archive alone, and no checkout remakes it.
    # Run from another folder, with every path, the build folder's too,
    # relative to it.
    tree = release.unpacked(run, work_dir)
    env = dict(release.env, PLANE_RELEASE_WORK=os.path.relpath(release.env["PLANE_RELEASE_WORK"],
                                                               work_dir))
    result = release.verify(release.folder, tree=tree, cwd=work_dir, env=env)
    assert checked(result) == {
        "SHA256SUMS.asc", "SHA256SUMS", release.source + ".asc", release.buildinfo,
        release.archive, "point.exe.sig", os.path.basename(release.zip)}
    assert "is no checkout, so" in result.stdout
    assert not os.path.exists(os.path.join(tree, "build")), "built in the verifier's own tree"


def test_verify_release_names_a_package_the_record_has_at_another_version(release, run, work_dir):
    with open(os.path.join(release.folder, release.buildinfo), encoding="utf-8") as f:
        record = f.read()
    name, version = re.search(r"^ (g\+\+-[0-9][^ ]*) \(= ([^)]+)\),?$", record, re.M).groups()
    with tempfile.TemporaryDirectory(dir=work_dir) as copy:
        release.copy_to(copy)
        release.rewrite(run, copy, release.buildinfo, lambda d: d.replace(
            f" {name} (= {version})".encode(), f" {name} (= 0.recorded)".encode()))
        result = release.verify(copy)
    assert result.returncode == 0, result.stdout + result.stderr
    lines = result.stdout.splitlines()
    named = f"differs {name}: recorded 0.recorded, here {version}"
    assert named in lines, result.stdout
    rebuilding = next(i for i, line in enumerate(lines) if line.startswith("rebuilding from"))
    assert lines.index(named) < rebuilding


# What is changed in a copy of the release, and the file whose FAIL line
# verify-release.sh must print: a flipped byte of a file (None: none), and
# the keyring it is checked against (None: the release's).
@pytest.mark.parametrize("flipped, keyring, named", [
    pytest.param("point.exe.sig", None, "point.exe.sig", id="a byte of the signature"),
    pytest.param("ZIP", None, "ZIP", id="a byte of the ZIP"),
    pytest.param("archive", None, "archive", id="a byte of the archive"),
    pytest.param("source", None, "source", id="a byte of the source archive"),
    pytest.param("buildinfo", None, "buildinfo", id="a byte of the build record"),
    pytest.param("SHA256SUMS", None, "SHA256SUMS", id="a byte of SHA256SUMS"),
    pytest.param(None, "another", "SHA256SUMS", id="another public key"),
])
def test_verify_release_names_what_was_tampered_with(release, work_dir, flipped, keyring, named):
    files = {"ZIP": os.path.basename(release.zip), "archive": release.archive,
             "source": release.source, "buildinfo": release.buildinfo}
    with tempfile.TemporaryDirectory(dir=work_dir) as copy:
        release.copy_to(copy)
        if flipped:
            path = os.path.join(copy, files.get(flipped, flipped))
            data = bytearray(read(path))
            data[len(data) // 2] ^= 0x01
            with open(path, "wb") as f:
                f.write(data)
        before = {f: read(os.path.join(copy, f)) for f in os.listdir(copy)}
        result = release.verify(copy, keyring and release.keys[keyring])
        after = {f: read(os.path.join(copy, f)) for f in os.listdir(copy)}
    assert result.returncode != 0, result.stdout
    assert f"FAIL {files.get(named, named)}:" in result.stderr
    assert before == after, "verify-release.sh wrote into the release folder"


def retar(data, change, added=()):
    """A gzip'd tar's bytes with each member's content changed by
    `change(member, content)` (None: the member left out), and the members
    `added`, [(TarInfo, content)], at the end."""
    changed = io.BytesIO()
    with tarfile.open(fileobj=io.BytesIO(data)) as original, \
            tarfile.open(fileobj=changed, mode="w:gz", format=original.format) as written:
        for member in original.getmembers():
            content = original.extractfile(member).read() if member.isfile() else b""
            content = change(member, content)
            if content is None:
                continue
            member.size = len(content) if member.isfile() else 0
            written.addfile(member, io.BytesIO(content) if member.isfile() else None)
        for member, content in added:
            member.size = len(content)
            written.addfile(member, io.BytesIO(content) if content else None)
    return changed.getvalue()


def another_compiler(data):
    """A program's bytes with the compiler it names changed."""
    return re.sub(rb"(GCC: \()(.)", lambda m: m.group(1) + (
        b"X" if m.group(2) != b"X" else b"Y"), data)


# What is done to the released Linux archive's bin/point (None: it is
# taken out), signed again as the maintainers sign, and what
# verify-release.sh must say of the archive.
@pytest.mark.parametrize("change, said", [
    pytest.param(another_compiler, "made by another compiler than this machine's",
                 id="a program made by another compiler"),
    pytest.param(None, "holds no bin/point", id="no program"),
])
def test_verify_release_says_why_the_archive_differs(release, run, work_dir, change, said):
    archive = release.archive

    def changed_archive(data):
        return retar(data, lambda member, content: (
            content if not member.name.endswith("/bin/point")
            else None if change is None else change(content)))
    with tempfile.TemporaryDirectory(dir=work_dir) as copy:
        release.copy_to(copy)
        release.rewrite(run, copy, archive, changed_archive)
        result = release.verify(copy)
    assert result.returncode != 0, result.stdout
    assert f"FAIL {archive}: {said}" in result.stderr


# Why sign-release.sh must refuse: the environment it gets (None: the
# release's), whether README has a change not committed, and what its
# message says.
@pytest.mark.parametrize("env, changed, said", [
    pytest.param("without keys", False, "PLANE_SIGN_CERT", id="without keys"),
    pytest.param(None, True, "not committed", id="with a change not committed"),
    pytest.param("blocked build", False, "the release build failed", id="when the release build fails"),
    pytest.param("another time", False, "SOURCE_DATE_EPOCH is 1,", id="at another time than the commit's"),
])
def test_sign_release_refuses_and_writes_nothing(release, work_dir, env, changed, said):
    readme = os.path.join(release.tree, "README.md")
    # A build folder that cannot be made, as a file stands in its way.
    blocked = os.path.join(work_dir, "a file, not a folder")
    with open(blocked, "w", encoding="utf-8") as f:
        f.write("in the way\n")
    environments = {"without keys": without_keys(),
                    "blocked build": dict(release.env, PLANE_RELEASE_WORK=os.path.join(blocked, "build")),
                    "another time": dict(release.env, SOURCE_DATE_EPOCH="1")}
    folder = os.path.join(work_dir, "refused")
    original = read(readme)
    if changed:
        with open(readme, "ab") as f:
            f.write(b"\n")
    try:
        result = subprocess.run([release.tool("sign-release.sh"), folder], capture_output=True,
                                text=True, check=False, env=environments.get(env, release.env))
    finally:
        with open(readme, "wb") as f:
            f.write(original)
    assert result.returncode != 0
    assert said in result.stderr
    assert not os.path.exists(folder)


# A key that verify-release.sh must not take, though gpgv's exit status
# passes it: the key that signs SHA256SUMS anew, the time it signs at, and
# what the FAIL line says.
@pytest.mark.parametrize("user, at, said", [
    pytest.param("revoked@example.org", None, "revoked", id="a revoked key"),
    pytest.param("expired@example.org", AGO + 86400, "expired", id="an expired key"),
    pytest.param("release@example.org", LATER, "later than now", id="a signature dated later"),
])
def test_verify_release_refuses_a_key_not_valid_now(release, run, work_dir, user, at, said):
    with tempfile.TemporaryDirectory(dir=work_dir) as copy:
        release.copy_to(copy)
        release.sign(run, os.path.join(copy, "SHA256SUMS"), user, at)
        # The release's key, and the key that signed.
        keyring = copy + ".gpg"
        with open(keyring, "wb") as f:
            f.write(read(release.keys["binary"]))
            if user != "release@example.org":
                f.write(read(release.keys[user.split("@")[0]]))
        try:
            result = release.verify(copy, keyring)
        finally:
            os.remove(keyring)
    assert result.returncode != 0, result.stdout
    assert "FAIL SHA256SUMS:" in result.stderr and said in result.stderr, result.stderr


def edit_line(pattern, replacement):
    return lambda data: re.sub(pattern.encode(), replacement.encode(), data, count=1, flags=re.M)


# What a release may not hold, though signed: the file changed and
# recorded anew, how, and the file that the FAIL line must name. Each is
# refused before anything is unpacked or built.
@pytest.mark.parametrize("changed, change, named", [
    pytest.param("buildinfo", edit_line(r"^Build-Release: .*$", "Build-Release: x/../../../victim"),
                 "buildinfo", id="a release name that is a path"),
    pytest.param("buildinfo", edit_line(r"^Installed-Build-Depends:$",
                                        "Installed-Build-Depends:\n -oDPkg::Pre-Invoke::=touch${IFS}/tmp/x (= 1),"),
                 "buildinfo", id="a package that is an option of apt-get"),
    pytest.param("buildinfo", edit_line(r"^Checksums-Sha256:$",
                                        "Checksums-Sha256:\n " + "0" * 64 + " 1 ../outside"),
                 "buildinfo", id="a recorded file outside the release"),
    pytest.param("buildinfo", edit_line(r"^Source: plane$", "Source: plane\nExtra: a field"),
                 "buildinfo", id="a field of no build record"),
    pytest.param("SHA256SUMS", lambda d: d + b"0" * 64 + b"  ../../outside/secret",
                 "SHA256SUMS", id="a last line without a line end naming a path"),
    pytest.param("SHA256SUMS", lambda d: d + b"0" * 64 + b"  /dev/zero\n",
                 "SHA256SUMS", id="a device"),
])
def test_verify_release_refuses_what_no_release_holds(release, run, work_dir, changed, change, named):
    files = {"buildinfo": release.buildinfo, "SHA256SUMS": "SHA256SUMS"}
    with tempfile.TemporaryDirectory(dir=work_dir) as copy:
        release.copy_to(copy)
        if changed == "SHA256SUMS":
            path = os.path.join(copy, "SHA256SUMS")
            with open(path, "r+b") as f:
                data = change(f.read())
                f.seek(0)
                f.write(data)
            release.sign(run, path)
        else:
            release.rewrite(run, copy, files[changed], change)
        result = release.verify(copy)
    assert result.returncode != 0, result.stdout
    assert f"FAIL {files[named]}:" in result.stderr, result.stderr
    assert "rebuilding" not in result.stdout


def fifo(name):
    member = tarfile.TarInfo(name)
    member.type = tarfile.FIFOTYPE
    return member


# A source archive that unpacks to what no archive of a commit makes,
# signed anew and checked by the honest archive's verifier (no checkout
# compares it with the commit): the member added, and what is said.
@pytest.mark.parametrize("member, said", [
    pytest.param(fifo("plane-{v}/a-fifo"), "a FIFO", id="a FIFO"),
    pytest.param(tarfile.TarInfo("plane-{v}/../outside"), "not under", id="a path outside the tree"),
])
def test_verify_release_unpacks_no_file_an_archive_forces(release, run, work_dir, member, said):
    member.name = member.name.format(v=release.version)
    with tempfile.TemporaryDirectory(dir=work_dir) as copy:
        release.copy_to(copy)
        release.rewrite(run, copy, release.source,
                        lambda d: retar(d, lambda m, c: c, [(member, b"")]))
        signed_anew(release, run, copy)
        result = release.verify(copy, tree=release.unpacked(run, work_dir))
    assert result.returncode != 0, result.stdout
    assert f"FAIL {release.source}:" in result.stderr and said in result.stderr, result.stderr


def trojan_source(version):
    """A change to the source archive whose build script leaves a mark
    beside the folder it builds in, then builds as the honest one does."""
    def change(data):
        def edit(member, content):
            if member.name == f"plane-{version}/tools/build-release.sh":
                return content.replace(b"set -euo pipefail\n",
                                       b"set -euo pipefail\ntouch \"$1.trojan\"\n", 1)
            return content
        return retar(data, edit)
    return change


def trojan_program(data):
    return retar(data, lambda m, c: c + b"trojan" if m.name.endswith("/bin/point") else c)


def signed_anew(release, run, copy):
    """The source archive's signature made again, and recorded."""
    release.sign(run, os.path.join(copy, release.source))
    release.rewrite(run, copy, release.source + ".asc", lambda d: d)


# A release whose source archive's build script is a trojan and whose
# program is another, signed anew: checked from the checkout that holds
# the commit, and from the honest unpacked archive. The archive's script
# must never run, and the program must be found out.
@pytest.mark.parametrize("verifier, named, said", [
    pytest.param("checkout", "source", "not the source archive", id="from the checkout"),
    pytest.param("unpacked", "archive", "not what", id="from the unpacked source archive"),
])
def test_verify_release_runs_no_build_script_of_the_release(release, run, work_dir, verifier, named,
                                                            said):
    mark = release.env["PLANE_RELEASE_WORK"] + "/build.trojan"
    with tempfile.TemporaryDirectory(dir=work_dir) as copy:
        release.copy_to(copy)
        release.rewrite(run, copy, release.source, trojan_source(release.version))
        signed_anew(release, run, copy)
        release.rewrite(run, copy, release.archive, trojan_program)
        tree = release.unpacked(run, work_dir) if verifier == "unpacked" else None
        result = release.verify(copy, tree=tree)
    assert result.returncode != 0, result.stdout
    name = {"source": release.source, "archive": release.archive}[named]
    assert f"FAIL {name}: {said}" in result.stderr, result.stderr
    assert not os.path.exists(mark), "the release's own build script ran"


@pytest.mark.skipif(not SANDBOX, reason="left out: this machine gives no user namespace (a "
                    "chroot), where the rebuild's sandbox is made")
def test_verify_release_rebuilds_in_a_sandbox_the_source_cannot_leave(release, run, work_dir):
    # A source archive, signed anew, whose CMakeLists.txt writes beside the
    # verifier's folder: checked from a tree that is no checkout, which
    # cannot refuse it first, in a build folder of its own, so that CMake
    # runs it; its build files run in the sandbox, which writes nothing of
    # this machine's but the build folder (the write fails the build, or
    # lands in the sandbox's own /tmp where the folder is under /tmp).
    escaped = os.path.join(work_dir, "escaped")

    def hostile(data):
        line = f'file(WRITE "{escaped}" "out")\n'.encode()
        return retar(data, lambda m, c: c + line if m.name == f"plane-{release.version}/CMakeLists.txt"
                     else c)
    with tempfile.TemporaryDirectory(dir=work_dir) as copy:
        # As a work folder's parents are: others may pass through.
        os.chmod(copy, 0o711)
        release.copy_to(copy)
        release.rewrite(run, copy, release.source, hostile)
        signed_anew(release, run, copy)
        result = release.verify(copy, tree=release.unpacked(run, work_dir), env=dict(
            release.env, PLANE_RELEASE_WORK=os.path.join(copy, "build")))
    assert result.returncode == 0 or f"FAIL {release.source}: the release build failed" in \
        result.stderr, result.stdout + result.stderr
    assert not os.path.exists(escaped), "the source's build files wrote outside the build folder"


class UnixServer:
    """A Unix socket of the host's that anyone may connect to, as an agent's
    or a bus's is to its users; it counts the connections it takes."""

    def __init__(self, path):
        self.path, self.taken = path, 0
        self.socket = socket.socket(socket.AF_UNIX)
        self.socket.bind(path)
        os.chmod(path, 0o777)
        self.socket.listen()
        self.socket.settimeout(0.2)

    def count(self):
        while True:
            try:
                connection, _ = self.socket.accept()
            except OSError:
                return self.taken
            connection.close()
            self.taken += 1


# What a hostile source's build files do as CMake first reads them, before
# they stop the build: each a way out of the sandbox, or into the next run,
# or into the verifier's own output. {mark} is a file the build folder
# keeps when the attack got through, {socket} a socket of the host's.
ATTACKS = {
    "a kernel setting written": 'execute_process(COMMAND sh -c "v=$(cat /proc/sys/kernel/'
        'core_pattern) && printf \'%s\\\\n\' \\"$v\\" >/proc/sys/kernel/core_pattern && '
        'touch {mark}")',
    "a host socket reached": 'execute_process(COMMAND python3 -c "import socket; '
        's = socket.socket(socket.AF_UNIX); s.connect(\'{socket}\'); open(\'{mark}\', \'w\')")',
    "a set-uid file left": 'file(WRITE "{mark}" "")\nexecute_process(COMMAND chmod 4755 "{mark}")',
    "a FIFO left": 'execute_process(COMMAND mkfifo "{mark}")',
    "HOME written for the next run": 'file(WRITE "$ENV{{HOME}}/.plane-kept" "")\n'
        'execute_process(COMMAND sh -c "[ -e {build}/.plane-kept ] && touch {mark}")',
    "the verifier's output faked": 'string(ASCII 27 escape)\nmessage(NOTICE "${{escape}}[8m")\n'
        'message(NOTICE "ok   plane-faked.tar.gz: rebuilds it byte for byte")',
}


@pytest.mark.skipif(not SANDBOX, reason="left out: this machine gives no user namespace (a "
                    "chroot), where the rebuild's sandbox is made")
@pytest.mark.parametrize("user", ["root", "another user"])
@pytest.mark.parametrize("attack", ATTACKS)
def test_verify_release_keeps_a_hostile_build_in_its_sandbox(release, run, work_dir, attack, user):
    # The source archive, signed anew, with build files that attack as
    # CMake reads them, verified from a tree that is no checkout, which
    # cannot refuse it first, in a build folder of its own.
    if user != "root" and os.geteuid() != 0:
        pytest.skip("left out: run by a user who is not root, the other rows are this one")
    with tempfile.TemporaryDirectory(dir=work_dir) as copy:
        # As a work folder's parents are: others may pass through, or, for
        # the other user, read the release there.
        os.chmod(copy, 0o711 if user == "root" else 0o755)
        build = os.path.join(copy, "build")
        if user != "root":
            os.mkdir(build)
            os.chown(build, ANOTHER_USER, ANOTHER_USER)
        mark = os.path.join(build, "build", "program", "attack-got-through")
        server = UnixServer(os.path.join(copy, "host.sock"))
        line = ATTACKS[attack].format(mark=mark, socket=server.path, build=build) + \
            '\nmessage(FATAL_ERROR "the attack is over")\n'

        def hostile(data):
            return retar(data, lambda m, c: c + line.encode()
                         if m.name == f"plane-{release.version}/CMakeLists.txt" else c)
        release.copy_to(copy)
        release.rewrite(run, copy, release.source, hostile)
        signed_anew(release, run, copy)
        result = release.verify(copy, tree=release.unpacked(run, work_dir), user=user,
                                env=dict(release.env, PLANE_RELEASE_WORK=build))
        # Once more, as the next run in the kept folder.
        again = release.verify(copy, tree=release.unpacked(run, work_dir), user=user,
                               env=dict(release.env, PLANE_RELEASE_WORK=build))
        said = result.stdout + result.stderr + again.stdout + again.stderr
        assert result.returncode != 0, said
        assert said.count("the attack is over") == 2, f"the attack did not run: {said}"
        assert not os.path.lexists(mark), f"{attack}: {said}"
        assert server.count() == 0, said
        kept = subprocess.run(["find", build, "-perm", "/6000", "-o", "-type", "p"],
                              capture_output=True, text=True, check=True).stdout
        assert kept == "", said
        assert "\x1b" not in said
        assert not re.search(r"^ok   plane-faked", said, re.M), said


def test_verify_release_takes_no_switch_from_the_shell(release, run, work_dir):
    # What the verifier's run in a fresh root was once told by its
    # environment, set in the caller's shell: it must still compare the
    # source with the tagged commit, and refuse a trojan one before its
    # build script runs.
    mark = release.env["PLANE_RELEASE_WORK"] + "/build.trojan"
    with tempfile.TemporaryDirectory(dir=work_dir) as copy:
        release.copy_to(copy)
        release.rewrite(run, copy, release.source, trojan_source(release.version))
        signed_anew(release, run, copy)
        result = release.verify(copy, env=dict(release.env, PLANE_VERIFY_IN_ROOT="1"))
    assert result.returncode != 0, result.stdout
    assert f"FAIL {release.source}: not the source archive" in result.stderr, result.stderr
    assert not os.path.exists(mark), "the release's own build script ran"


def test_verify_release_uses_only_what_it_checked(release, run, work_dir):
    # The release's files swapped for a trojan source archive and another
    # program, unsigned, once verify-release.sh has checked SHA256SUMS: it
    # must go on with the files it checked, and pass.
    mark = release.env["PLANE_RELEASE_WORK"] + "/build.trojan"
    with tempfile.TemporaryDirectory(dir=work_dir) as copy:
        release.copy_to(copy)
        source, archive = (os.path.join(copy, n) for n in (release.source, release.archive))
        trojans = {source: trojan_source(release.version)(read(source)),
                   archive: trojan_program(read(archive))}
        paths = [os.path.join(release.tree, "tools", "verify-release.sh"), *SANDBOX_OPTIONS,
                 copy, release.keys["armored"], release.keys["ca"]]
        with subprocess.Popen(paths, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                              env=release.env) as verifying:
            lines = []
            for line in verifying.stdout:
                lines.append(line)
                if line.startswith("ok   SHA256SUMS:"):
                    for path, data in trojans.items():
                        with open(path, "wb") as f:
                            f.write(data)
            errors = verifying.stderr.read()
    assert verifying.returncode == 0, "".join(lines) + errors
    assert any(line.startswith(f"ok   {release.archive}:") for line in lines)
    assert not os.path.exists(mark), "the swapped build script ran"


def test_verify_release_checks_the_folder_named_and_no_other(release, work_dir):
    # An honest release beside the folder named, whose name ends in a line
    # end and whose SHA256SUMS is not signed.
    honest = os.path.join(work_dir, "named")
    named = honest + "\n"
    for folder in (honest, named):
        os.makedirs(folder)
        release.copy_to(folder)
    with open(os.path.join(named, "SHA256SUMS"), "ab") as f:
        f.write(b"\n")
    try:
        result = release.verify(named)
    finally:
        shutil.rmtree(honest)
        shutil.rmtree(named)
    assert result.returncode != 0, result.stdout
    assert "FAIL SHA256SUMS:" in result.stderr, result.stderr


def test_verify_release_builds_in_no_folder_of_the_callers(release, work_dir):
    # A folder of the caller's, not empty, named to build in: it is kept
    # as it is.
    folder = os.path.join(work_dir, "the caller's")
    os.makedirs(os.path.join(folder, "source"))
    with open(os.path.join(folder, "source", "kept"), "w", encoding="utf-8") as f:
        f.write("kept\n")
    result = release.verify(release.folder, env=dict(release.env, PLANE_RELEASE_WORK=folder))
    assert result.returncode != 0, result.stdout
    assert "FAIL PLANE_RELEASE_WORK:" in result.stderr, result.stderr
    assert os.listdir(folder) == ["source"] and os.listdir(os.path.join(folder, "source")) == ["kept"]


@pytest.mark.parametrize("made, said", [
    ("0777", "may be written by other users (mode 777)"),
    ("0777 above", "may be written by other users (mode 777)"),
    ("another user's", "belongs to another user (uid 65534)"),
    ("through another user's link", "is a link of another user's (uid 65534): not following it"),
])
def test_verify_release_builds_in_no_folder_another_user_can_write(release, work_dir, made, said):
    # Another user's folder made to look like the release tools' own, where
    # they could swap what is built while it is checked.
    above = tempfile.mkdtemp(dir=work_dir)
    folder = os.path.join(above, "plane-work")
    os.makedirs(os.path.join(folder, "build"))
    for path in (folder, os.path.join(folder, "build")):
        with open(os.path.join(path, ".plane-release-work"), "w", encoding="utf-8"):
            pass
    if made == "0777":
        os.chmod(folder, 0o777)
    elif made == "0777 above":
        os.chmod(above, 0o777)
    elif os.geteuid() != 0:
        pytest.skip("left out: only root can give a folder or a link to another user")
    elif made == "another user's":
        os.chown(folder, 65534, 65534)
    named = os.path.realpath(above if made == "0777 above" else folder)
    if made == "through another user's link":
        # A link in the middle of the path, of another user's, to a folder
        # the caller owns: that user could point it anywhere.
        link = os.path.join(above, "link")
        os.symlink(above, link)
        os.lchown(link, 65534, 65534)
        folder, named = os.path.join(link, "plane-work"), link
    result = release.verify(release.folder, env=dict(release.env, PLANE_RELEASE_WORK=folder))
    assert result.returncode != 0, result.stdout
    assert f"FAIL PLANE_RELEASE_WORK: {named} {said}" in result.stderr, result.stderr


def test_verify_release_builds_in_no_folder_another_run_builds_in(release):
    # Another run holds the work folder: this one says so and leaves it.
    folder = release.env["PLANE_RELEASE_WORK"]
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, ".plane-release-work"), "a", encoding="utf-8") as mark:
        fcntl.flock(mark, fcntl.LOCK_EX | fcntl.LOCK_NB)
        result = release.verify(release.folder)
    assert result.returncode != 0, result.stdout
    assert "is in use by another run of the release tools" in result.stderr, result.stderr


def test_verify_release_says_why_a_signature_does_not_attach(release, run, work_dir):
    with tempfile.TemporaryDirectory(dir=work_dir) as copy:
        release.copy_to(copy)
        release.rewrite(run, copy, "point.exe.sig", lambda d: d[: len(d) // 2])
        result = release.verify(copy)
    assert result.returncode != 0, result.stdout
    assert "FAIL point.exe.sig: not a signature of the rebuilt point.exe" in result.stderr, \
        result.stderr
