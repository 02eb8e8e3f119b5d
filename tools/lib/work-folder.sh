# The folder the release tools build in, which they empty in part before
# they build: only ever one they made (it holds .plane-release-work), an
# empty one, or one not there yet. Sourced.
# shellcheck shell=bash

# Fails, saying why, unless the folder $1 and every folder above it are the
# caller's or root's and no one else may write in them (but a sticky folder
# of root's, as /tmp is, where no one may move another's files), so that no
# other user can put or swap anything in what is built there.
# A link on the way to it is followed only where it is the caller's or
# root's. In a user namespace, / may be root's of the host, which shows as
# the overflow uid.
private_path() {
  local path me owner mode part walked="" overflow
  me=$(id -u)
  overflow=$(cat /proc/sys/kernel/overflowuid 2>/dev/null || echo 65534)
  [[ $1 == /* ]] || walked=$PWD
  local -a parts
  IFS=/ read -r -a parts <<<"$1"
  for part in "${parts[@]}"; do
    [[ -z $part ]] && continue
    walked=$walked/$part
    if [[ -L $walked ]]; then
      owner=$(stat -c '%u' -- "$walked")
      if [[ $owner != "$me" && $owner != 0 ]]; then
        echo "$walked is a link of another user's (uid $owner): not following it" >&2
        return 1
      fi
    fi
  done
  path=$(cd -- "$1" && pwd -P) || return 1
  while :; do
    read -r owner mode <<<"$(stat -c '%u %a' -- "$path")"
    if [[ $path == / && $owner == "$overflow" && $me != 0 ]]; then
      owner=0
    fi
    if [[ $owner != "$me" && $owner != 0 ]]; then
      echo "$path belongs to another user (uid $owner): not building under it" >&2
      return 1
    fi
    if (((8#$mode & 8#022) != 0 && !(owner == 0 && (8#$mode & 8#1000) != 0))); then
      echo "$path may be written by other users (mode $mode): not building under it" >&2
      return 1
    fi
    [[ $path == / ]] && return 0
    path=$(dirname -- "$path")
  done
}

# Makes the folder $1 the release tools' own for the length of this run,
# or says why it is not and returns non-zero: a run that holds it already
# keeps it (the lock is held on a descriptor open until the script ends).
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
  mkdir -p -- "$folder" && private_path "$folder" && : >"$folder/.plane-release-work" || return 1
  local lock
  exec {lock}>>"$folder/.plane-release-work"
  if ! flock -n "$lock"; then
    echo "$folder is in use by another run of the release tools: not building in it" >&2
    return 1
  fi
}
