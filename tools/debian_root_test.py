"""Checks that remove_root (tools/lib/debian-root.sh) unmounts what is
mounted under a root and deletes it, whatever characters the root's path
holds, in a mount namespace of the test's own."""

import os
import subprocess

import pytest

SCRIPT = """set -euo pipefail
. "$1"
root=$2
mkdir -p "$root/proc" "$root/dev/shm"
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
    # In a mount namespace of its own, so nothing outside sees the mounts;
    # as root in a user namespace where the test is not run by root (a
    # chroot, where the check-debian run is, allows no user namespace).
    as_root = [] if os.geteuid() == 0 else ["--map-root-user"]
    result = subprocess.run(
        ["unshare", "--mount", *as_root, "--propagation", "private",
         "bash", "-c", SCRIPT, "bash", library, root],
        capture_output=True, text=True, check=False, timeout=60)
    assert result.returncode == 0, result.stdout + result.stderr
