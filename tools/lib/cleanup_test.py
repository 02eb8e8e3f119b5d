"""Checks tools/lib/cleanup.sh: the steps registered with on_exit run the
last first, however the script ends, with its status kept or 1 where a
step fails, and a second signal does not cut them short."""

import os
import subprocess

import pytest

# Registers three steps that each write their name to the log $2, the
# middle one sending the script the signal SECOND; then ends as $3 says.
SCRIPT = """. "$1"
log=$2
step() { echo "$1" >>"$log"; }
on_exit step 'first, with a space'
on_exit eval 'kill -SECOND $$; step second'
on_exit step third
eval "$3"
"""

ENDS = {
    "exit 0": 0,
    "exit 3": 3,
    "false": 1,
    "kill -INT $$; sleep 30": 130,
    "kill -TERM $$; sleep 30": 143,
    "kill -HUP $$; sleep 30": 129,
    "kill -QUIT $$; sleep 30": 131,
}


def run(source_dir, work_dir, end, second="PIPE", extra=""):
    log = os.path.join(work_dir, f"log {len(os.listdir(work_dir))}")
    script = SCRIPT.replace("SECOND", second) + extra
    result = subprocess.run(
        ["bash", "-c", script, "bash", os.path.join(source_dir, "tools", "lib", "cleanup.sh"),
         log, end], capture_output=True, text=True, check=False, timeout=20)
    with open(log, encoding="utf-8") as f:
        return result, f.read().splitlines()


@pytest.mark.parametrize("end", ENDS)
@pytest.mark.parametrize("second", ["INT", "TERM", "HUP", "QUIT", "PIPE"])
def test_the_steps_run_last_first_however_the_script_ends(source_dir, work_dir, end, second):
    result, said = run(source_dir, work_dir, end, second)
    assert said == ["third", "second", "first, with a space"], result.stderr
    assert result.returncode == ENDS[end], result.stderr


def test_a_step_that_fails_ends_the_script_with_1_after_the_others(source_dir, work_dir):
    result, said = run(source_dir, work_dir, "on_exit false; exit 0")
    assert said == ["third", "second", "first, with a space"], result.stderr
    assert result.returncode == 1
