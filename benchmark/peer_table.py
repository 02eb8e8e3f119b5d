#!/usr/bin/env python3
"""Prints docs/performance.md's table of plane against its peers at each
batch size: both benchmarks of a build (`point_benchmark`, a baseline
consumer with the dispatching peers, and `point_benchmark_native`, one at
-march=native with the peers its flags fix), each run PROCESSES times
pinned to one core, the median over processes of each variant's time, in
ns a call up to 64 points and ns a point from 256, with the ratio to the
best classification at that size in brackets.

Usage: peer_table.py [--build DIR] [--cpu N] [--processes K]
"""

import argparse
import os
import re
import statistics
import subprocess
import sys

SIZES = [1, 4, 16, 32, 64, 256, 2048, 262144, 16777216]
# Each row: its benchmark program, the benchmark's name, the row's label.
ROWS = [
    ("point_benchmark", "BM_Quadrants", "plane, baseline consumer"),
    ("point_benchmark_native", "BM_Quadrants", "plane, -march=native consumer"),
    ("point_benchmark", "BM_HighwayDynamic", "Highway, dynamic dispatch"),
    ("point_benchmark_native", "BM_HighwayStatic", "Highway, static, -march=native"),
    ("point_benchmark", "BM_XsimdDynamic", "xsimd, dispatch"),
    ("point_benchmark", "BM_TargetClones", "target_clones loop"),
]
FLOOR = ("point_benchmark", "BM_StreamedReadAndWrite", "read 8 bytes, write 4, non-temporal")
UNITS = {"ns": 1, "us": 1e3, "ms": 1e6}


def times(program, names, cpu):
    """The ns of each (name, size) in one process of program."""
    pattern = "^(" + "|".join(names) + ")/points:(" + "|".join(map(str, SIZES)) + ")$"
    out = subprocess.run(["taskset", "-c", str(cpu), program, f"--benchmark_filter={pattern}",
                          "--benchmark_min_time=0.2"], capture_output=True, text=True,
                         check=True).stdout
    found = {}
    for line in out.splitlines():
        m = re.match(r"(BM_\w+)/points:(\d+)\s+([\d.]+) (ns|us|ms)", line)
        if m:
            found[(m.group(1), int(m.group(2)))] = float(m.group(3)) * UNITS[m.group(4)]
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build/release")
    parser.add_argument("--cpu", type=int, default=0)
    parser.add_argument("--processes", type=int, default=3)
    options = parser.parse_args()
    rows = [row for row in ROWS + [FLOOR]
            if os.access(os.path.join(options.build, "benchmark", row[0]), os.X_OK)]
    runs = {}
    for _ in range(options.processes):
        for program in sorted({row[0] for row in rows}):
            names = [row[1] for row in rows if row[0] == program]
            found = times(os.path.join(options.build, "benchmark", program), names, options.cpu)
            for (name, size), ns in found.items():
                runs.setdefault((program, name, size), []).append(ns)
    median = {key: statistics.median(values) for key, values in runs.items()}
    best = {size: min((median[(p, n, size)] for p, n, _ in rows[:-1] if (p, n, size) in median),
                      default=None) for size in SIZES}
    print("| variant | " + " | ".join(f"{size:,}" for size in SIZES) + " |")
    print("|---|" + "---|" * len(SIZES))
    for program, name, label in rows:
        if not any((program, name, size) in median for size in SIZES):
            print(f"{label}: not in this build", file=sys.stderr)
            continue
        cells = []
        for size in SIZES:
            ns = median.get((program, name, size))
            if ns is None:
                cells.append("")
                continue
            text = f"{ns:.2f}" if size <= 64 else f"{ns / size:.3f}"
            if (program, name, label) != FLOOR and best[size]:
                text += f" ({ns / best[size]:.2f})"
            cells.append(text)
        print(f"| {label} | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()
