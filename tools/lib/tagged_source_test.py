"""Checks tools/lib/tagged-source.sh on a checkout of the tree made for the
test, with keys made for it: the source archive of the commit that a tag
signed by a key of the keyring names passes; a tag that is lightweight,
unsigned or signed by another key, a tag on another commit, no tag, or
another archive fails, naming what does not hold."""

import os
import shutil
import subprocess

import pytest

from gnupg_home import gnupg_home
from source_tree import commit, export

VERSION = "1.0.0"
# Runs compare_with_tag from the checkout $2 on the source archive $3,
# whose record names the commit $4; $5 a folder of the run's own.
SCRIPT = """set -euo pipefail
. "$1/report.sh"
. "$1/signatures.sh"
. "$1/tagged-source.sh"
cd "$2"
openpgp_keyring "$6" "$5/keyring.gpg" "the keyring"
compare_with_tag "$3" the-source "$VERSION" "$4" the-record "$5" "$5/keyring.gpg" "the keyring"
"""


@pytest.fixture(scope="module")
def checkout(run, source_dir, work_dir):
    """made_checkout's, its GnuPG home's agent running while it is used."""
    with gnupg_home(os.path.join(work_dir, "gnupg")):
        yield made_checkout(run, source_dir, work_dir)


def made_checkout(run, source_dir, work_dir):
    """The tree committed twice, the second time with a change, the
    release's key and another in a GnuPG home, the keyring that holds the
    release's, and the source archive of the first commit."""
    tree = os.path.join(work_dir, "tree")
    export(source_dir, tree)
    commit(run, tree)
    first = run(["git", "-C", tree, "rev-parse", "HEAD"]).stdout.strip()
    with open(os.path.join(tree, "README.md"), "a", encoding="utf-8") as f:
        f.write("\nchanged\n")
    run(["git", "-C", tree, "-c", "user.name=plane test", "-c", "user.email=test@example.org",
         "commit", "-q", "-a", "-m", "changed"])
    second = run(["git", "-C", tree, "rev-parse", "HEAD"]).stdout.strip()
    home = os.path.join(work_dir, "gnupg")
    env = dict(os.environ, GNUPGHOME=home)
    for user in ("release", "another"):
        run(["gpg", "--batch", "--passphrase", "", "--quick-gen-key", f"{user}@example.org",
             "ed25519", "sign", "never"], env=env)
    keyring = os.path.join(work_dir, "keyring")
    with open(keyring, "wb") as f:
        f.write(subprocess.run(["gpg", "--export", "release@example.org"], env=env,
                               capture_output=True, check=True).stdout)
    archive = run([os.path.join(tree, "tools", "source-archive.sh"), os.path.join(work_dir, "made"),
                   first], cwd=tree).stdout.strip()
    return {"tree": tree, "first": first, "second": second, "env": env, "keyring": keyring,
            "archive": archive}


def compare(run, source_dir, work_dir, checkout, tag, on="first", archive=None, env=None):
    """compare_with_tag once the tag v1.0.0 is as `tag` says, on the commit
    `on`, with the archive given or the first commit's."""
    options = {"signed": ["-s", "-u", "release@example.org", "-m", "plane"],
               "signed by another key": ["-s", "-u", "another@example.org", "-m", "plane"],
               "annotated": ["-a", "-m", "plane"], "lightweight": []}
    # The tag of the row before, if any, gone.
    subprocess.run(["git", "-C", checkout["tree"], "tag", "-d", f"v{VERSION}"],
                   capture_output=True, check=False)
    if tag != "none":
        run(["git", "-C", checkout["tree"], "-c", "user.name=plane test",
             "-c", "user.email=test@example.org", "tag", *options[tag], f"v{VERSION}",
             checkout[on]], env=checkout["env"])
    folder = os.path.join(work_dir, f"run {len(os.listdir(work_dir))}")
    os.mkdir(folder, 0o700)
    return subprocess.run(
        ["bash", "-c", SCRIPT, "bash", os.path.join(source_dir, "tools", "lib"), checkout["tree"],
         archive or checkout["archive"], checkout["first"], folder, checkout["keyring"]],
        capture_output=True, text=True, check=False,
        env=dict(env or os.environ, VERSION=VERSION))


def test_the_archive_of_the_commit_a_signed_tag_names_passes(run, source_dir, work_dir, checkout):
    result = compare(run, source_dir, work_dir, checkout, "signed")
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == [
        f"ok   v{VERSION}: a tag of commit {checkout['first']}, signed by a key in the keyring",
        f"ok   the-source: the source archive of commit {checkout['first']}, which the tag "
        f"v{VERSION} names, as this checkout makes it"]


def test_the_callers_git_settings_change_nothing(run, source_dir, work_dir, checkout):
    elsewhere = os.path.join(work_dir, "elsewhere")
    if not os.path.isdir(elsewhere):
        run(["git", "init", "-q", elsewhere])
    env = dict(os.environ, GIT_DIR=os.path.join(elsewhere, ".git"), GIT_WORK_TREE=elsewhere)
    result = compare(run, source_dir, work_dir, checkout, "signed", env=env)
    assert result.returncode == 0, result.stderr


@pytest.mark.parametrize("tag, on, other_archive, said", [
    ("lightweight", "first", False, "FAIL v1.0.0: the tag is not signed: it is a lightweight tag"),
    ("annotated", "first", False, "FAIL v1.0.0: the tag is not signed (the maintainers sign"),
    ("signed by another key", "first", False,
     "FAIL v1.0.0: tag.asc is not a good signature of it by a key in the keyring: made by no key"),
    ("signed", "second", False, "FAIL the-record: records commit {first}, but the tag v1.0.0 "
                                "names {second}"),
    ("none", "first", False, "FAIL the-source: no tag v1.0.0 in the checkout"),
    ("signed", "first", True, "FAIL the-source: not the source archive of commit {first}, which "
                              "the tag v1.0.0 names"),
])
def test_anything_else_fails_naming_what_does_not_hold(run, source_dir, work_dir, checkout, tag,
                                                       on, other_archive, said):
    archive = None
    if other_archive:
        archive = os.path.join(work_dir, "other.tar.gz")
        shutil.copy(checkout["archive"], archive)
        with open(archive, "ab") as f:
            f.write(b"\0")
    result = compare(run, source_dir, work_dir, checkout, tag, on, archive)
    assert result.returncode == 1, result.stdout
    assert result.stderr.startswith(said.format(**checkout)), result.stderr
