#!/usr/bin/env python3
"""Builds point_user.cpp as other projects build the header: with every
compiler and standard library at hand, at the compiler's own standard and
at every standard from C++14 on, with strict warnings as errors, at two
optimisation levels and under fast-math; runs what it builds for this
machine. Below C++14 the first error must say which standard is needed,
and without __builtin_bit_cast (a compiler older than GCC 11 or Clang 9,
as a build that takes __has_builtin away makes it look) which compilers
are.
Builds the header alone with clang-cl, MSVC's dialect, at /W4 /WX. Builds
and runs point_trap_test.cpp, with the invalid-operation trap on, with each
compiler where it honours traps, at each vector width this machine runs.

Builds and runs point_codes_test.cpp, which checks every pair of
coordinate classes against the table and reads the floating-point flags:
natively with g++ and clang++ at -O2, -O3 and -ffast-math at each vector
width this machine runs, and under each part of -ffast-math and the
trapping and signalling-NaN flags; and for each architecture that
cmake/debian-architectures.txt tags "codes", with its cross g++ and with
clang++ --target, static, under qemu-user (the command CMake found for it,
given as --setting qemu-TRIPLET=COMMAND), also at each level of its vector
unit that the header has a path for, on that processor; natively at the
baseline under qemu-user as processors without AVX and without AVX-512,
where the paths it runs and leaves out must be those; and for
WebAssembly with emscripten, with and without SIMD128, under node. A
target whose compiler, qemu-user or node is missing is left out by name,
as a skipped row.

Each build is a row of its own; all are built at once, four at a time,
before the rows are reported.

Compiles a unit that classifies a batch for x86-64 at several levels: it
asks the processor for its level only where its flags do not promise
AVX-512, and needs nothing linked but the C library.
"""
import concurrent.futures
import itertools
import os
import pathlib
import platform
import shlex
import shutil
import subprocess

import pytest

from markdown_code import header_warnings

