"""Checks the shell lint (tools/lint.sh shell) on small trees of the
test's own: it reads the scripts by their #! line and the files they source
by their `# shellcheck shell=` line, and fails, naming the file, on a
fault in either, or on a pipe into a reader that stops early."""

import os
import shutil
import subprocess

import pytest

CLEAN_SCRIPT = '#!/usr/bin/env bash\n# shellcheck source=lib/sourced.sh\n. "$(dirname "$0")/lib/sourced.sh"\ngreet "$1"\n'
SOURCED = '# shellcheck shell=bash\ngreet() {\n  echo {body}\n}\n'


# The sourced file's function body, and whether the lint passes.
@pytest.mark.parametrize("body, passes", [
    pytest.param('"hello, $1"', True, id="clean"),
    pytest.param("hello, $1", False, id="a fault in a file that is only sourced"),
    pytest.param('"hello, $1" | grep -q hello', False, id="a pipe into a reader that stops early"),
])
def test_the_shell_lint_reads_sourced_files(source_dir, work_dir, body, passes, request):
    tree = os.path.join(work_dir, request.node.callspec.id)
    os.makedirs(os.path.join(tree, "tools", "lib"))
    shutil.copy(os.path.join(source_dir, "tools", "lint.sh"), os.path.join(tree, "tools"))
    # The tree's shellcheck settings, which a build folder outside the tree
    # would not find.
    shutil.copy(os.path.join(source_dir, ".shellcheckrc"), tree)
    files = {"tools/greet.sh": CLEAN_SCRIPT, "tools/lib/sourced.sh": SOURCED.replace("{body}", body)}
    for name, text in files.items():
        with open(os.path.join(tree, name), "w", encoding="utf-8") as f:
            f.write(text)
    subprocess.run(["git", "init", "-q", tree], check=True)
    result = subprocess.run([os.path.join(tree, "tools", "lint.sh"), "shell", tree],
                            capture_output=True, text=True, check=False, cwd=tree)
    assert (result.returncode == 0) == passes, result.stdout + result.stderr
    if passes:
        assert "lint: 3 shell scripts shellcheck clean" in result.stdout
    else:
        assert "tools/lib/sourced.sh" in result.stdout + result.stderr
