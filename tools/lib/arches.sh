# The Debian architectures plane builds for, as cmake/debian-architectures.txt
# lists them: the shell's one reader of that file, for scripts run from the
# top of the tree. Sourced.
# shellcheck shell=bash

arches_file=cmake/debian-architectures.txt

# Prints the architectures' Debian names, one a line: with `all`, every
# one; otherwise those tagged with any of the tags given.
arches() {
  awk -v tags=" $* " '!/^#/ && NF {
      if (tags == " all ") { print $1; next }
      for (i = 3; i <= NF; i++) if (index(tags, " " $i " ")) { print $1; next }
    }' "$arches_file"
}

# Prints the GNU triplet of the architecture $1; nothing for one not listed.
triplet_of() {
  awk -v arch="$1" '!/^#/ && $1 == arch { print $2 }' "$arches_file"
}
