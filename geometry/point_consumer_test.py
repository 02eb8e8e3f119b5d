#!/usr/bin/env python3
"""Builds point_consumer.cpp as other projects build the header: with every
compiler and standard library at hand, at the compiler's own standard and
at every standard from C++14 on, with strict warnings as errors, at two
optimisation levels and under fast-math; runs what it builds for this
machine. Below C++14 the first error must say which standard is needed.
Builds the header alone with clang-cl, MSVC's dialect, at /W4 /WX. Builds
and runs point_trap_test.cpp, with the invalid-operation trap on, with each
compiler where it honours traps, at each vector width this machine runs.

Each build is a row of its own; all are built at once, four at a time,
before the rows are reported.
"""
import concurrent.futures
import itertools
import os
import pathlib
import shutil
import subprocess

import pytest

WARNINGS = ["-Wall", "-Wextra", "-Wpedantic", "-Wconversion", "-Wsign-conversion",
            "-Wshadow", "-Wold-style-cast", "-Wfloat-equal", "-Werror"]

# (name, command, the newest standard it knows, whether it builds for here)
COMPILERS = [
    ("g++", ["g++"], "c++23", True),
    ("clang++ libstdc++", ["clang++", "-stdlib=libstdc++"], "c++2b", True),
    ("clang++ libc++", ["clang++", "-stdlib=libc++"], "c++2b", True),
    ("i686-w64-mingw32-g++", ["i686-w64-mingw32-g++"], "c++23", False),
]
OPTIMISATIONS = ["-O0", "-O2"]
# Flags under which the rows that the program checks still hold.
FAST_MATH = [["-ffast-math", "-O2"], ["-ffast-math", "-O3"], ["-ffinite-math-only", "-O2"]]


# The compilers that honour floating-point traps with these flags: g++ by
# default, and with signalling NaNs apart; clang++ when told to.
TRAPPING = [
    ("g++", ["g++"]),
    ("g++ -fsignaling-nans", ["g++", "-fsignaling-nans"]),
    ("clang++ -ffp-exception-behavior=maytrap", ["clang++", "-ffp-exception-behavior=maytrap"]),
    ("clang++ -ffp-exception-behavior=strict", ["clang++", "-ffp-exception-behavior=strict"]),
]
# The vector widths to build the trap test for, each where the machine runs
# it: (its flag, the CPU flag it needs).
WIDTHS = [(None, None), ("-march=x86-64-v3", "avx2"), ("-march=x86-64-v4", "avx512f")]
# MSVC's warning level and its standards, as clang-cl takes them.
CLANG_CL = ["clang++", "--driver-mode=cl"]
CL_STANDARDS = ["c++14", "c++17", "c++latest"]
def cpu_flags():
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as f:
            return set(next((l for l in f if l.startswith("flags")), "").split())
    except OSError:
        return set()


def rows():
    """Yields (name, command, flags, source, runs, must_fail) for every
    build to try; source is "consumer", "trap" or "header"."""
    for name, command, newest, native in COMPILERS:
        standards = [None, "c++14", "c++17", "c++20", newest]
        for standard, level in itertools.product(standards, OPTIMISATIONS):
            flags = ([f"-std={standard}"] if standard else []) + [level]
            yield name, command, flags + WARNINGS, "consumer", native, False
        if native:
            for flags in FAST_MATH:
                yield name, command, flags + WARNINGS, "consumer", True, False
        yield name, command, ["-std=c++11"], "consumer", False, True
    for standard in CL_STANDARDS:
        yield "clang-cl", CLANG_CL, ["/W4", "/WX", "-Wfloat-equal", f"/std:{standard}"], "header", False, False
    available = cpu_flags()
    for (name, command), level, (width, needs) in itertools.product(TRAPPING, ["-O0", "-O2", "-O3"], WIDTHS):
        # Unoptimised code has no vectors to widen.
        if (needs is None or needs in available) and not (level == "-O0" and width):
            flags = [level] + ([width] if width else [])
            yield name, command, flags, "trap", True, False


def build_and_run(index, row, sources, include_dir, work_dir):
    _, command, flags, source, runs, must_fail = row
    if shutil.which(command[0]) is None:
        return False, f"{label(row)}: {command[0]} is not installed"
    output = work_dir / f"consumer_{index}"
    if command == CLANG_CL:
        # After "--", a path that starts with "/" is not read as an option.
        arguments = ["/c", f"/I{include_dir}", f"/Fo{output}.obj", "--", str(sources[source])]
    else:
        compile_only = [] if runs else ["-c"]
        arguments = compile_only + ["-I", str(include_dir), str(sources[source]), "-o", str(output)]
    result = subprocess.run(command + flags + arguments, capture_output=True, text=True, check=False)
    if must_fail:
        errors = [line for line in result.stderr.splitlines() if "error" in line]
        if result.returncode != 0 and errors and "needs C++14" in errors[0]:
            return True, f"{label(row)}: {errors[0].split('error: ')[-1]}"
        first = errors[0] if errors else "no error"
        return False, f"{label(row)}: the first error is not the header's own: {first}"
    if result.returncode != 0:
        return False, f"{label(row)}:\n{result.stderr}"
    if runs:
        run = subprocess.run([str(output)], capture_output=True, text=True, check=False)
        if run.returncode < 0:
            return False, f"{label(row)}: killed by signal {-run.returncode}\n{run.stdout}"
        if run.returncode != 0:
            return False, f"{label(row)}: exit {run.returncode}\n{run.stdout}"
        return True, f"{label(row)}: built and ran"
    return True, f"{label(row)}: built"


ROWS = list(rows())


def label(row):
    name, _, flags, source, _, _ = row
    return " ".join([name] + [f for f in flags if f not in WARNINGS]
                    + ([source] if source != "consumer" else []))


@pytest.fixture(scope="module")
def built(source_dir, work_dir):
    """Every row built (and run where it runs here): [(passed, what it
    gave)], in the order of ROWS."""
    work = pathlib.Path(work_dir)
    here = pathlib.Path(__file__).parent
    # The header alone, with no standard library, which clang-cl has not.
    header = work / "header_only.cpp"
    header.write_text("#include <geometry/point.hpp>\n"
                      "static_assert(plane::Point{-1.0F, 2.0F}.quadrant() == 2, \"\");\n"
                      "int classify(float x, float y) { return plane::Point{x, y}.quadrant(); }\n",
                      encoding="utf-8")
    sources = {"consumer": here / "point_consumer.cpp", "trap": here / "point_trap_test.cpp",
               "header": header}
    with concurrent.futures.ThreadPoolExecutor(max_workers=min(4, os.cpu_count() or 1)) as pool:
        return list(pool.map(
            lambda item: build_and_run(item[0], item[1], sources, pathlib.Path(source_dir), work),
            enumerate(ROWS)))


@pytest.mark.parametrize("index", range(len(ROWS)), ids=[label(row) for row in ROWS])
def test_build(built, index):
    passed, said = built[index]
    assert passed, said
