#!/usr/bin/env python3
"""Which Debian versions the packaging's version check takes for the
project's: the revisions Debian's own tools give, and no other upstream
version.

Settings: cmake; check, the check's script; version, the project's.
"""

import os
import subprocess

import pytest


# The version of the newest entry, {} being the project's, and whether the
# check takes it.
@pytest.mark.parametrize("version, taken", [
    pytest.param("{}-1", True, id="the first revision"),
    pytest.param("{}-12", True, id="a later revision"),
    pytest.param("{}-1.1", True, id="a non-maintainer upload"),
    pytest.param("{}-1+b1", True, id="a binNMU"),
    pytest.param("{}-1~bpo13+1", True, id="a backport"),
    pytest.param("{}-1~bpo12+1+b2", True, id="a binNMU of a backport"),
    pytest.param("{}-1+deb13u1", True, id="a stable update"),
    pytest.param("1:{}-1", True, id="with an epoch"),
    pytest.param("{}", False, id="native, without a revision"),
    pytest.param("{}.1-1", False, id="another upstream version after it"),
    pytest.param("0.{}-1", False, id="another upstream version before it"),
    pytest.param("{}+dfsg-1", False, id="a repacked upstream"),
    pytest.param("{}-", False, id="an empty revision"),
])
def test_the_version_check_takes(run, work_dir, setting, version, taken):
    changelog = os.path.join(work_dir, "changelog")
    with open(changelog, "w", encoding="utf-8") as f:
        f.write(f"plane ({version.format(setting('version'))}) unstable; urgency=medium\n\n"
                "  * An entry.\n\n -- A packager <packager@example.org>  "
                "Thu, 31 Dec 2026 00:00:00 +0000\n")
    result = subprocess.run(
        [setting("cmake"), f"-DCHANGELOG={changelog}", f"-DVERSION={setting('version')}",
         "-P", setting("check")], capture_output=True, text=True, check=False)
    assert (result.returncode == 0) == taken, result.stderr
