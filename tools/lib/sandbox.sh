# The sandbox that the release tools run a release's build files in:
# bubblewrap's, as an unprivileged user in namespaces of its own. Sourced,
# after report.sh (shown).
# shellcheck shell=bash

# The host uid the sandbox runs as where its caller is root: one that no
# account has, so that nothing run inside is root's to the kernel (whose
# files under /proc/sys check the owner alone) or owns any file of the
# host's. bubblewrap takes uids below 2^31.
SANDBOX_ROOT_UID=2147483646

# The uid on the host that a sandbox of this caller's runs as.
sandbox_host_uid() {
  if [[ $(id -u) -eq 0 ]]; then
    echo "$SANDBOX_ROOT_UID"
  else
    id -u
  fi
}

# Gives the folder $1 (made if need be) to the sandbox's user, so that a
# build in the sandbox may write it: where the caller is root, its owner
# becomes SANDBOX_ROOT_UID.
sandbox_owns() {
  mkdir -p -- "$1"
  if [[ $(id -u) -eq 0 ]]; then
    chown -R -- "$SANDBOX_ROOT_UID:$SANDBOX_ROOT_UID" "$1"
  fi
}

# The limits each sandbox runs under, as prlimit takes them: processes of
# its user, the size of any one file it writes, and the address space of
# any one process; and how long it may take, in seconds.
SANDBOX_LIMITS=(--nproc=4096 --fsize=4294967296 --as=17179869184)
SANDBOX_SECONDS=3600
# The size of the sandbox's /tmp, where bubblewrap can bound it (0.9 and
# later; Debian 12's 0.8 cannot, and its /tmp takes what memory allows).
SANDBOX_TMP_BYTES=4294967296

# Runs what follows ROOT (bubblewrap's options for more mounts and
# settings, then the command) in a sandbox: an unprivileged user (uid 1000
# inside, sandbox_host_uid outside) in namespaces of its own, no network,
# nothing of this environment, a /proc, /dev and /tmp of its own (/proc/sys
# read-only), HOME and TMPDIR on that /tmp, under SANDBOX_LIMITS and
# SANDBOX_SECONDS. With ROOT a folder, that folder read-only is its /; with
# ROOT `host`, its / holds of this machine only /usr (and the links or
# folders beside it: /bin, /lib, ...) and the few files of /etc that the
# build's tools read, so that no socket, home or /run of the host is in
# reach. Standard input is empty.
sandbox() {
  local root=$1 view=() dir
  shift
  if [[ $root == host ]]; then
    view=(--ro-bind /usr /usr)
    for dir in bin sbin lib lib32 lib64 libx32; do
      if [[ -L /$dir ]]; then
        view+=(--symlink "$(readlink "/$dir")" "/$dir")
      elif [[ -d /$dir ]]; then
        view+=(--ro-bind "/$dir" "/$dir")
      fi
    done
    for dir in alternatives ld.so.cache ld.so.conf ld.so.conf.d passwd group nsswitch.conf \
               localtime ssl os-release debian_version; do
      view+=(--ro-bind-try "/etc/$dir" "/etc/$dir")
    done
    for dir in /etc/python3*; do
      [[ -e $dir ]] && view+=(--ro-bind "$dir" "$dir")
    done
  else
    view=(--ro-bind "$root" /)
  fi
  local as=()
  if [[ $(id -u) -eq 0 ]]; then
    as=(setpriv "--reuid=$SANDBOX_ROOT_UID" "--regid=$SANDBOX_ROOT_UID" --clear-groups
        --inh-caps=-all --bounding-set=-all --)
  fi
  local tmp=(--tmpfs /tmp)
  [[ $(bwrap --help 2>&1) == *--size* ]] && tmp=(--size "$SANDBOX_TMP_BYTES" --tmpfs /tmp)
  "${as[@]}" prlimit "${SANDBOX_LIMITS[@]}" -- timeout --kill-after=10 "$SANDBOX_SECONDS" \
    bwrap --unshare-all --uid 1000 --gid 1000 --die-with-parent --new-session --clearenv \
    "${view[@]}" --proc /proc --ro-bind /proc/sys /proc/sys --dev /dev "${tmp[@]}" --dir /tmp/home \
    --setenv HOME /tmp/home --setenv TMPDIR /tmp "$@" </dev/null
}

# Fails, saying which, where the folder $1 holds anything a build has no
# cause to leave, which would outlive the run in a folder that is kept: a
# file that is set-uid or set-gid, or writable by others, or one that is no
# plain file, folder or link (a FIFO, a socket, a device). Removes what it
# finds.
sandbox_left_nothing() {
  local -a found
  mapfile -d '' -t found < <(find "$1" \( -perm /6000 -o \( ! -type l -perm -0002 \) -o -type p \
    -o -type s -o -type b -o -type c \) -print0 2>/dev/null || true)
  [[ ${#found[@]} -eq 0 ]] && return 0
  rm -rf -- "${found[@]}" 2>/dev/null || true
  echo "the build left what no build makes: $(shown "${found[@]:0:5}" | paste -sd ' ')"
  return 1
}
