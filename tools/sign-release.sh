#!/usr/bin/env bash
# Usage: sign-release.sh OUTDIR
# Builds the release files of the checkout's commit and signs them, for the
# maintainers who hold the keys. Writes into OUTDIR, all at the end or not
# at all: plane-VERSION.tar.gz, the source archive (tools/source-archive.sh),
# and plane-VERSION.tar.gz.asc, its armored OpenPGP signature; the Linux
# archive and plane-VERSION-win32.zip, built from the commit; the ZIP's
# point.exe Authenticode-signed (SHA-256, signed at the release's time,
# which is the commit's, as the source archive records it), and
# point.exe.sig, the detached signature, which attaches to point.exe
# rebuilt from the commit; plane-VERSION.buildinfo, the build's record
# (tools/buildinfo.py); SHA256SUMS of all of those, and SHA256SUMS.asc, an
# armored OpenPGP signature of it.
#
# The keys come from the environment: PLANE_SIGN_CERT and PLANE_SIGN_KEY,
# the code-signing certificate and its key (PEM files), PLANE_SIGN_PASS_FILE,
# a file holding the key's passphrase when it has one, and PLANE_GPG_KEY, a
# key in the caller's GnuPG home. With PLANE_SIGN_TIMESTAMP_URL, the
# signature is also time-stamped by that RFC 3161 server (and then differs
# from one signing to the next). PLANE_RELEASE_WORK names a folder to build
# in and keep (tools/build-release.sh says which it takes); a temporary one
# otherwise.
set -euo pipefail
# Debian's own tools make and record the release, whatever else PATH holds
# (pyenv's Python, pip's CMake), so that the build record names each.
export PATH=/usr/sbin:/usr/bin:/sbin:/bin

fail() { echo "sign-release: $*" >&2; exit 1; }
[[ $# -eq 1 && -n $1 ]] || { echo "usage: $0 OUTDIR" >&2; exit 2; }
# OUTDIR and PLANE_RELEASE_WORK as the caller gave them, from the caller's
# folder.
outdir=$1 work=${PLANE_RELEASE_WORK:-}
[[ $outdir == /* ]] || outdir=$PWD/$outdir
[[ -z $work || $work == /* ]] || work=$PWD/$work
cd "$(dirname "$0")/.."

missing=()
for name in PLANE_SIGN_CERT PLANE_SIGN_KEY PLANE_GPG_KEY; do
  [[ -n ${!name:-} ]] || missing+=("$name")
done
[[ ${#missing[@]} -eq 0 ]] || fail "missing ${missing[*]}: set them to the signing keys (see the comment at the top of $0); nothing was written"
for name in PLANE_SIGN_CERT PLANE_SIGN_KEY ${PLANE_SIGN_PASS_FILE:+PLANE_SIGN_PASS_FILE}; do
  [[ -f ${!name} && -r ${!name} ]] || fail "$name names ${!name}, which is not a readable file; nothing was written"
done
if [[ -n ${PLANE_SIGN_TIMESTAMP_URL:-} ]]; then
  [[ $PLANE_SIGN_TIMESTAMP_URL =~ ^https?://[^[:space:]]+$ ]] ||
    fail "PLANE_SIGN_TIMESTAMP_URL is not an http or https URL; nothing was written"
fi
for tool in git osslsigncode gpg python3 sha256sum; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/install-deps.sh installs it); nothing was written"
done
git rev-parse --git-dir >/dev/null 2>&1 || fail "$(pwd) is not a git checkout, so it has no commit to sign; nothing was written"
[[ -z $(git status --porcelain) ]] ||
  fail "the tree has changes that are not committed, so the files would not be its commit's: commit or stash them first (git status); nothing was written"

commit=$(git rev-parse HEAD)
epoch=$(git log -1 --format=%ct)
# The time the release files carry is the one the source archive records,
# so that a build from it gives them again.
if [[ -n ${SOURCE_DATE_EPOCH:-} && $SOURCE_DATE_EPOCH != "$epoch" ]]; then
  fail "SOURCE_DATE_EPOCH is $SOURCE_DATE_EPOCH, but a release carries its commit's time, $epoch, which its source archive records: unset it; nothing was written"
fi
unset SOURCE_DATE_EPOCH

staging=$(mktemp -d "${TMPDIR:-/tmp}/plane-sign.XXXXXX")
trap 'rm -rf "$staging"' EXIT
work=${work:-$staging/build}
# The build signs point.exe before it makes the ZIP, and writes
# point.exe.sig and SHA256SUMS beside the packages.
export PLANE_SIGN_CERT PLANE_SIGN_KEY
[[ -n ${PLANE_SIGN_PASS_FILE:-} ]] && export PLANE_SIGN_PASS_FILE
[[ -n ${PLANE_SIGN_TIMESTAMP_URL:-} ]] && export PLANE_SIGN_TIMESTAMP_URL
unset PLANE_ATTACH_SIGNATURE
made=$(tools/build-release.sh "$work") || fail "the release build failed; nothing was written"
mapfile -t built <<<"$made"
[[ ${#built[@]} -eq 3 ]] || fail "the release build listed no three files; nothing was written"
archive=${built[0]} zip=${built[1]}
packages=$(dirname "$archive")
# The release's file names, from its one list of them.
name_of() { python3 tools/release_files.py name "$@"; }
signature=$(name_of signature) || fail "tools/release_files.py names no signature; nothing was written"
[[ -f $packages/$signature ]] || fail "the release build wrote no $signature; nothing was written"

out=$staging/out
mkdir "$out"
tarball=$(tools/source-archive.sh "$out" "$commit") ||
  fail "the source archive could not be made; nothing was written"
cp "$archive" "$zip" "$packages/$signature" "$out/"
read -r _ version <<<"$(python3 tools/release_files.py kind "$(basename "$tarball")")"
tools/buildinfo.py write "$out/$(name_of buildinfo "$version")" "$work/program" "$work/program-win32" \
  --version "$version" --commit "$commit" --epoch "$epoch" \
  --file "$tarball" --file "$archive" --file "$zip" --file "$packages/$signature" ||
  fail "the build record could not be written; nothing was written"
# sign FILE SIGNATURE: SIGNATURE, beside FILE, FILE's armored signature.
sign() {
  gpg --batch --yes --armor --local-user "$PLANE_GPG_KEY" --detach-sign \
    --output "$(dirname "$1")/$2" "$1" ||
    fail "gpg could not sign $(basename "$1") with $PLANE_GPG_KEY; nothing was written"
}
sign "$tarball" "$(name_of source-signature "$version")"
sums=$(name_of sums)
(cd "$out" && export LC_ALL=C && sha256sum -- * >"$staging/$sums") && mv "$staging/$sums" "$out/"
sign "$out/$sums" "$(name_of sums-signature)"

# Into OUTDIR by renames within it, so that no file there is ever half
# written.
mkdir -p "$outdir"
landing=$(mktemp -d "$outdir/.sign-release.XXXXXX")
trap 'rm -rf "$staging" "$landing"' EXIT
cp -p "$out"/* "$landing/"
for file in "$landing"/*; do
  mv -f "$file" "$outdir/"
done
(cd "$out" && LC_ALL=C ls -1)
