#!/usr/bin/env python3
"""Builds what a consumer of the installed package builds, through its
pkg-config file alone, under the warnings docs/library.md names, with each
compiler (g++ and clang++, run here; i686-w64-mingw32-g++, built only) at
-O2, -O3 -march=native and -O2 -march=x86-64-v3: every C++ program in
README.md and docs/, taken from the Markdown itself, which must print the
text block that follows it; and batches of 1 to 20 literal points in a
const std::vector, a C array and a std::array, sizes the compiler sees,
whose codes must be quadrant()'s.

Settings: prefix, where the package is installed; relocatable, whether its
plane.pc finds the prefix by itself (ON) or is told it; cxx, the build's
compiler.
"""
import concurrent.futures
import os
import platform
import shutil
import subprocess

import pytest

from markdown_code import header_warnings, programs

FLAG_SETS = [["-O2"], ["-O3", "-march=native"]]
if platform.machine() == "x86_64":
    FLAG_SETS.append(["-O2", "-march=x86-64-v3"])
CROSS = "i686-w64-mingw32-g++"
# Coordinates that give every code between them.
VALUES = ["1.0F", "-2.0F", "0.0F", "-0.0F", "3.5F"]
KINDS = {
    "vector": ("const std::vector<plane::Point> points{{{}}};\n"
               "  std::vector<int> codes(points.size());\n"
               "  plane::quadrants(points.data(), points.data() + points.size(), codes.data());\n"),
    "array": ("const plane::Point points[]{{{}}};\n"
              "  int codes[sizeof points / sizeof points[0]];\n"
              "  plane::quadrants(points, points + sizeof points / sizeof points[0], codes);\n"),
    "std::array": ("const std::array<plane::Point, {count}> points{{{{{}}}}};\n"
                   "  std::array<int, {count}> codes{{}};\n"
                   "  plane::quadrants(points.data(), points.data() + points.size(), codes.data());\n"),
}


def literal_batches():
    """A unit for each kind and size, from 1 to 20 points, so that each
    call is inlined as a consumer's lone call is, with a function that
    classifies its literal points and counts those whose code is not
    quadrant()'s; and a main() that calls them all."""
    units, names = [], []
    for kind, body in KINDS.items():
        for count in range(1, 21):
            points = ", ".join(f"{{{VALUES[i % 5]}, {VALUES[(i // 5 + i) % 5]}}}"
                               for i in range(count))
            name = f"{kind.replace('std::', 'std_')}_{count}"
            names.append(name)
            units.append("#include <array>\n#include <cstddef>\n#include <vector>\n\n"
                         "#include <geometry/point.hpp>\n\n"
                         f"int {name}();\n\nint {name}() {{\n  {body.format(points, count=count)}"
                         "  int wrong = 0;\n"
                         f"  for (std::size_t i = 0; i < {count}; ++i) {{\n"
                         "    wrong += codes[i] != points[i].quadrant() ? 1 : 0;\n"
                         "  }\n"
                         "  return wrong;\n}\n")
    main = ("#include <cstdio>\n\n" + "".join(f"int {name}();\n" for name in names) +
            "\nint main() {\n  int wrong = 0;\n" + "".join(f"  wrong += {n}();\n" for n in names) +
            '  std::printf("%d wrong\\n", wrong);\n  return wrong == 0 ? 0 : 1;\n}\n')
    return units + [main]


def sources(source_dir):
    """(name, units, what it prints) of every program built."""
    for name, code, printed in programs(source_dir):
        yield name, [code], printed
    yield "literal batches", literal_batches(), "0 wrong\n"


SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCES = list(sources(SOURCE_DIR))
COMPILERS = ["g++", "clang++", CROSS]


def has_avx2():
    with open("/proc/cpuinfo", encoding="utf-8") as f:
        return "avx2" in next((l for l in f if l.startswith("flags")), "").split()


@pytest.fixture(scope="module")
def cflags(setting):
    """What pkg-config gives a consumer of the installed package."""
    prefix = setting("prefix")
    environment = dict(os.environ, PKG_CONFIG_LIBDIR=os.path.join(prefix, "share", "pkgconfig"))
    command = ["pkg-config", "--cflags", "plane"]
    if setting("relocatable") != "1":
        command[1:1] = [f"--define-variable=prefix={prefix}"]
    found = subprocess.run(command, env=environment, capture_output=True, text=True, check=True)
    return found.stdout.split()


@pytest.mark.parametrize("flags", FLAG_SETS, ids=" ".join)
@pytest.mark.parametrize("compiler", COMPILERS)
@pytest.mark.parametrize("index", range(len(SOURCES)), ids=[s[0] for s in SOURCES])
def test_the_consumer_builds_clean_and_runs(cflags, work_dir, compiler, flags, index):
    name, units_of, printed = SOURCES[index]
    if not shutil.which(compiler):
        pytest.skip(f"no {compiler} here")
    if "-march=native" in flags and compiler == CROSS:
        pytest.skip("-march=native names this machine's processor, not the target's")
    stem = os.path.join(work_dir, f"{index}-{compiler}-{'_'.join(flags)}".replace("=", "_"))
    command = [compiler, *flags, *header_warnings(SOURCE_DIR), *cflags]

    def compile_unit(number):
        with open(f"{stem}-{number}.cpp", "w", encoding="utf-8") as f:
            f.write(units_of[number])
        return subprocess.run(command + ["-c", f"{stem}-{number}.cpp", "-o", f"{stem}-{number}.o"],
                              capture_output=True, text=True, check=False)

    with concurrent.futures.ThreadPoolExecutor(min(4, os.cpu_count() or 1)) as pool:
        compiled = list(pool.map(compile_unit, range(len(units_of))))
    diagnostics = "".join(unit.stderr for unit in compiled)
    assert all(unit.returncode == 0 for unit in compiled) and not diagnostics, \
        f"{name}:\n{diagnostics}"
    linked = subprocess.run([compiler, *flags, *(f"{stem}-{n}.o" for n in range(len(units_of))),
                             "-o", stem], capture_output=True, text=True, check=False)
    assert linked.returncode == 0, f"{name}:\n{linked.stderr}"
    if compiler == CROSS or ("-march=x86-64-v3" in flags and not has_avx2()):
        return
    ran = subprocess.run([stem], capture_output=True, text=True, check=False)
    assert ran.returncode == 0, f"{name} exited {ran.returncode}:\n{ran.stdout}{ran.stderr}"
    if printed is not None:
        assert ran.stdout == printed
