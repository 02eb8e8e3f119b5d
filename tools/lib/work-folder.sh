# The folder the release tools build in, which they empty in part before
# they build: only ever one they made (it holds .plane-release-work), an
# empty one, or one not there yet. Sourced.
# shellcheck shell=bash

# Makes the folder $1 the release tools' own, or says why it is not and
# returns non-zero.
claim_work_folder() {
  local folder=$1
  if [[ -L $folder || (-e $folder && ! -d $folder) ]]; then
    echo "$folder is not a folder: not building in it" >&2
    return 1
  fi
  if [[ -d $folder && ! -f $folder/.plane-release-work &&
        -n $(find "$folder" -mindepth 1 -maxdepth 1 -print -quit) ]]; then
    echo "$folder holds files that plane's release tools did not make: not building in it" \
      "(name an empty folder, or one that is not there yet)" >&2
    return 1
  fi
  mkdir -p -- "$folder" && : >"$folder/.plane-release-work"
}