# The warnings that docs/library.md promises the header builds clean under.
WARNINGS = header_warnings(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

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
WIDTHS = [(None, None), ("-march=x86-64-v2", "sse4_1"), ("-march=x86-64-v3", "avx2"),
          ("-march=x86-64-v4", "avx512f")]
# The codes test: its optimisation levels, natively and for each
# architecture; the parts of -ffast-math and the flags about traps and
# signalling NaNs that each compiler takes, at -O3; the ARM builds with NEON
# on, beside the default.
CODES_LEVELS = [["-O2"], ["-O3"], ["-O3", "-ffast-math"]]
COMMON_PARTS = ["-ffinite-math-only", "-fno-signed-zeros", "-fno-trapping-math",
                "-fassociative-math -fno-signed-zeros -fno-trapping-math", "-freciprocal-math",
                "-funsafe-math-optimizations", "-fno-math-errno", "-ftrapping-math"]
FAST_MATH_PARTS = {
    "g++": COMMON_PARTS + ["-fcx-limited-range", "-fsignaling-nans", "-fexcess-precision=fast"],
    "clang++": COMMON_PARTS + ["-fno-honor-nans", "-fno-honor-infinities", "-fapprox-func",
                               "-ffp-contract=fast", "-ffp-exception-behavior=strict"],
}
# Beside each architecture's default, the levels of its vector unit that the
# header has a path for, each with the processor qemu-user is to emulate
# (s390x's qemu-user models every level as "max"; -mzvector adds the hand
# kernel; RVV runs at three vector lengths); these build at -O2 and at -O3
# -ffast-math.
ARCH_VARIANTS = {
    "arm-linux-gnueabihf": [(["-mfpu=neon"], None)],
    "powerpc64le-linux-gnu": [([f"-mcpu=power{n}"], f"power{n}") for n in (8, 9, 10)]
    + [(["-mcpu=power8"], "power9")],
    "s390x-linux-gnu": [([f"-march=z{n}"], "max") for n in (13, 14, 15)]
    + [(["-march=z13", "-mzvector"], "max")],
    "riscv64-linux-gnu": [(["-march=rv64gcv"], f"rv64,v=true,vext_spec=v1.0,vlen={n}")
                          for n in (128, 256, 512)],
}
VARIANT_LEVELS = [["-O2"], ["-O3", "-ffast-math"]]
# WebAssembly, built by emscripten and run under node: the scalar build and
# SIMD128's, and SIMD128's at C++17, where the codes test runs the hand
# kernel too (em++ defaults to C++14).
WASM_VARIANTS = [[], ["-msimd128"], ["-msimd128", "-std=c++17"]]
# The paths that the codes test must run (True) or leave out (False) on each
# processor qemu-user emulates, of those it names: the baseline x86-64 build
# on processors without AVX and without AVX-512 (qemu 7.2 has AVX2 but no
# AVX-512), and POWER8's build on POWER8 and POWER9.
PATHS_ON = {
    "Westmere": {"by the SSE2 path": True, "by the AVX2 path": False, "by the AVX-512 path": False},
    "Haswell": {"by the SSE2 path": True, "by the AVX2 path": True, "by the AVX-512 path": False},
    "power8": {"by the POWER8 path": True, "by the POWER9 path": False},
    "power9": {"by the POWER8 path": True, "by the POWER9 path": True},
}
LEFT_OUT = "left out, as this processor or its system lacks it: "
# MSVC's warning level and its standards, as clang-cl takes them.
CLANG_CL = ["clang++", "--driver-mode=cl"]
CL_STANDARDS = ["c++14", "c++17", "c++latest"]
def cpu_flags():
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as f:
            return set(next((l for l in f if l.startswith("flags")), "").split())
    except OSError:
        return set()


def emulators(config):
    """{triplet: the command that runs its programs, or [] where there is
    none}, for the architectures whose codes are checked."""
    found = {}
    for setting in config.getoption("setting"):
        name, _, value = setting.partition("=")
        if name.startswith("qemu-"):
            found[name[len("qemu-"):]] = shlex.split(value)
    return found


def rows(cross):
    """Yields (name, command, flags, source, runs, must_fail, emulator) for
    every build to try; source is "user", "trap", "codes", "header" or
    "no-bit-cast"; must_fail is the text the first error must hold, None
    for a build that must succeed; emulator is None for this machine's
    programs."""
    for name, command, newest, native in COMPILERS:
        standards = [None, "c++14", "c++17", "c++20", newest]
        for standard, level in itertools.product(standards, OPTIMISATIONS):
            flags = ([f"-std={standard}"] if standard else []) + [level]
            yield name, command, flags + WARNINGS, "user", native, None, None
        if native:
            for flags in FAST_MATH:
                yield name, command, flags + WARNINGS, "user", True, None, None
        yield name, command, ["-std=c++11"], "user", False, "needs C++14", None
        yield (name, command, ["-std=c++14"], "no-bit-cast", False,
               "needs __builtin_bit_cast: GCC 11, Clang 9, MSVC 19.28", None)
    for standard in CL_STANDARDS:
        yield ("clang-cl", CLANG_CL, ["/W4", "/WX", "-Wfloat-equal", f"/std:{standard}"], "header",
               False, None, None)
    available = cpu_flags()
    for (name, command), level, (width, needs) in itertools.product(TRAPPING, ["-O0", "-O2", "-O3"], WIDTHS):
        # Unoptimised code has no vectors to widen.
        if (needs is None or needs in available) and not (level == "-O0" and width):
            flags = [level] + ([width] if width else [])
            yield name, command, flags, "trap", True, None, None
    for name in FAST_MATH_PARTS:
        for (width, needs), level in itertools.product(WIDTHS, CODES_LEVELS):
            if needs is None or needs in available:
                yield name, [name], level + ([width] if width else []), "codes", True, None, None
        for part in FAST_MATH_PARTS[name]:
            yield name, [name], ["-O3"] + part.split(), "codes", True, None, None
        if platform.machine() == "x86_64":
            qemu = shutil.which("qemu-x86_64")
            for cpu in ["Westmere", "Haswell"]:
                yield name, [name], ["-O2"], "codes", True, None, [qemu, "-cpu", cpu] if qemu else []
    for triplet, emulator in cross.items():
        builds = [(level, emulator) for level in CODES_LEVELS] + [
            (level + variant, on_cpu(emulator, cpu))
            for (variant, cpu), level in itertools.product(ARCH_VARIANTS.get(triplet, []),
                                                           VARIANT_LEVELS)]
        for flags, runner in builds:
            for name, command in [(f"{triplet}-g++", [f"{triplet}-g++"]),
                                  (f"clang++ --target={triplet}", ["clang++", f"--target={triplet}"])]:
                yield name, command, flags + ["-static"], "codes", True, None, runner
    node = shutil.which("node") or shutil.which("nodejs")
    for variant, level in itertools.product(WASM_VARIANTS, CODES_LEVELS):
        yield "em++", ["em++"], level + variant, "codes", True, None, [node] if node else []


def on_cpu(emulator, cpu):
    """The qemu-user command, emulating the processor cpu (None: its own)."""
    if not emulator or cpu is None:
        return emulator
    rest = emulator[1:]
    if "-cpu" in rest:
        at = rest.index("-cpu")
        rest = rest[:at] + rest[at + 2:]
    return [emulator[0], "-cpu", cpu] + rest


def build_and_run(index, row, sources, include_dir, work_dir):
    """(passed, what it gave); passed is None for a row left out."""
    _, command, flags, source, runs, must_fail, emulator = row
    cross = emulator is not None
    needed = [command[0]]
    if cross and command[0] == "clang++" and command[1:2] != [] and command[1].startswith("--target="):
        # clang++ --target takes the target's headers and libraries from
        # Debian's cross g++ for it.
        needed.append(command[1].removeprefix("--target=") + "-g++")
    missing = [program for program in needed if shutil.which(program) is None]
    if missing:
        return None if cross else False, f"{label(row)}: {missing[0]} is not installed"
    if cross and not emulator:
        runner = "node" if command[0] == "em++" else "qemu-user"
        return None, f"{label(row)}: no {runner} runs its programs here"
    output = work_dir / f"user_{index}"
    environment = None
    if command[0] == "em++":
        # Synchronous instantiation, so node runs the module without the
        # fetch API; emscripten's own tools need Debian's node modules, where
        # a node from elsewhere does not look.
        output = output.with_suffix(".js")
        flags = flags + ["-sWASM_ASYNC_COMPILATION=0"]
        environment = dict(os.environ, NODE_PATH="/usr/share/nodejs")
    if command == CLANG_CL:
        # After "--", a path that starts with "/" is not read as an option.
        arguments = ["/c", f"/I{include_dir}", f"/Fo{output}.obj", "--", str(sources[source])]
    else:
        compile_only = [] if runs else ["-c"]
        arguments = compile_only + ["-I", str(include_dir), str(sources[source]), "-o", str(output)]
    result = subprocess.run(command + flags + arguments, capture_output=True, text=True, check=False,
                            env=environment)
    if must_fail:
        errors = [line for line in result.stderr.splitlines() if "error" in line]
        if result.returncode != 0 and errors and must_fail in errors[0]:
            return True, f"{label(row)}: {errors[0].split('error: ')[-1]}"
        first = errors[0] if errors else "no error"
        return False, f"{label(row)}: the first error is not the header's own: {first}"
    if result.returncode != 0:
        return False, f"{label(row)}:\n{result.stderr}"
    if runs:
        run = subprocess.run((emulator or []) + [str(output)], capture_output=True, text=True,
                             check=False)
        if run.returncode < 0:
            return False, f"{label(row)}: killed by signal {-run.returncode}\n{run.stdout}"
        if run.returncode != 0:
            return False, f"{label(row)}: exit {run.returncode}\n{run.stdout}"
        cpu = emulator[emulator.index("-cpu") + 1] if emulator and "-cpu" in emulator else None
        said = run.stdout.splitlines()
        named = {line.removeprefix("ran: ").removeprefix(LEFT_OUT): line.startswith("ran: ")
                 for line in said if line.startswith(("ran: ", LEFT_OUT))}
        wrong = {path: runs for path, runs in PATHS_ON.get(cpu, {}).items()
                 if path in named and named[path] != runs}
        if wrong or (cpu in ("Westmere", "Haswell") and not named):
            return False, f"{label(row)}: ran and left out {named}, not {PATHS_ON[cpu]}"
        return True, f"{label(row)}: built and ran"
    return True, f"{label(row)}: built"


ROWS = []


def pytest_generate_tests(metafunc):
    """The rows, once the settings that name the emulators are read."""
    if "index" in metafunc.fixturenames:
        ROWS[:] = rows(emulators(metafunc.config))
        metafunc.parametrize("index", range(len(ROWS)), ids=[label(row) for row in ROWS])


def label(row):
    name, _, flags, source, _, _, emulator = row
    cpu = emulator[emulator.index("-cpu") + 1] if emulator and "-cpu" in emulator else None
    return " ".join([name] + [f for f in flags if f not in WARNINGS]
                    + ([source] if source != "user" else []) + ([f"on {cpu}"] if cpu else []))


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
                      "int classify(float x, float y) { return plane::Point{x, y}.quadrant(); }\n"
                      "int* classify(const plane::Point* p, int n, int* out) {\n"
                      "  return plane::quadrants(p, p + n, out);\n"
                      "}\n",
                      encoding="utf-8")
    # The header as a compiler without __builtin_bit_cast sees it.
    no_bit_cast = work / "no_bit_cast.cpp"
    no_bit_cast.write_text("#undef __has_builtin\n#include <geometry/point.hpp>\n", encoding="utf-8")
    sources = {"user": here / "point_user.cpp", "trap": here / "point_trap_test.cpp",
               "codes": here / "point_codes_test.cpp", "header": header,
               "no-bit-cast": no_bit_cast}
    with concurrent.futures.ThreadPoolExecutor(max_workers=min(4, os.cpu_count() or 1)) as pool:
        return list(pool.map(
            lambda item: build_and_run(item[0], item[1], sources, pathlib.Path(source_dir), work),
            enumerate(ROWS)))


