# How the release tools say what they found: a line a file, `ok   FILE:
# what holds`, or `FAIL FILE: why` on the error stream, which ends the run.
# What a release or its build brings (names, messages) may hold control
# characters: every line shows them as `?`. Sourced.
# shellcheck shell=bash

# Its arguments, with every control character shown as `?`: safe to print
# on a terminal.
shown() {
  printf '%s\n' "$*" | LC_ALL=C sed 's/[[:cntrl:]]/?/g'
}

ok() { shown "ok   $1: $2"; }

fail() {
  shown "FAIL $1: $2" >&2
  exit 1
}
