#!/usr/bin/env bash
# Usage: memcheck_test.sh PROGRAM
# (valgrind is $VALGRIND, the one on PATH by default)
# Runs PROGRAM under valgrind's memcheck on good and bad input; fails on any
# error memcheck reports, a leak of any kind included.
set -euo pipefail
program=$1
errors=0

check() {
  local name=$1 input=$2 out
  if ! out=$(printf '%s' "$input" | "${VALGRIND:-valgrind}" -q --error-exitcode=99 --leak-check=full \
      --show-leak-kinds=all --errors-for-leak-kinds=all --track-origins=yes "$program"); then
    echo "memcheck: errors with $name input" >&2
    errors=$((errors + 1))
  elif [[ "$out" != "X: Y: " ]]; then
    echo "memcheck: $name input: output was '$out'" >&2
    errors=$((errors + 1))
  else
    echo "memcheck: $name input: no errors"
  fi
}

check good $'3 4\n'
check letters $'abc\n'
check empty ''
check first-only '3'
check overflow $'1e39 5\n'
check long-number "$(printf '%.0s9' {1..100000}) 4"
exit "$errors"
