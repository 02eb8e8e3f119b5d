# The checks run again, from the start, in a fresh root of the Debian
# release that a build record names, with its packages at their recorded
# versions where the archive still has them: made by mmdebstrap (in a user
# namespace where the caller is not root), and entered under bubblewrap as
# an unprivileged user in namespaces of its own. Sourced, after report.sh,
# cleanup.sh and sandbox.sh; run from the tools' tree.
# shellcheck shell=bash

# Removes the fresh root $1: one made in a user namespace by another user
# than root holds files of that namespace's users, removed in one like it.
remove_fresh_root() {
  [[ -d $1 ]] || return 0
  if [[ $(id -u) -ne 0 ]]; then
    unshare --map-root-user --map-auto -- rm -rf -- "$1" 2>/dev/null || true
  fi
  rm -rf -- "$1"
}

# Makes a fresh root in the run's work folder $1, of the Debian release $2
# with the packages the record $3 pins, and runs verify-release.sh of $1's
# copy of the tools again inside it, on $1's copies of the release, the
# keyring and the CA file (the layout that verify-release.sh gives $1);
# fails naming $4 where the root cannot be made or the checks fail there.
check_in_fresh_root() {
  local work=$1 debian=$2 record=$3 dir=$4 tool fresh=$1/root
  for tool in mmdebstrap bwrap; do
    command -v "$tool" >/dev/null ||
      fail "$dir" "--fresh-root needs $tool (tools/install-deps.sh release installs it)"
  done
  on_exit remove_fresh_root "$fresh"
  python3 tools/buildinfo.py pins "$record" >"$work/pins"
  local -a tools sources
  mapfile -t tools < <(tools/install-deps.sh --list rebuild)
  # A stable release as Debian gives it: with its updates, security
  # updates and backports, where the recorded packages may come from. The
  # record gives the release's name as a word of small letters alone.
  local main=${PLANE_DEBIAN_MIRROR:-http://deb.debian.org/debian}
  sources=("deb $main $debian main")
  [[ $debian == sid ]] || sources+=("deb $main $debian-updates main" "deb $main $debian-backports main"
    "deb http://deb.debian.org/debian-security $debian-security main")
  echo "making a fresh $debian root in $fresh ..."
  # The hook runs in mmdebstrap's namespace, with the root as $1.
  # shellcheck disable=SC2016
  PLANE_PIN_HOOK=$PWD/tools/lib/fresh-root-pins.sh PLANE_PINS=$work/pins \
    mmdebstrap --quiet --variant=apt --mode=unshare \
    --include="$(IFS=,; echo "${tools[*]}")" \
    --customize-hook='"$PLANE_PIN_HOOK" "$1" "$PLANE_PINS"' \
    "$debian" "$fresh" "${sources[@]}" </dev/null >"$work/mmdebstrap.log" 2>&1 ||
    fail "$dir" "mmdebstrap could not make a $debian root: $(tail -n 1 "$work/mmdebstrap.log")"
  grep '^note: ' "$work/mmdebstrap.log" || true
  mkdir -m 700 "$work/inner"
  sandbox_owns "$work/inner"
  echo "checking again in the $debian root, as an unprivileged user in namespaces of its own ..."
  # The checks run again in a sandbox: the root read-only, a /proc, /dev
  # and /tmp of their own, no network, of this machine only a work folder
  # and, read-only, the tools, the release and the keys (in /tmp, where
  # their mount points can be made), and nothing of this environment.
  sandbox "$fresh" \
    --bind "$work/inner" /tmp/work --ro-bind "$work/verifier" /tmp/plane \
    --ro-bind "$work/release" /tmp/release \
    --ro-bind "$work/keyring.gpg" /tmp/keyring --ro-bind "$work/ca.pem" /tmp/ca.pem \
    --setenv PATH /usr/sbin:/usr/bin:/sbin:/bin --setenv TMPDIR /tmp/work \
    --setenv LANG C.UTF-8 --setenv PYTHONDONTWRITEBYTECODE 1 \
    --chdir /tmp/plane /tmp/plane/tools/verify-release.sh --inside-fresh-root /tmp/release \
    /tmp/keyring /tmp/ca.pem ||
    fail "$dir" "the checks failed in the fresh $debian root"
}
