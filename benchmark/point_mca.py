#!/usr/bin/env python3
"""Weighs the classification's inner loops on CPUs this machine may not
have: plane::quadrants, a plain loop over Point::quadrant (the compiler's
own vector code) and the hand kernel of benchmark/hand_kernels.hpp,
each built by g++ and clang++ for the target, its inner loop found in the
assembly and run through llvm-mca for each CPU. Prints a Markdown table of
cycles per point, and each one's ratio to the fastest of the three; a
kernel the compiler makes no vector loop of is said to be one, as is a
target that has no hand kernel yet. Then times the three for WebAssembly
SIMD128, which llvm-mca does not weigh, built by em++ and run under node,
three times.

Usage: point_mca.py [--llvm-mca PROGRAM] [--only NAME|WebAssembly] [--clang CLANG]

Needs llvm-mca (Debian's llvm-19 gives llvm-mca-19), clang++ and the cross
g++ of each target (g++-aarch64-linux-gnu), and emscripten and node; a
target whose compiler is missing is named and left out.
"""
import argparse
import os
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
    ("s390x, z13", "s390x-linux-gnu", ["-march=z13", "-mzvector"], "s390x-linux-gnu", ["z13"]),
    ("s390x, z14", "s390x-linux-gnu", ["-march=z14", "-mzvector"], "s390x-linux-gnu", ["z14"]),
    ("s390x, z15", "s390x-linux-gnu", ["-march=z15", "-mzvector"], "s390x-linux-gnu", ["z15"]),
    ("riscv64, rv64gcv", "riscv64-linux-gnu", ["-march=rv64gcv"], "riscv64-linux-gnu",
     ["sifive-x280", "sifive-p670"]),
]

# The vector length of the CPUs above whose code does not fix it, in
# bytes: SVE's, and RVV's VLEN / 8.
VECTOR_BYTES = {"neoverse-v1": 32, "sifive-x280": 64, "sifive-p670": 16}

# The kernels, in C++ that the format and tidy checks read, and their
# timing for WebAssembly, which llvm-mca does not weigh.
KERNELS = SOURCE / "benchmark" / "mca_kernels.cpp"
TIMING = SOURCE / "benchmark" / "mca_timing.cpp"
KERNEL_NAMES = ["quadrants", "loop", "hand"]

WASM_FLAGS = ["-std=c++17", "-O3", "-msimd128", "-sWASM_ASYNC_COMPILATION=0"]
WASM_RUNS = 3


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


