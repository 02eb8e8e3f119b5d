"""Checks the steps that the test run is made of (tools/lib/steps.sh) on a
small project of the test's own: a preset that builds and passes adds its
tests to the count, one whose configure fails shows why, a run in the
background adds the count of its closing line, and one that fails shows
its log."""

import os
import subprocess

import pytest

PROJECT = {
    "CMakeLists.txt": """cmake_minimum_required(VERSION 3.25)
project(steps NONE)
if(BROKEN)
  message(FATAL_ERROR "broken on purpose")
endif()
enable_testing()
add_test(NAME first COMMAND ${CMAKE_COMMAND} -E true)
add_test(NAME second COMMAND ${CMAKE_COMMAND} -E true)
""",
    "CMakePresets.json": """{
  "version": 6,
  "configurePresets": [
    {"name": "good", "generator": "Ninja", "binaryDir": "${sourceDir}/build/good"},
    {"name": "broken", "inherits": "good", "cacheVariables": {"BROKEN": "ON"}}
  ],
  "buildPresets": [{"name": "good", "configurePreset": "good"},
                   {"name": "broken", "configurePreset": "broken"}],
  "testPresets": [{"name": "good", "configurePreset": "good"},
                  {"name": "broken", "configurePreset": "broken"}]
}
""",
}


@pytest.fixture(scope="module")
def steps(source_dir, work_dir):
    """Runs a bash script with the steps sourced, in the project's folder."""
    for name, text in PROJECT.items():
        with open(os.path.join(work_dir, name), "w", encoding="utf-8") as f:
            f.write(text)
    library = os.path.join(source_dir, "tools", "lib", "steps.sh")

    def run(script):
        return subprocess.run(["bash", "-c", f"set -euo pipefail; . '{library}'; {script}"],
                              cwd=work_dir, capture_output=True, text=True, check=False,
                              timeout=120)
    return run


def test_a_passing_preset_adds_its_tests(steps):
    result = steps('run_preset good; echo "passed=$passed"')
    assert result.returncode == 0, result.stdout + result.stderr
    assert result.stdout.splitlines()[-1] == "passed=2"


def test_a_failed_configure_shows_why(steps):
    result = steps("run_preset broken; echo went on")
    assert result.returncode == 1
    assert "broken on purpose" in result.stderr
    assert "check: broken: configure failed" in result.stderr
    assert "went on" not in result.stdout


@pytest.mark.parametrize("line, count", [
    pytest.param("check: 462 passed, 0 failed", "462", id="the whole run"),
    pytest.param("check trixie: 231 passed, 0 failed", "231", id="a named run"),
    pytest.param("check arm64: 12 passed, 0 failed", "12", id="an architecture"),
    pytest.param("check arm64: 11 passed, 1 failed", "", id="a run with a failure"),
    pytest.param("100% tests passed, 0 tests failed out of 5", "", id="ctest's own summary"),
    pytest.param("check: 462 passed, 0 failed and more", "", id="more after the line"),
])
def test_count_of_a_closing_line(steps, line, count):
    result = steps(f"count_of '{line}'")
    assert (result.returncode, result.stdout.strip()) == (0, count)


def test_a_background_run_adds_its_count(steps):
    result = steps('echo "check x: 5 passed, 0 failed" >ok.log & collect $! ok.log x; echo "passed=$passed"')
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines()[-1] == "passed=5"


def test_a_failed_background_run_shows_its_log(steps):
    result = steps("{ echo 'what went wrong'; exit 3; } >bad.log 2>&1 & collect $! bad.log x; echo went on")
    assert result.returncode == 1
    assert "what went wrong" in result.stdout
    assert "check: x failed" in result.stderr
    assert "went on" not in result.stdout
