#!/usr/bin/env python3
"""Builds point_consumer.cpp as other projects build the header: with every
compiler and standard library at hand, at the compiler's own standard and
at every standard from C++14 on, with strict warnings as errors, at two
optimisation levels and under fast-math; runs what it builds for this
machine. Below C++14 the first error must say which standard is needed.

Usage: point_consumer_test.py CONSUMER_CPP INCLUDE_DIR WORK_DIR
"""
import concurrent.futures
import itertools
import os
import pathlib
import shutil
import subprocess
import sys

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


def rows():
    """Yields (label, command, runs, must_fail) for every build to try."""
    for name, command, newest, native in COMPILERS:
        standards = [None, "c++14", "c++17", "c++20", newest]
        for standard, level in itertools.product(standards, OPTIMISATIONS):
            flags = ([f"-std={standard}"] if standard else []) + [level]
            yield name, command, flags + WARNINGS, native, False
        if native:
            for flags in FAST_MATH:
                yield name, command, flags + WARNINGS, True, False
        yield name, command, ["-std=c++11"], False, True


def build_and_run(index, row, consumer, include_dir, work_dir):
    name, command, flags, runs, must_fail = row
    label = " ".join([name] + [f for f in flags if f not in WARNINGS])
    if shutil.which(command[0]) is None:
        return False, f"FAIL {label}: {command[0]} is not installed"
    output = work_dir / f"consumer_{index}"
    compile_only = [] if runs else ["-c"]
    result = subprocess.run(
        command + flags + compile_only + ["-I", str(include_dir), str(consumer), "-o", str(output)],
        capture_output=True, text=True, check=False)
    if must_fail:
        errors = [line for line in result.stderr.splitlines() if "error" in line]
        if result.returncode != 0 and errors and "needs C++14" in errors[0]:
            return True, f"ok   {label}: {errors[0].split('error: ')[-1]}"
        first = errors[0] if errors else "no error"
        return False, f"FAIL {label}: the first error is not the header's own: {first}"
    if result.returncode != 0:
        return False, f"FAIL {label}:\n{result.stderr}"
    if runs:
        run = subprocess.run([str(output)], capture_output=True, text=True, check=False)
        if run.returncode != 0:
            return False, f"FAIL {label}: exit {run.returncode}\n{run.stdout}"
        return True, f"ok   {label}: built and ran"
    return True, f"ok   {label}: built"


def main():
    consumer, include_dir, work_dir = (pathlib.Path(a) for a in sys.argv[1:4])
    shutil.rmtree(work_dir, ignore_errors=True)
    work_dir.mkdir(parents=True)
    all_rows = list(rows())
    with concurrent.futures.ThreadPoolExecutor(max_workers=min(4, os.cpu_count() or 1)) as pool:
        results = list(pool.map(
            lambda item: build_and_run(item[0], item[1], consumer, include_dir, work_dir),
            enumerate(all_rows)))
    for _, line in results:
        print(line)
    failed = sum(1 for passed, _ in results if not passed)
    print(f"consumer matrix: {len(results) - failed} builds as expected, {failed} not")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