def loops_reached(assembly, name):
    """The loops of function `name` and of the functions of the assembly
    that it calls or jumps to, and they in turn: a compiler may leave the
    path's loops out of line."""
    defined = set(re.findall(r"^([A-Za-z_][\w.$]*):", assembly, re.MULTILINE))
    found, seen, waiting = [], set(), [name]
    while waiting:
        function = waiting.pop(0)
        if function in seen:
            continue
        seen.add(function)
        lines = function_lines(assembly, function)
        found += inner_loops(lines)
        for text in filter(None, map(instruction, lines)):
            waiting += [word for word in re.findall(r"[A-Za-z_][\w.$]*", text)
                        if word in defined and word not in seen]
    return found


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
    with no other label between. Where RVV's vector type is set before the
    loop, the loop starts with the vsetvli that set it last, so that what
    weighs it knows the width of the register groups."""
    loops = []
    start = None
    vtype = None
    for i, line in enumerate(lines):
        match = re.match(r"^(\.?L[\w.$]+):", line)
        if match:
            start = (match.group(1), i, vtype)
            continue
        text = instruction(line)
        if text is None:
            continue
        if text.startswith(("vsetvli", "vsetivli")):
            vtype = text
        if start is None:
            continue
        target = re.search(r"(\.?L[\w.$]+)\s*$", text)
        if target and target.group(1) == start[0]:
            body = [instruction(l) for l in lines[start[1] + 1:i + 1]]
            set_before = [start[2]] if start[2] and not any(
                t and t.startswith(("vsetvli", "vsetivli")) for t in body[:1]) else []
            loops.append(set_before + [t for t in body if t])
    return loops


def bytes_stored(loop, vector_bytes):
    """The bytes that one pass of the loop stores: its codes. An RVV store
    writes as many elements as the last vsetvli before it allows: the whole
    register group, in the main loop, its LMUL times vector_bytes."""
    total = 0
    group = 1
    for text in loop:
        mnemonic, _, operands = text.replace("\t", " ").partition(" ")
        if mnemonic in ("vsetvli", "vsetivli"):
            lmul = re.search(r"\bm(f?)(\d)\b", operands)
            group = 1 / int(lmul.group(2)) if lmul.group(1) else int(lmul.group(2))
        if mnemonic.startswith(("vmovdq", "vmovup", "movup", "movdq", "vmovap", "movap")) \
                and re.search(r"%[xyz]mm\d+\s*,\s*-?\w*\(", operands):
            total += {"x": 16, "y": 32, "z": 64}[re.search(r"%([xyz])mm", operands).group(1)]
        elif mnemonic in ("str", "stp", "stur", "st1") and re.search(r"\bq\d+|\.4s|\.16b", operands):
            registers = len(re.findall(r"\bq\d+\b|v\d+\.(?:4s|16b)", operands))
            total += 16 * registers
        elif mnemonic == "st1w":
            total += vector_bytes * len(re.findall(r"z\d+\.s", operands))
        elif mnemonic == "vse32.v":
            total += int(vector_bytes * group)
        elif re.fullmatch(r"vs[1248]r\.v", mnemonic):
            total += vector_bytes * int(mnemonic[2])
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


def weigh_targets(arguments, work):
    """The llvm-mca table, for the targets that --only leaves."""
    print("| target | compiler | CPU | " + " | ".join(
        f"{k}: cycles a point, ratio" for k in KERNEL_NAMES) + " |")
    print("|---|---|---|" + "---|" * len(KERNEL_NAMES))
    source = KERNELS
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
            loops = {k: loops_reached(built.stdout, f"kernel_{k}") for k in KERNEL_NAMES}
            for cpu in cpus:
                per_point = {}
                for kernel, candidates in loops.items():
                    # The main loop: the first that stores a vector of codes a
                    # pass; the compilers put the loops for the last few
                    # points after it.
                    length = VECTOR_BYTES.get(cpu, 16)
                    loop = next((l for l in candidates if bytes_stored(l, length) >= 16), [])
                    stored = bytes_stored(loop, length)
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


def time_webassembly(work):
    """The timing table under node, one row a run and batch size."""
    missing = [p for p in ("em++", "node") if shutil.which(p) is None]
    if missing:
        print(f"\nWebAssembly left out: {missing[0]} is not installed")
        return
    program = pathlib.Path(work) / "timing.js"
    # emscripten's own tools need Debian's node modules, where a node from
    # elsewhere does not look.
    environment = dict(os.environ, NODE_PATH="/usr/share/nodejs")
    built = subprocess.run(["em++", *WASM_FLAGS, "-I", str(SOURCE), str(TIMING), str(KERNELS),
                            "-o", str(program)],
                           capture_output=True, text=True, check=False, env=environment)
    if built.returncode != 0:
        sys.exit(f"point_mca: em++ failed:\n{built.stderr}")
    print(f"\nWebAssembly, em++ {' '.join(WASM_FLAGS)}, under node: ns a point, "
          "and quadrants' time over each other's")
    print("\n| run | points | quadrants | loop | hand | over the loop | over the hand kernel |")
    print("|---|---|---|---|---|---|---|")
    for run in range(1, WASM_RUNS + 1):
        timed = subprocess.run(["node", str(program)], capture_output=True, text=True,
                               check=False)
        if timed.returncode != 0:
            sys.exit(f"point_mca: the WebAssembly timing failed:\n{timed.stdout}{timed.stderr}")
        for line in timed.stdout.splitlines():
            points, *times = line.split()
            quadrants, loop, hand = (float(t) for t in times)
            print(f"| {run} | {int(points):,} | {quadrants:.3f} | {loop:.3f} | {hand:.3f} | "
                  f"{quadrants / loop:.2f} | {quadrants / hand:.2f} |")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--llvm-mca", default="llvm-mca-19")
    parser.add_argument("--only", help="weigh only the targets whose name contains this "
                        "(WebAssembly: the timing under node alone)")
    parser.add_argument("--clang", default="clang++", help="the clang++ to weigh (clang++-19)")
    arguments = parser.parse_args()
    with tempfile.TemporaryDirectory() as work:
        if arguments.only != "WebAssembly":
            if shutil.which(arguments.llvm_mca) is None:
                sys.exit(f"point_mca: {arguments.llvm_mca} is not installed "
                         "(Debian's llvm-19 has it)")
            weigh_targets(arguments, work)
        if not arguments.only or arguments.only == "WebAssembly":
            time_webassembly(work)


if __name__ == "__main__":
    main()
