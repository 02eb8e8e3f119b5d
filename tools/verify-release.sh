#!/usr/bin/env bash
# Usage: verify-release.sh [--fresh-root | --unsandboxed] DIR KEYRING CAFILE
# Checks a release folder DIR, as downloaded, and rebuilds it. Each file of
# DIR is read once, into a folder of this run's own, and checked and used
# only there (tools/release_files.py): SHA256SUMS.asc must be a good
# signature of SHA256SUMS by a key in KEYRING (armored or binary) that is
# valid now, neither revoked nor expired; SHA256SUMS must list the files of
# one release and nothing else, each matching; plane-VERSION.tar.gz.asc
# must be such a signature of the source archive; the build record,
# plane-VERSION.buildinfo, must be as tools/buildinfo.py writes one, with
# the files' checksums. Run from a checkout, the source archive must then
# be, byte for byte, the archive of the commit that the tag vVERSION names,
# and the record must name that commit, before anything of the release
# runs or any root is made; run from a tree that is no checkout, it says
# that it could not compare them. Then it names each package whose
# version here is not the one recorded, unpacks the source archive (plain
# files and folders only, within a size bound) and rebuilds the release
# from it with this tree's own tools/build-release.sh: the Linux archive
# must be the released one byte for byte, point.exe.sig attached to the
# rebuilt point.exe must give exactly the released ZIP's point.exe, with an
# Authenticode signature that verifies against CAFILE, and the ZIP must be
# the rebuilt one with that point.exe. The rebuild runs the source
# archive's build files, in a sandbox (below): docs/releases.md says what
# that trusts.
#
# With --fresh-root (mmdebstrap and bubblewrap, no root needed), once the
# signatures and the source have been checked here, the checks run again,
# from the start, in a fresh root of the Debian release that the record
# names, with its packages at their recorded versions: a rebuild there gives
# the release's bytes where this machine's packages would not. The root is
# made by mmdebstrap (in a user namespace where the caller is not root),
# and the checks run in it under bubblewrap as an unprivileged user, in
# namespaces of their own (a /proc and /dev of their own, no network),
# seeing of this machine only this tree's tools, the release and the keys,
# read-only.
#
# The rebuild runs the source archive's build files, always in a sandbox
# (tools/lib/sandbox.sh): an unprivileged user, never root's uid, in
# namespaces of its own, with a /proc, /dev and /tmp of its own, no
# network, of this machine only /usr and a few files of /etc, read-only,
# and the build folder, under limits, and nothing of the caller's
# environment; the tag must be signed by a key of KEYRING. Where the
# machine gives no user namespace (a chroot) that fails the run, unless
# --unsandboxed says to rebuild as the caller, outside one.
#
# --inside-fresh-root is the option that run in a fresh root is given, by
# the run that made the root, which compared the source before.
#
# Prints a line a file; ends non-zero, with a line `FAIL FILE: why`, at the
# first that does not hold. Writes nothing into DIR, and nothing that
# outlives the run but the build, in PLANE_RELEASE_WORK when it is set:
# a folder that this tool made before, an empty one, or none yet.
set -euo pipefail

# What the caller's shell sets changes nothing here: the run in a fresh
# root is told so by its own option, which that run alone is given; git
# reads this checkout alone (forget_callers_git, below).
unset PLANE_VERIFY_IN_ROOT
mode=sandboxed fresh_root=false
if [[ ${1:-} == --fresh-root ]]; then
  fresh_root=true
  shift
elif [[ ${1:-} == --unsandboxed ]]; then
  mode=unsandboxed
  shift
elif [[ ${1:-} == --inside-fresh-root ]]; then
  mode=inside
  shift
