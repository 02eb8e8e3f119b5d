# What a script undoes however it ends: each step registered with on_exit
# runs, the last registered first, when the script exits or at INT, TERM,
# HUP (a terminal closing) or QUIT, and the script ends with its own status,
# or 1 where a step failed. A signal that comes while they run is ignored,
# PIPE as well, so that they run to their end and leave nothing mounted.
# Sourced, once; sourcing sets the traps.
# shellcheck shell=bash

cleanup_steps=()

# Registers the command $@ (a function and its arguments, say) to run at
# the end, before the steps registered earlier.
on_exit() {
  local step
  printf -v step '%q ' "$@"
  cleanup_steps+=("$step")
}

cleanup_run() {
  local status=$? index
  trap '' INT TERM HUP QUIT PIPE
  trap - EXIT ERR
  for ((index = ${#cleanup_steps[@]} - 1; index >= 0; index--)); do
    eval "${cleanup_steps[index]}" || status=1
  done
  exit "$status"
}

trap cleanup_run EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
trap 'exit 131' QUIT
