"""Checks the comparisons of tools/lib/rebuild.sh that need no rebuild: a
program made by other compilers than the rebuild's is named as such, and
what the build gives is taken only as a plain file of its build folder."""

import os
import subprocess

import pytest

# Runs $2... with rebuild.sh and what it needs sourced.
SCRIPT = """set -euo pipefail
. "$1/report.sh"
. "$1/sandbox.sh"
. "$1/rebuild.sh"
shift
"$@"
echo passed
"""


def run_step(source_dir, *arguments, cwd=None):
    return subprocess.run(["bash", "-c", SCRIPT, "bash", os.path.join(source_dir, "tools", "lib"),
                           *arguments], capture_output=True, text=True, check=False, cwd=cwd)


def program(folder, name, compilers):
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(b"\x7fELF\0" + b"\0".join(c.encode() for c in compilers) + b"\0")
    return path


@pytest.mark.parametrize("released, rebuilt, said", [
    (["GCC: (Debian 14.2.0-19) 14.2.0"], ["GCC: (Debian 14.2.0-19) 14.2.0"], None),
    (["GCC: (Debian 14.2.0-19) 14.2.0", "GCC: (Debian 14.2.0-19) 14.2.0"],
     ["GCC: (Debian 14.2.0-19) 14.2.0"], None),
    (["GCC: (Debian 14.2.0-19) 14.2.0"], ["GCC: (Debian 12.2.0-14) 12.2.0"],
     "released GCC: (Debian 14.2.0-19) 14.2.0, here GCC: (Debian 12.2.0-14) 12.2.0"),
    ([], ["GCC: (Debian 12.2.0-14) 12.2.0"], "released unknown, here GCC: (Debian 12.2.0-14)"),
    (["GCC: (Debian\x1b[8m 14) 14"], ["GCC: (Debian 14) 14"], "released GCC: (Debian?[8m 14) 14"),
], ids=["the same", "the same, twice", "another", "none named", "a control character"])
def test_programs_of_other_compilers_are_named_as_such(source_dir, work_dir, released, rebuilt,
                                                       said):
    folder = os.path.join(work_dir, f"compilers {len(os.listdir(work_dir))}")
    os.mkdir(folder)
    result = run_step(source_dir, "same_compilers", "the archive",
                      program(folder, "released", released), program(folder, "rebuilt", rebuilt))
    if said is None:
        assert (result.returncode, result.stdout) == (0, "passed\n"), result.stderr
    else:
        assert result.returncode == 1
        assert result.stderr.startswith("FAIL the archive: made by another compiler than this "
                                        "machine's, so no rebuild here can match it: ")
        assert said in result.stderr and "\x1b" not in result.stderr


@pytest.mark.parametrize("made", ["a plain file", "a link", "a FIFO", "a folder", "outside"])
def test_the_build_gives_a_plain_file_of_its_folder_or_fails(source_dir, work_dir, made):
    build = os.path.join(work_dir, f"build {made}")
    os.makedirs(build)
    path = os.path.join(build, "plane-1.0.0-linux-amd64.tar.gz")
    if made == "a plain file":
        open(path, "wb").close()
    elif made == "a link":
        open(os.path.join(work_dir, "elsewhere"), "wb").close()
        os.symlink(os.path.join(work_dir, "elsewhere"), path)
    elif made == "a FIFO":
        os.mkfifo(path)
    elif made == "a folder":
        os.mkdir(path)
    else:
        path = os.path.join(work_dir, "elsewhere")
        open(path, "wb").close()
    result = run_step(source_dir, "built_file", "the archive", build, path)
    if made == "a plain file":
        assert (result.returncode, result.stdout) == (0, "passed\n"), result.stderr
    else:
        assert (result.returncode, result.stderr) == (
            1, f"FAIL the archive: the release build gave {path}, which is no plain file of its "
               "build folder\n")
