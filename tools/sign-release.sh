#!/usr/bin/env bash
# Usage: sign-release.sh OUTDIR
# Builds the release files of the checkout's commit and signs them, for the
# maintainers who hold the keys. Writes into OUTDIR, all at the end or not
# at all: the Linux archive, plane-VERSION-win32.zip holding point.exe
# Authenticode-signed (SHA-256, signed at the release's time, the commit's
# or SOURCE_DATE_EPOCH), point.exe.sig (the detached signature, which
# attaches to point.exe rebuilt from the commit), SHA256SUMS of those three
# and SHA256SUMS.asc, an armored OpenPGP signature of it.
#
# The keys come from the environment: PLANE_SIGN_CERT and PLANE_SIGN_KEY,
# the code-signing certificate and its key (PEM files), PLANE_SIGN_PASS_FILE,
# a file holding the key's passphrase when it has one, and PLANE_GPG_KEY, a
# key in the caller's GnuPG home. With PLANE_SIGN_TIMESTAMP_URL, the
# signature is also time-stamped by that RFC 3161 server (and then differs
# from one signing to the next). PLANE_RELEASE_WORK names a folder to build
# in and keep; a temporary one otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() { echo "sign-release: $*" >&2; exit 1; }
[[ $# -eq 1 && -n $1 ]] || { echo "usage: $0 OUTDIR" >&2; exit 2; }
outdir=$1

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
for tool in git osslsigncode gpg; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/install-deps.sh installs it); nothing was written"
done
git rev-parse --git-dir >/dev/null 2>&1 || fail "$(pwd) is not a git checkout, so it has no commit to sign; nothing was written"
[[ -z $(git status --porcelain) ]] ||
  fail "the tree has changes that are not committed, so the files would not be its commit's: commit or stash them first (git status); nothing was written"

staging=$(mktemp -d "${TMPDIR:-/tmp}/plane-sign.XXXXXX")
trap 'rm -rf "$staging"' EXIT
work=${PLANE_RELEASE_WORK:-$staging/build}
# The build signs point.exe before it makes the ZIP, and writes
# point.exe.sig and SHA256SUMS beside the packages.
export PLANE_SIGN_CERT PLANE_SIGN_KEY
[[ -n ${PLANE_SIGN_PASS_FILE:-} ]] && export PLANE_SIGN_PASS_FILE
[[ -n ${PLANE_SIGN_TIMESTAMP_URL:-} ]] && export PLANE_SIGN_TIMESTAMP_URL
unset PLANE_ATTACH_SIGNATURE
mapfile -t built < <(tools/build-release.sh "$work")
[[ ${#built[@]} -eq 3 ]] || fail "the release build failed; nothing was written"
archive=${built[0]} zip=${built[1]}
packages=$(dirname "$archive")
[[ -f $packages/point.exe.sig ]] || fail "the release build wrote no point.exe.sig; nothing was written"

out=$staging/out
mkdir "$out"
cp "$archive" "$zip" "$packages/point.exe.sig" "$packages/SHA256SUMS" "$out/"
gpg --batch --yes --armor --local-user "$PLANE_GPG_KEY" --detach-sign \
  --output "$out/SHA256SUMS.asc" "$out/SHA256SUMS" ||
  fail "gpg could not sign SHA256SUMS with $PLANE_GPG_KEY; nothing was written"

# Into OUTDIR by renames within it, so that no file there is ever half
# written.
mkdir -p "$outdir"
landing=$(mktemp -d "$outdir/.sign-release.XXXXXX")
trap 'rm -rf "$staging" "$landing"' EXIT
cp -p "$out"/* "$landing/"
for file in "$landing"/*; do
  mv -f "$file" "$outdir/"
done
(cd "$outdir" && ls -1 "$(basename "$archive")" "$(basename "$zip")" point.exe.sig SHA256SUMS SHA256SUMS.asc)