fi
[[ $# -eq 3 ]] || { echo "usage: $0 [--fresh-root | --unsandboxed] DIR KEYRING CAFILE" >&2; exit 2; }
# The paths exactly as the caller gave them, from the caller's folder.
dir=$1 keyring=$2 cafile=$3 given_work=${PLANE_RELEASE_WORK:-}
[[ $dir == /* ]] || dir=$PWD/$dir
[[ $keyring == /* ]] || keyring=$PWD/$keyring
[[ $cafile == /* ]] || cafile=$PWD/$cafile
[[ -z $given_work || $given_work == /* ]] || given_work=$PWD/$given_work
[[ -z ${TMPDIR:-} || $TMPDIR == /* ]] || export TMPDIR=$PWD/$TMPDIR
cd "$(dirname "$0")/.."
# shellcheck source=lib/report.sh
. tools/lib/report.sh
# shellcheck source=lib/cleanup.sh
. tools/lib/cleanup.sh
# shellcheck source=lib/sandbox.sh
. tools/lib/sandbox.sh
# shellcheck source=lib/signatures.sh
. tools/lib/signatures.sh
# shellcheck source=lib/tagged-source.sh
. tools/lib/tagged-source.sh
forget_callers_git
# shellcheck source=lib/fresh-root.sh
. tools/lib/fresh-root.sh
# shellcheck source=lib/rebuild.sh
. tools/lib/rebuild.sh
# shellcheck source=lib/work-folder.sh
. tools/lib/work-folder.sh
# A step that fails without saying why still ends with a FAIL line.
trap 'status=$?; echo "FAIL verify-release: stopped at line $LINENO (exit $status)" >&2; exit "$status"' ERR

for tool in gpg gpgv osslsigncode sha256sum python3 cmake; do
  command -v "$tool" >/dev/null || fail "$tool" "not installed (tools/install-deps.sh release installs it)"
done
[[ -f $keyring && -r $keyring ]] || fail "$keyring" "no such keyring"
[[ -f $cafile && -r $cafile ]] || fail "$cafile" "no such CA certificate file"

# The run's work folder, removed however the run ends: release/ the copies
# of the release's files, public, readable by the sandbox's user (who is
# not the caller where the caller is root, and reaches what a sandbox is
# given in here by name alone); verifier/ the tools this run builds with,
# this tree's own, copied where that user reads them whoever owns the
# tree; keyring.gpg and ca.pem the keys.
work=$(mktemp -d "${TMPDIR:-/tmp}/plane-verify.XXXXXX" 2>/dev/null) ||
  fail "TMPDIR" "${TMPDIR:-/tmp} is no folder this run can make a folder of its own in"
[[ $work == /* ]] || work=$PWD/$work
on_exit rm -rf -- "$work"
chmod 711 "$work"
release=$work/release
mkdir -m 755 "$release" "$work/verifier" "$work/verifier/package"
cp -r -- tools "$work/verifier/tools"
cp -- package/release-files.txt "$work/verifier/package/"
cp -- "$keyring" "$work/keyring"
cp -- "$cafile" "$work/ca.pem"
chmod 644 "$work/keyring" "$work/ca.pem"
openpgp_keyring "$work/keyring" "$work/keyring.gpg" "$keyring"

# The signed list of sums, then what it lists, each copied here and checked
# against it (tools/release_files.py), then the source archive's signature
# and the build record.
name_of() { python3 tools/release_files.py name "$@"; }
sums=$(name_of sums) && sums_sig=$(name_of sums-signature) || exit 1
python3 tools/release_files.py copy "$dir" "$release" "$sums" "$sums_sig" || exit 1
check_signature "$work/keyring.gpg" "$release/$sums_sig" "$release/$sums" "$sums" "$keyring"
ok "$sums_sig" "a good signature of $sums by a key in $keyring"
taken=$(python3 tools/release_files.py take "$dir" "$release") || exit 1
declare -A named=()
while read -r kind name; do
  named[$kind]=$name
done <<<"$taken"
ok "$sums" "each of its $(grep -c '' <<<"$taken") files matches it"
source=${named[source]}
check_signature "$work/keyring.gpg" "$release/${named[source-signature]}" "$release/$source" \
  "$source" "$keyring"
ok "${named[source-signature]}" "a good signature of $source by a key in $keyring"
buildinfo=${named[buildinfo]}
read -r _ version <<<"$(python3 tools/release_files.py kind "$source")"
python3 tools/buildinfo.py check "$release/$buildinfo" --version "$version" --folder "$release" \
  --file "$source" --file "${named[archive]}" --file "${named[zip]}" --file "${named[signature]}" ||
  exit 1
record() { python3 tools/buildinfo.py field "$release/$buildinfo" "$1"; }
commit=$(record Git-Commit)
debian=$(record Build-Release)
ok "$buildinfo" "the build record of commit $commit on Debian $debian, the files as released"

# The source compared with this checkout's tagged commit first, before
# anything of the release runs or any root is made.
if [[ $mode == inside ]]; then
  echo "note: $source was compared before the root was made"
elif [[ -e .git ]]; then
  mkdir -m 700 "$work/tag"
  compare_with_tag "$release/$source" "$source" "$version" "$commit" "$buildinfo" "$work/tag" \
    "$work/keyring.gpg" "$keyring"
else
  echo "note: $(pwd) is no checkout, so $source is not compared with a commit: the rebuild builds what the archive holds, which its signature vouches for"
fi

if $fresh_root; then
  check_in_fresh_root "$work" "$debian" "$release/$buildinfo" "$dir"
  exit 0
fi

# The packages that made the release and are another version here: the
# rebuild may differ for them.
differing=$(python3 tools/buildinfo.py differences "$release/$buildinfo")
if [[ -n $differing ]]; then
  while IFS= read -r line; do
    echo "differs $line"
  done <<<"$differing"
  advice="; --fresh-root rebuilds in a fresh Debian $debian root"
  [[ $mode == inside ]] && advice=", as the archive no longer has them"
  echo "note: $(grep -c '' <<<"$differing") of the packages that made the release differ here, so the rebuild may not match$advice"
fi

echo "rebuilding from $source with $(pwd)/tools/build-release.sh ..."
if [[ $mode == sandboxed ]]; then
  command -v bwrap >/dev/null || fail "$dir" "the rebuild runs in a sandbox of bubblewrap's, which is not installed (tools/install-deps.sh release installs it)"
  sandbox host true 2>"$work/bwrap.log" ||
    fail "$dir" "bubblewrap cannot make a sandbox here ($(head -n 1 "$work/bwrap.log")): --unsandboxed rebuilds as you, outside one"
fi
build=${given_work:-$work/build}
claim_work_folder "$build" 2>"$work/claim" || fail "PLANE_RELEASE_WORK" "$(cat "$work/claim")"
# No one else may enter it; where the sandbox's user is not the caller, it
# may pass through to the build folder, which is that user's alone.
if [[ $mode == sandboxed && $(id -u) -eq 0 ]]; then
  chmod 711 "$build"
else
  chmod 700 "$build"
fi
rebuild_and_compare "$mode" "$build" "$work" "$source" "${named[archive]}" "${named[zip]}" \
  "${named[signature]}" "$buildinfo" "$cafile"
