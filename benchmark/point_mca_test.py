"""Runs point_mca.py on x86-64's targets: its table must give, for each
compiler and CPU, the cycles a point of quadrants, of the loop over
quadrant and of the hand kernel, each with its ratio to the fastest of
the three. At x86-64-v4 the compilers leave the AVX-512 path's loops out
of line, where the table must still find them."""
import re
import subprocess
import sys

import pytest

# Each target the test weighs, and the CPUs of its rows.
TARGETS = {"amd64 (SSE2)": ["znver3", "skylake"],
           "amd64, x86-64-v4 (AVX-512)": ["znver4", "icelake-server"]}


@pytest.fixture(scope="module")
def tables(setting):
    found = {}
    for target in TARGETS:
        run = subprocess.run([sys.executable, setting("script"), "--llvm-mca",
                              setting("llvm_mca"), "--only", target],
                             capture_output=True, text=True, check=False)
        assert run.returncode == 0, run.stderr
        found[target] = run.stdout.splitlines()
    return found


@pytest.mark.parametrize("compiler", ["g++", "clang++"])
@pytest.mark.parametrize("target, cpu", [(t, c) for t, cpus in TARGETS.items() for c in cpus])
def test_weighs_the_three_kernels(tables, target, compiler, cpu):
    row = re.compile(r"^\| " + re.escape(target) + r" \| " + re.escape(compiler) + r" \| "
                     + re.escape(cpu) + r" \|((?: \d+\.\d{3}, \d+\.\d{2} \|){3})$")
    rows = [m for m in map(row.match, tables[target]) if m]
    assert len(rows) == 1, "\n".join(tables[target])
    figures = [tuple(map(float, cell.split(","))) for cell in rows[0].group(1).strip(" |").split(" | ")]
    fastest = min(cycles for cycles, _ in figures)
    for cycles, ratio in figures:
        assert 0 < cycles < 10, figures
        assert ratio == pytest.approx(cycles / fastest, abs=0.006), figures
