"""Checks that remove_root (tools/lib/debian-root.sh) unmounts what is
mounted under a root and deletes it, whatever characters the root's path
holds, with mounts that stay in the test's own folder."""

import os
import subprocess

import pytest

SCRIPT = """set -euo pipefail
. "$1"
root=$2
base=$(dirname "$root")
mkdir -p "$root/proc" "$root/dev/shm"
# The test's folder bound onto itself, private, so that nothing mounted under
# it reaches another mount namespace.
mount --bind "$base" "$base"
trap 'umount -R "$base" 2>/dev/null || true' EXIT
mount --make-private "$base"
mount -t tmpfs tmpfs "$root/proc"
mount -t tmpfs tmpfs "$root/dev/shm"
remove_root "$root"
[[ ! -e $root ]] || { echo "$root is still there"; exit 1; }
[[ -z $(mounted_under "$root") ]] || { echo "still mounted"; exit 1; }
"""


@pytest.mark.parametrize("folder", [
    pytest.param("root", id="a plain path"),
    pytest.param("a root with spaces", id="a path with spaces"),
    pytest.param("a\troot\\with a tab and a backslash", id="a path with a tab and a backslash"),
])
def test_remove_root_unmounts_and_deletes(source_dir, work_dir, folder):
    library = os.path.join(source_dir, "tools", "lib", "debian-root.sh")
    root = os.path.join(work_dir, folder, "root")
    # As root, or as root of a user and mount namespace of its own where
    # the test is not root's (a chroot, where check-debian's run is root's,
    # allows neither a user namespace nor a private /).
    as_root = [] if os.geteuid() == 0 else ["unshare", "--mount", "--map-root-user"]
    result = subprocess.run(
        [*as_root, "bash", "-c", SCRIPT, "bash", library, root],
        capture_output=True, text=True, check=False, timeout=60)
    assert result.returncode == 0, result.stdout + result.stderr
