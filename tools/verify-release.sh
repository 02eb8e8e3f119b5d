#!/usr/bin/env bash
# Usage: verify-release.sh DIR KEYRING CAFILE
# Checks a release folder DIR, as downloaded, against this checkout of its
# commit: that SHA256SUMS.asc is a good signature of SHA256SUMS by a key in
# KEYRING (armored or binary), that every file matches SHA256SUMS, that the
# Linux archive rebuilt from the checkout is the released one byte for byte,
# that point.exe.sig attached to point.exe rebuilt from the checkout gives
# exactly the released ZIP's point.exe, with an Authenticode signature that
# verifies against CAFILE, and that the ZIP is the rebuilt one with that
# point.exe. Prints a line a file; ends non-zero, naming the file, at the
# first that does not match. Writes nothing into DIR, and nothing that
# outlives the run but the build (in PLANE_RELEASE_WORK when it is set).
set -euo pipefail
cd "$(dirname "$0")/.."

[[ $# -eq 3 ]] || { echo "usage: $0 DIR KEYRING CAFILE" >&2; exit 2; }
dir=$1 keyring=$2 cafile=$3
fail() { echo "FAIL $1: $2" >&2; exit 1; }
ok() { echo "ok   $1: $2"; }
# The compilers that a program names as its makers ("GCC: (Debian 14.2.0-19)
# 14.2.0"), one line.
compilers() { grep -a -o -E 'GCC: \([^)]*\) [^[:cntrl:]]*' "$1" | sort -u | paste -sd ';'; }
# Fails for FILE, saying so, when the released program and the rebuilt one
# were made by different compilers: then they differ for that reason alone.
same_compilers() {
  local released rebuilt
  released=$(compilers "$2") rebuilt=$(compilers "$3")
  [[ $released == "$rebuilt" ]] ||
    fail "$1" "made by another compiler than this machine's, so no rebuild here can match it: released ${released:-unknown}, here ${rebuilt:-unknown}; rebuild on the Debian release that docs/releases.md names"
}

for tool in gpg gpgv osslsigncode sha256sum unzip; do
  command -v "$tool" >/dev/null || fail "$tool" "not installed (tools/install-deps.sh installs it)"
done
[[ -f $keyring ]] || fail "$keyring" "no such keyring"
[[ -f $cafile ]] || fail "$cafile" "no such CA certificate file"
for name in SHA256SUMS SHA256SUMS.asc; do
  [[ -f $dir/$name ]] || fail "$name" "missing from $dir"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/plane-verify.XXXXXX")
trap 'rm -rf "$work"' EXIT

# gpgv reads binary keyrings only.
if grep -q -- "-----BEGIN PGP PUBLIC KEY BLOCK-----" "$keyring"; then
  GNUPGHOME=$work gpg --batch --quiet --dearmor <"$keyring" >"$work/keyring.gpg" ||
    fail "$keyring" "not an OpenPGP keyring"
else
  cp "$keyring" "$work/keyring.gpg"
fi
if ! GNUPGHOME=$work gpgv --keyring "$work/keyring.gpg" "$dir/SHA256SUMS.asc" "$dir/SHA256SUMS" \
     >"$work/gpgv.log" 2>&1; then
  fail "SHA256SUMS" "SHA256SUMS.asc is not a good signature of it by a key in $keyring: $(grep -m1 -E 'BAD signature|No public key|[Ii]nvalid|no valid' "$work/gpgv.log" || tail -n 1 "$work/gpgv.log")"
fi
ok "SHA256SUMS.asc" "a good signature of SHA256SUMS by a key in $keyring"

# Every line names a file of DIR, by a plain name; sha256sum checks them.
archive="" zip="" sig=""
while read -r sum name; do
  [[ $sum =~ ^[0-9a-f]{64}$ && $name =~ ^[A-Za-z0-9][A-Za-z0-9._+-]*$ ]] ||
    fail "SHA256SUMS" "a line that is not a SHA-256 and a file name: $sum $name"
  case "$name" in
    *.tar.gz) archive=$name ;;
    *-win32.zip) zip=$name ;;
    point.exe.sig) sig=$name ;;
  esac