def test_build(built, index):
    passed, said = built[index]
    if passed is None:
        pytest.skip(f"left out: {said}")
    assert passed, said



# The x86 batch code as a unit's flags make it: whether it may ask the
# processor for its level (XGETBV, the register states the system saves,
# which only the choice reads), which it must not where the flags promise
# the widest path. Every such unit may ask CPUID for the caches' size.
CHOICES = [(["-O2"], True), (["-O0"], True), (["-O2", "-march=x86-64-v3"], True),
           (["-O2", "-march=x86-64-v4"], False), (["-O0", "-march=x86-64-v4"], False)]


@pytest.mark.parametrize("compiler", ["g++", "clang++"])
@pytest.mark.parametrize("flags, asks", CHOICES,
                         ids=[" ".join(f) + (" asks" if a else " holds no choice") for f, a in CHOICES])
def test_x86_choice(source_dir, work_dir, compiler, flags, asks):
    """A unit that classifies a batch: XGETBV in its code only where its
    flags do not promise AVX-512, and nothing to link but the C library."""
    if platform.machine() != "x86_64":
        pytest.skip("left out: x86-64 code, on a machine that is not one")
    work = pathlib.Path(work_dir) / "x86_choice"
    work.mkdir(parents=True, exist_ok=True)
    source = work / "classify.cpp"
    source.write_text("#include <geometry/point.hpp>\n"
                      "int* classify(const plane::Point* p, const plane::Point* e, int* out) {\n"
                      "  return plane::quadrants(p, e, out);\n"
                      "}\n", encoding="utf-8")
    command = [compiler, "-std=c++14", *flags, "-I", str(source_dir), str(source)]
    assembly = subprocess.run(command + ["-S", "-o", "-"], capture_output=True, text=True,
                              check=True).stdout
    assert ("xgetbv" in assembly) == asks
    unit = work / f"classify_{compiler}_{'_'.join(flags)}.o"
    subprocess.run(command + ["-c", "-o", str(unit)], check=True)
    listed = subprocess.run(["nm", "--undefined-only", str(unit)], capture_output=True,
                            text=True, check=True).stdout
    # Unoptimised code copies and clears through the C library.
    undefined = {line.split()[-1] for line in listed.splitlines()} - {"memcpy", "memset"}
    assert not undefined, f"the unit needs {sorted(undefined)}"
