#!/usr/bin/env python3
"""Weighs the classification's inner loops on CPUs this machine may not
have: plane::quadrants, a plain loop over Point::quadrant (the compiler's
own vector code) and the hand kernel of geometry/point_hand_kernels.hpp,
each built by g++ and clang++ for the target, its inner loop found in the
assembly and run through llvm-mca for each CPU. Prints a Markdown table of
cycles per point, and each one's ratio to the fastest of the three; a
kernel the compiler makes no vector loop of is said to be one, as is a
target that has no hand kernel yet.

Usage: point_mca.py [--llvm-mca PROGRAM] [--only NAME] [--clang CLANG]

Needs llvm-mca (Debian's llvm-19 gives llvm-mca-19), clang++ and the cross
g++ of each target (g++-aarch64-linux-gnu); a target whose compiler is
missing is named and left out.
"""
import argparse
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

SOURCE = pathlib.Path(__file__).resolve().parent.parent

# (name, GNU triplet, flags, llvm-mca's triple, the CPUs to weigh it on)
TARGETS = [
    ("arm64", "aarch64-linux-gnu", [], "aarch64-linux-gnu",
     ["neoverse-n1", "neoverse-v1", "cortex-a72"]),
    ("arm64, -mcpu=neoverse-v1 (SVE)", "aarch64-linux-gnu", ["-mcpu=neoverse-v1"],
     "aarch64-linux-gnu", ["neoverse-v1"]),
    ("amd64, x86-64-v4 (AVX-512)", "x86_64-linux-gnu", ["-march=x86-64-v4"], "x86_64-linux-gnu",
     ["znver4", "icelake-server"]),
    ("amd64, x86-64-v3 (AVX2)", "x86_64-linux-gnu", ["-march=x86-64-v3"], "x86_64-linux-gnu",
     ["znver3", "skylake"]),
    ("amd64 (SSE2)", "x86_64-linux-gnu", [], "x86_64-linux-gnu", ["znver3", "skylake"]),
    ("ppc64el, power8", "powerpc64le-linux-gnu", ["-mcpu=power8"], "powerpc64le-linux-gnu",
     ["pwr8"]),
    ("ppc64el, power9", "powerpc64le-linux-gnu", ["-mcpu=power9"], "powerpc64le-linux-gnu",
     ["pwr9"]),
    ("ppc64el, power10", "powerpc64le-linux-gnu", ["-mcpu=power10"], "powerpc64le-linux-gnu",
     ["pwr10"]),
    ("s390x, z13", "s390x-linux-gnu", ["-march=z13"], "s390x-linux-gnu", ["z13"]),
    ("s390x, z14", "s390x-linux-gnu", ["-march=z14"], "s390x-linux-gnu", ["z14"]),
    ("s390x, z15", "s390x-linux-gnu", ["-march=z15"], "s390x-linux-gnu", ["z15"]),
]

# SVE's vector length on the CPUs above that have it, in bytes.
SVE_BYTES = {"neoverse-v1": 32}

KERNELS = r"""
#include <cstddef>
#include "geometry/point_hand_kernels.hpp"
using plane::Point;
extern "C" void kernel_quadrants(const Point* p, int* codes, std::size_t n) {
  plane::quadrants(p, p + n, codes);
}
extern "C" void kernel_loop(const Point* p, int* codes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) codes[i] = p[i].quadrant();
}
extern "C" void kernel_hand(const Point* p, int* codes, std::size_t n) {
#if defined(__aarch64__)
  plane::hand::neon(p, codes, n);
#elif defined(__AVX512F__)
  plane::hand::avx512(p, codes, n);
#elif defined(__AVX2__)
  plane::hand::avx2(p, codes, n);
#elif defined(__SSE2__)
  plane::hand::sse2(p, codes, n);
#else
  // No hand kernel for this target yet: the row says so.
  static_cast<void>(p), static_cast<void>(codes), static_cast<void>(n);
#endif
}
"""
KERNEL_NAMES = ["quadrants", "loop", "hand"]


def compilers(triplet, clang_name):
    native = triplet == "x86_64-linux-gnu"
    gxx = "g++" if native else f"{triplet}-g++"
    clang = [clang_name] if native else [clang_name, f"--target={triplet}"]
    return [("g++", [gxx]), (clang_name, clang)]


def function_lines(assembly, name):
    """The lines of function `name` in the compiler's assembly."""
    lines = assembly.splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith(f"{name}:"))
    end = next((i for i in range(start + 1, len(lines))
                if re.match(r"\s*\.size\s+" + re.escape(name) + r"\b", lines[i])
                or lines[i].startswith(".Lfunc_end")), len(lines))
    return lines[start + 1:end]


def instruction(line):
    """The instruction on a line of assembly, or None for a label, a
    directive or a comment. Comments start with // on AArch64, where # is
    an immediate, and with # on x86."""
    text = re.split(r"//|#(?![-\d:])", line, maxsplit=1)[0].strip()
    if not text or text.startswith(".") or text.endswith(":"):
        return None
    return text


