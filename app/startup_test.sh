#!/usr/bin/env bash
# Usage: startup_test.sh PROGRAM [MAX_RATIO]
#
# Counts, with valgrind's callgrind, the instructions of one whole run of
# PROGRAM with "3 4" typed, beside those of the least program that does the
# same with the standard streams, built here with $CXX (g++ by default) at
# -O2 and $LEAST_FLAGS (by default -static: a plain static link), under
# $VALGRIND (valgrind on PATH by default). Prints both
# counts and their ratio; with MAX_RATIO, fails when the ratio is above it.
set -euo pipefail

program=$(realpath "$1")
max_ratio=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The program's own prompts, from its header.
cat >"$work/least.cpp" <<'CPP'
#include <iostream>
#include "app/coordinate_entry.hpp"
int main() {
  float x = 0.0F;
  float y = 0.0F;
  std::cout << plane::kPromptX;
  std::cin >> x;
  std::cout << plane::kPromptY;
  std::cin >> y;
}
CPP
# shellcheck disable=SC2086 # the flags are words of their own
"${CXX:-g++}" -std=c++20 -O2 ${LEAST_FLAGS:--static} -I "$(dirname "$0")/.." -o "$work/least" \
  "$work/least.cpp"

# Prints the number of instructions one run of "$@" executes, its output in
# $work/stdout.
instructions() {
  printf '3 4\n' | "${VALGRIND:-valgrind}" --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
    "$@" >"$work/stdout" 2>"$work/log"
  sed -n 's/^==[0-9]*== Collected : \([0-9]*\)$/\1/p' "$work/log"
}

ours=$(instructions "$program")
mv "$work/stdout" "$work/ours"
least=$(instructions "$work/least")
# Both write the prompts, and nothing else.
cmp -s "$work/ours" "$work/stdout" || { echo "startup: $program wrote $(cat "$work/ours")" >&2; exit 1; }
ratio=$(awk -v a="$ours" -v b="$least" 'BEGIN { printf "%.3f", a / b }')
printf 'instructions: point %s, least program %s, ratio %s\n' "$ours" "$least" "$ratio"
if [[ -n "$max_ratio" ]] && awk -v r="$ratio" -v m="$max_ratio" 'BEGIN { exit !(r > m) }'; then
  echo "startup: ratio $ratio is above $max_ratio" >&2
  exit 1
fi
