"""Checks that remove_root (tools/lib/debian-root.sh) unmounts what is
mounted under a root and deletes it, whatever characters the root's path
holds and whatever path leads to it, and that it never deletes through a
mount what the mount brings in; with mounts that stay in the test's own
folder."""

import os
import subprocess

import pytest

# Makes a root at $2/root (reached as $3, which may be through a link)
# with file systems mounted into it as make_root mounts them: tmpfs, and
# the cache folder $2/cache bound onto its package cache; then runs $4.
SCRIPT = """set -euo pipefail
. "$1"
base=$2 reached=$3
root=$base/root
mkdir -p "$root/proc" "$root/dev/shm" "$root/var/cache/apt/archives" "$base/cache"
echo kept >"$base/cache/a-package.deb"
# The test's folder bound onto itself, private, so that nothing mounted under
# it reaches another mount namespace.
mount --bind "$base" "$base"
trap 'umount -R "$base" 2>/dev/null || true' EXIT
mount --make-private "$base"
mount -t tmpfs tmpfs "$root/proc"
mount -t tmpfs tmpfs "$root/dev/shm"
mount --bind "$base/cache" "$root/var/cache/apt/archives"
eval "$4"
[[ ! -e $root ]] || { echo "$root is still there"; exit 1; }
[[ -z $(mounted_under "$root" | tr -d '\\0') ]] || { echo "still mounted"; exit 1; }
[[ $(cat "$base/cache/a-package.deb") == kept ]] || { echo "the cache lost its file"; exit 1; }
"""

def run_script(source_dir, work_dir, folder, through_link, then):
    library = os.path.join(source_dir, "tools", "lib", "debian-root.sh")
    base = os.path.join(work_dir, folder)
    os.makedirs(base)
    reached = os.path.join(base, "root")
    if through_link:
        link = os.path.join(work_dir, folder + " link")
        os.symlink(base, link)
        reached = os.path.join(link, "root")
    # As root, or as root of a user and mount namespace of its own where
    # the test is not root's (a chroot, where check-debian's run is root's,
    # allows neither a user namespace nor a private /).
    as_root = [] if os.geteuid() == 0 else ["unshare", "--mount", "--map-root-user"]
    return subprocess.run(
        [*as_root, "bash", "-c", SCRIPT, "bash", library, base, reached, then],
        capture_output=True, text=True, check=False, timeout=60)


@pytest.mark.parametrize("folder, through_link", [
    pytest.param("root", False, id="a plain path"),
    pytest.param("a root with spaces", False, id="a path with spaces"),
    pytest.param("a\troot\\with a tab and a backslash", False, id="a path with a tab and a backslash"),
    pytest.param("a root\nwith a line end\n", False, id="a path with line ends"),
    pytest.param("linked", True, id="a path through a symbolic link"),
    pytest.param("linked\\t", True, id="a path with a backslash through a symbolic link"),
])
def test_remove_root_unmounts_and_deletes(source_dir, work_dir, folder, through_link):
    result = run_script(source_dir, work_dir, folder, through_link, 'remove_root "$reached"')
    assert result.returncode == 0, result.stdout + result.stderr
