# Whether this script can run a command as root through sudo: sudo is
# there, and needs no password or can ask for one at a terminal. Sourced.
# shellcheck shell=bash

can_sudo() {
  command -v sudo >/dev/null && { sudo -n true 2>/dev/null || [[ -t 0 ]]; }
}