def inner_loops(lines):
    """The loops of one block each: from a label to the branch back to it,
    with no other label between."""
    loops = []
    start = None
    for i, line in enumerate(lines):
        match = re.match(r"^(\.?L[\w.$]+):", line)
        if match:
            start = (match.group(1), i)
            continue
        text = instruction(line)
        if text is None or start is None:
            continue
        target = re.search(r"(\.?L[\w.$]+)\s*$", text)
        if target and target.group(1) == start[0]:
            body = [instruction(l) for l in lines[start[1] + 1:i + 1]]
            loops.append([t for t in body if t])
    return loops


def bytes_stored(loop, sve_bytes):
    """The bytes that one pass of the loop stores: its codes."""
    total = 0
    for text in loop:
        mnemonic, _, operands = text.replace("\t", " ").partition(" ")
        if mnemonic.startswith(("vmovdq", "vmovup", "movup", "movdq", "vmovap", "movap")) \
                and re.search(r"%[xyz]mm\d+\s*,\s*-?\w*\(", operands):
            total += {"x": 16, "y": 32, "z": 64}[re.search(r"%([xyz])mm", operands).group(1)]
        elif mnemonic in ("str", "stp", "stur", "st1") and re.search(r"\bq\d+|\.4s|\.16b", operands):
            registers = len(re.findall(r"\bq\d+\b|v\d+\.(?:4s|16b)", operands))
            total += 16 * registers
        elif mnemonic == "st1w":
            total += sve_bytes * len(re.findall(r"z\d+\.s", operands))
        elif mnemonic in ("stxvd2x", "stxvw4x", "stxv", "stxvx", "stvx", "vst"):
            total += 16
        elif mnemonic == "stxvp":
            total += 32
        elif mnemonic == "vstm":
            first, last = (int(n) for n in re.findall(r"%v(\d+)", operands)[:2])
            total += 16 * (last - first + 1)
    return total


def weigh(llvm_mca, triple, cpu, loop):
    result = subprocess.run([llvm_mca, f"-mtriple={triple}", f"-mcpu={cpu}", "-iterations=1000"],
                            input="\n".join(loop) + "\n", capture_output=True, text=True,
                            check=False)
    if result.returncode != 0:
        raise RuntimeError(f"llvm-mca -mcpu={cpu}: {result.stderr.strip()}")
    iterations = int(re.search(r"Iterations:\s+(\d+)", result.stdout).group(1))
    cycles = int(re.search(r"Total Cycles:\s+(\d+)", result.stdout).group(1))
    return cycles / iterations


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--llvm-mca", default="llvm-mca-19")
    parser.add_argument("--only", help="weigh only the targets whose name contains this")
    parser.add_argument("--clang", default="clang++", help="the clang++ to weigh (clang++-19)")
    arguments = parser.parse_args()
    if shutil.which(arguments.llvm_mca) is None:
        sys.exit(f"point_mca: {arguments.llvm_mca} is not installed (Debian's llvm-19 has it)")
    print("| target | compiler | CPU | " + " | ".join(
        f"{k}: cycles a point, ratio" for k in KERNEL_NAMES) + " |")
    print("|---|---|---|" + "---|" * len(KERNEL_NAMES))
    with tempfile.TemporaryDirectory() as work:
        source = pathlib.Path(work) / "kernels.cpp"
        source.write_text(KERNELS, encoding="utf-8")
        for name, triplet, flags, triple, cpus in TARGETS:
            if arguments.only and arguments.only not in name:
                continue
            for compiler, command in compilers(triplet, arguments.clang):
                if shutil.which(command[0]) is None:
                    print(f"| {name} | {compiler} | left out: {command[0]} is not installed |")
                    continue
                built = subprocess.run(
                    command + ["-std=c++17", "-O3", *flags, "-I", str(SOURCE), "-S", "-o", "-",
                               str(source)], capture_output=True, text=True, check=False)
                if built.returncode != 0:
                    sys.exit(f"point_mca: {' '.join(command)} failed:\n{built.stderr}")
                loops = {k: inner_loops(function_lines(built.stdout, f"kernel_{k}"))
                         for k in KERNEL_NAMES}
                for cpu in cpus:
                    per_point = {}
                    for kernel, candidates in loops.items():
                        # The main loop: the first that stores a vector of codes a
                        # pass; the compilers put the loops for the last few
                        # points after it.
                        sve = SVE_BYTES.get(cpu, 16)
                        loop = next((l for l in candidates if bytes_stored(l, sve) >= 16), [])
                        stored = bytes_stored(loop, sve)
                        # No loop that stores a vector: a scalar loop, or no
                        # hand kernel for the target yet; the row says which.
                        if stored == 0:
                            continue
                        per_point[kernel] = weigh(arguments.llvm_mca, triple, cpu, loop) / (stored / 4)
                    fastest = min(per_point.values(), default=None)
                    missing = {"hand": "none yet"}
                    print(f"| {name} | {compiler} | {cpu} | " + " | ".join(
                        f"{per_point[k]:.3f}, {per_point[k] / fastest:.2f}" if k in per_point
                        else missing.get(k, "no vector loop") for k in KERNEL_NAMES) + " |")


if __name__ == "__main__":
    main()