done <"$dir/SHA256SUMS"
[[ -n $archive ]] || fail "SHA256SUMS" "lists no Linux archive"
[[ -n $zip ]] || fail "SHA256SUMS" "lists no Windows ZIP"
[[ -n $sig ]] || fail "SHA256SUMS" "lists no point.exe.sig"
if ! (cd "$dir" && sha256sum --strict --quiet -c SHA256SUMS) >"$work/sums.log" 2>&1; then
  name=$(sed -n 's/^\([^:]*\): FAILED.*$/\1/p' "$work/sums.log" | head -n 1)
  fail "${name:-SHA256SUMS}" "does not match SHA256SUMS: $(head -n 1 "$work/sums.log")"
fi
ok "SHA256SUMS" "each of $archive, $zip and $sig matches it"

echo "rebuilding from $(git rev-parse --short HEAD 2>/dev/null || echo 'the checkout') ..."
build=${PLANE_RELEASE_WORK:-$work/build}
unset PLANE_SIGN_CERT PLANE_SIGN_KEY PLANE_ATTACH_SIGNATURE PLANE_ATTACH_CAFILE
mapfile -t built < <(tools/build-release.sh "$build")
[[ ${#built[@]} -eq 3 ]] || fail "$(pwd)" "the release build failed"
rebuilt_archive=${built[0]} unsigned=${built[2]}

[[ $(basename "$rebuilt_archive") == "$archive" ]] ||
  fail "$archive" "this machine builds $(basename "$rebuilt_archive") instead: rebuild on the architecture the archive names"
if ! cmp -s "$rebuilt_archive" "$dir/$archive"; then
  mkdir "$work/released" "$work/rebuilt"
  tar -xzf "$dir/$archive" -C "$work/released" --wildcards '*/bin/point' 2>/dev/null || true
  tar -xzf "$rebuilt_archive" -C "$work/rebuilt" --wildcards '*/bin/point'
  same_compilers "$archive" "$(echo "$work"/released/*/bin/point)" "$(echo "$work"/rebuilt/*/bin/point)"
  fail "$archive" "not what the checkout builds: $(cmp "$rebuilt_archive" "$dir/$archive" | sed 's/^[^ ]* [^ ]* //')"
fi
ok "$archive" "the checkout rebuilds it byte for byte"

unzip -p "$dir/$zip" '*/bin/point.exe' >"$work/released.exe" 2>/dev/null ||
  fail "$zip" "holds no bin/point.exe"

# osslsigncode writes its output even when attaching fails.
if ! osslsigncode attach-signature -sigin "$dir/$sig" -CAfile "$cafile" \
     -in "$unsigned" -out "$work/point.exe" >"$work/attach.log" 2>&1; then
  same_compilers "$sig" "$work/released.exe" "$unsigned"
  fail "$sig" "not a signature of the rebuilt point.exe that verifies against $cafile: $(grep -m1 -iE 'mismatch|error|fail' "$work/attach.log")"
fi
osslsigncode verify -CAfile "$cafile" -in "$work/point.exe" >"$work/verify.log" 2>&1 ||
  fail "$sig" "the signed point.exe does not verify against $cafile"
ok "$sig" "attached to the rebuilt point.exe, its signature verifies against $cafile"

cmp -s "$work/released.exe" "$work/point.exe" ||
  fail "$zip" "its point.exe is not the rebuilt one with point.exe.sig attached"
# The ZIP made again, point.exe.sig attached to its point.exe as it is made.
mapfile -t built < <(PLANE_ATTACH_SIGNATURE=$(realpath "$dir/$sig") PLANE_ATTACH_CAFILE=$(realpath "$cafile") \
  tools/build-release.sh "$build")
[[ ${#built[@]} -eq 3 ]] || fail "$sig" "the release build could not attach it"
cmp -s "${built[1]}" "$dir/$zip" ||
  fail "$zip" "its point.exe is the signed rebuild, but the rest is not what the checkout builds"
ok "$zip" "the checkout's ZIP with the signed point.exe, byte for byte"
