#!/usr/bin/env python3
"""Runs point_path_test.cpp's program on this processor and, with
--setting qemu=COMMAND (qemu-x86_64), as processors without AVX (Westmere)
and without AVX-512 (Haswell): uncapped, and capped at each x86 path and at
a name that is none. quadrants_path must name the widest path that the
processor runs, no wider than the cap, and never narrower than the path
the build's flags promise (--setting promised=NAME: sse2 on x86-64, scalar
on i686, avx512 for a build for x86-64-v4, which runs only on a processor
that has it). A batch of 65,536 points on the AVX-512 path streams its
codes from a batch whose points and codes (12 bytes a point) fill the
largest cache twice over, as Linux tells the caches' sizes; the other
paths stream none.
"""
import glob

import pytest

# The x86 paths, the narrowest first.
PATHS = ["scalar", "sse2", "avx2", "avx512"]
# What each processor that qemu-user emulates runs at the widest.
EMULATED = {"Westmere": "sse2", "Haswell": "avx2"}
# The CPU flags, as Linux names them, that each path needs.
NEEDS = {"avx512": {"avx512f", "avx512bw", "avx512dq", "avx512vl"}, "avx2": {"avx2"},
         "sse2": {"sse2"}}


def widest_here():
    """The widest path of this processor, as Linux tells its flags (which
    it clears where it does not save the registers' state)."""
    with open("/proc/cpuinfo", encoding="utf-8") as f:
        flags = set(next((l for l in f if l.startswith("flags")), "").split(":")[-1].split())
    return next((path for path in reversed(PATHS) if NEEDS.get(path, set()) <= flags), "scalar")


def largest_cache_here():
    """The size in bytes of this processor's largest cache, as Linux tells
    it, 0 where it tells none."""
    units = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}
    sizes = [0]
    for name in glob.glob("/sys/devices/system/cpu/cpu0/cache/index*/size"):
        with open(name, encoding="utf-8") as f:
            size = f.read().strip()
        sizes.append(int(size[:-1]) * units[size[-1]] if size[-1] in units else int(size))
    return max(sizes)


def processors(config):
    yield "this processor"
    settings = dict(s.split("=", 1) for s in config.getoption("setting"))
    if settings.get("qemu") and settings.get("promised") != "avx512":
        yield from EMULATED


CAPS = [None] + PATHS + ["avx1024"]


def pytest_generate_tests(metafunc):
    if "cpu" in metafunc.fixturenames:
        metafunc.parametrize("cpu", list(processors(metafunc.config)))
        metafunc.parametrize("cap", CAPS, ids=[f"cap {c}" if c else "no cap" for c in CAPS])


def test_the_path_is_the_widest_the_processor_and_the_cap_allow(program, setting, cpu, cap, run):
    if cpu == "this processor":
        command, widest = program, widest_here()
        if PATHS.index(widest) < PATHS.index(setting("promised")):
            pytest.skip(f"this processor lacks {setting('promised')}, which the build's flags promise")
    else:
        command, widest = setting("qemu").split() + ["-cpu", cpu] + program, EMULATED[cpu]
    result = run(command + ([cap] if cap else []))
    lines = result.stdout.splitlines()
    allowed = widest
    if cap in PATHS:
        allowed = min(widest, cap, key=PATHS.index)
    expected = max(allowed, setting("promised"), key=PATHS.index)
    wanted = ([f"cap: {'taken' if cap in PATHS else 'refused'}"] if cap else []) + \
        [f"path: {expected}"]
    cache = largest_cache_here() if cpu == "this processor" else 0
    streamed = (str(2 * cache // 12) if cache else "none") if expected == "avx512" else "unasked"
    assert lines == wanted + [f"streams from: {streamed}"]
