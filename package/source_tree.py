"""The tree's own files, and copies of them: what the packaging tests build
from, so that nothing of a build folder comes along, and commit as a
release is cut."""

import os
import shutil
import subprocess


def tree_files(source_dir):
    """The tree's files relative to source_dir: what git tracks or would
    track, as they are now; without git, everything but build/."""
    listed = subprocess.run(
        ["git", "-C", source_dir, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
        capture_output=True, check=False,
    )
    if listed.returncode == 0:
        names = {n for n in listed.stdout.decode().split("\0") if n}
        return sorted(n for n in names if os.path.lexists(os.path.join(source_dir, n)))
    files = []
    for folder, subfolders, names in os.walk(source_dir):
        if folder == source_dir:
            subfolders[:] = [d for d in subfolders if d not in ("build", ".git")]
        files += [os.path.relpath(os.path.join(folder, n), source_dir) for n in names]
    return sorted(files)


def export(source_dir, folder):
    """Copies the tree's files into folder, with their permissions."""
    for name in tree_files(source_dir):
        target = os.path.join(folder, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(os.path.join(source_dir, name), target, follow_symlinks=False)


def commit(run, folder, epoch=None):
    """Makes `folder` a git checkout of one commit holding its files, made
    at the time `epoch` (seconds) when given, by a test identity; `run` is
    the harness's runner of what must succeed."""
    env = dict(os.environ)
    if epoch is not None:
        env.update(GIT_AUTHOR_DATE=f"@{epoch} +0000", GIT_COMMITTER_DATE=f"@{epoch} +0000")
    identity = ["-c", "user.name=plane test", "-c", "user.email=test@example.org"]
    run(["git", "init", "-q", folder])
    run(["git", "-C", folder, "add", "-A"])
    run(["git", "-C", folder, *identity, "commit", "-q", "-m", "release"], env=env)
