"""Runs point_mca.py on x86-64's SSE2 target: its table must give, for
each compiler and CPU, the cycles a point of quadrants, of the loop over
quadrant and of the hand kernel, each with its ratio to the fastest of
the three."""
import re
import subprocess
import sys

import pytest

ROW = re.compile(r"^\| amd64 \(SSE2\) \| (g\+\+|clang\+\+) \| (znver3|skylake) \|"
                 r"((?: \d+\.\d{3}, \d+\.\d{2} \|){3})$")


@pytest.fixture(scope="module")
def table(setting):
    run = subprocess.run([sys.executable, setting("script"), "--llvm-mca", setting("llvm_mca"),
                          "--only", "amd64 (SSE2)"], capture_output=True, text=True, check=False)
    assert run.returncode == 0, run.stderr
    return run.stdout.splitlines()


@pytest.mark.parametrize("compiler", ["g++", "clang++"])
@pytest.mark.parametrize("cpu", ["znver3", "skylake"])
def test_weighs_the_three_kernels(table, compiler, cpu):
    rows = [m for m in map(ROW.match, table) if m and m.group(1, 2) == (compiler, cpu)]
    assert len(rows) == 1, "\n".join(table)
    figures = [tuple(map(float, cell.split(","))) for cell in rows[0].group(3).strip(" |").split(" | ")]
    fastest = min(cycles for cycles, _ in figures)
    for cycles, ratio in figures:
        assert 0 < cycles < 10, figures
        assert ratio == pytest.approx(cycles / fastest, abs=0.006), figures
