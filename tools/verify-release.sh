#!/usr/bin/env bash
# Usage: verify-release.sh [--fresh-root] DIR KEYRING CAFILE
# Checks a release folder DIR, as downloaded: that SHA256SUMS.asc is a good
# signature of SHA256SUMS by a key in KEYRING (armored or binary), that
# every file matches SHA256SUMS, that plane-VERSION.tar.gz.asc is a good
# signature of the source archive by a key in KEYRING, and that the build
# record, plane-VERSION.buildinfo, gives the files' checksums; run from a
# checkout that holds the recorded commit, that the source archive is that
# commit's, byte for byte. Then it names each package whose version here
# is not the one recorded, and rebuilds the release from the source
# archive, unpacked: the Linux archive must be the released one byte for
# byte, point.exe.sig attached to the rebuilt point.exe must give exactly
# the released ZIP's point.exe, with an Authenticode signature that
# verifies against CAFILE, and the ZIP must be the rebuilt one with that
# point.exe. Runs from a checkout or from the unpacked source archive.
#
# With --fresh-root (as root, with debootstrap), the checks run again, from
# the start, in a fresh root of the Debian release that the record names,
# with its packages (tools/lib/debian-root.sh), once the signatures have
# been checked here: a rebuild there gives the release's bytes where this
# machine's packages would not.
#
# Prints a line a file; ends non-zero, naming the file, at the first that
# does not match. Writes nothing into DIR, and nothing that outlives the
# run but the build (in PLANE_RELEASE_WORK when it is set).
set -euo pipefail

fresh_root=false
if [[ ${1:-} == --fresh-root ]]; then
  fresh_root=true
  shift
fi
[[ $# -eq 3 ]] || { echo "usage: $0 [--fresh-root] DIR KEYRING CAFILE" >&2; exit 2; }
# The paths as the caller gave them, from the caller's folder.
dir=$(realpath -m -- "$1") keyring=$(realpath -m -- "$2") cafile=$(realpath -m -- "$3")
cd "$(dirname "$0")/.."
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
    fail "$1" "made by another compiler than this machine's, so no rebuild here can match it: released ${released:-unknown}, here ${rebuilt:-unknown}; --fresh-root rebuilds with the recorded Debian release's packages"
}

for tool in gpg gpgv osslsigncode sha256sum unzip python3 tar; do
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
source="" archive="" zip="" sig="" buildinfo=""
listed=()
while read -r sum name; do
  [[ $sum =~ ^[0-9a-f]{64}$ && $name =~ ^[A-Za-z0-9][A-Za-z0-9._+-]*$ ]] ||
    fail "SHA256SUMS" "a line that is not a SHA-256 and a file name: $sum $name"
  listed+=("$name")
  case "$name" in
    plane-[0-9]*-linux-*.tar.gz) archive=$name ;;
    plane-[0-9]*.tar.gz) source=$name ;;
    *-win32.zip) zip=$name ;;
    point.exe.sig) sig=$name ;;
    plane-[0-9]*.buildinfo) buildinfo=$name ;;
  esac
done <"$dir/SHA256SUMS"
[[ -n $source ]] || fail "SHA256SUMS" "lists no source archive"
[[ " ${listed[*]} " == *" $source.asc "* ]] || fail "SHA256SUMS" "lists no signature of $source"
[[ -n $buildinfo ]] || fail "SHA256SUMS" "lists no build record"
[[ -n $archive ]] || fail "SHA256SUMS" "lists no Linux archive"
[[ -n $zip ]] || fail "SHA256SUMS" "lists no Windows ZIP"
[[ -n $sig ]] || fail "SHA256SUMS" "lists no point.exe.sig"
if ! (cd "$dir" && sha256sum --strict --quiet -c SHA256SUMS) >"$work/sums.log" 2>&1; then
  name=$(sed -n 's/^\([^:]*\): FAILED.*$/\1/p' "$work/sums.log" | head -n 1)
  fail "${name:-SHA256SUMS}" "does not match SHA256SUMS: $(head -n 1 "$work/sums.log")"
fi
ok "SHA256SUMS" "each of its ${#listed[@]} files matches it"

if ! GNUPGHOME=$work gpgv --keyring "$work/keyring.gpg" "$dir/$source.asc" "$dir/$source" \
     >"$work/gpgv.log" 2>&1; then
  fail "$source" "$source.asc is not a good signature of it by a key in $keyring"
fi
ok "$source.asc" "a good signature of $source by a key in $keyring"

record() { python3 tools/buildinfo.py field "$dir/$buildinfo" "$1"; }
commit=$(record Git-Commit) || fail "$buildinfo" "names no commit"
debian=$(record Build-Release) || fail "$buildinfo" "names no Debian release"
while read -r sum size name; do
  [[ -f $dir/$name && $(sha256sum <"$dir/$name") == "$sum  -" && $(stat -c %s "$dir/$name") == "$size" ]] ||
    fail "$buildinfo" "records $name with another checksum or size than the released file's"
done < <(record Checksums-Sha256)
record Checksums-Sha256 | grep -q " $source\$" || fail "$buildinfo" "records no checksum of $source"
ok "$buildinfo" "the build record of commit $commit on Debian $debian, the files as released"

if $fresh_root; then
  [[ $(id -u) -eq 0 ]] || fail "$dir" "--fresh-root makes a root and mounts file systems into it, which takes root: run $0 as root"
  command -v debootstrap >/dev/null || fail "$dir" "--fresh-root needs debootstrap (tools/install-deps.sh installs it)"
  root=$(pwd)/build/verify-$debian/root
  # shellcheck source=lib/debian-root.sh
  . tools/lib/debian-root.sh
  trap 'remove_root "$root"; rm -rf "$work"' EXIT
  echo "making a fresh $debian root in $root ..."
  make_root "$debian" "$root" "$work/debootstrap.log" || fail "$dir" "no $debian root"
  copy_tree "$root/root/plane"
  cp -r "$dir" "$root/root/release"
  cp "$keyring" "$root/root/keyring"
  cp "$cafile" "$root/root/ca.pem"
  echo "checking again in the $debian root, with the recorded packages where the archive has them ..."
  # The release tools, then each package at its recorded version where the
  # archive still has it; the shell in the root expands what is quoted.
  # shellcheck disable=SC2016
  run_in_root "$root" /bin/bash -c 'cd /root/plane && tools/install-deps.sh release >/dev/null &&
    mapfile -t pins < <(python3 tools/buildinfo.py pins "/root/release/$1") &&
    apt=(env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends --allow-downgrades) &&
    { "${apt[@]}" "${pins[@]}" >/dev/null 2>&1 || for pin in "${pins[@]}"; do
        "${apt[@]}" "$pin" >/dev/null 2>&1 || echo "note: the archive no longer has $pin"; done; } &&
    PLANE_VERIFY_IN_ROOT=1 tools/verify-release.sh /root/release /root/keyring /root/ca.pem' bash "$buildinfo" ||
    fail "$dir" "the checks failed in the fresh $debian root"
  exit 0
fi

# A checkout that holds the commit makes its source archive again.
if [[ $(git rev-parse --show-toplevel 2>/dev/null) == "$(pwd)" ]] &&
   git cat-file -e "$commit^{commit}" 2>/dev/null; then
  remade=$(tools/source-archive.sh "$work/archived" "$commit") ||
    fail "$source" "the checkout could not make the source archive of $commit again"
  cmp -s "$remade" "$dir/$source" ||
    fail "$source" "not the source archive of commit $commit as this checkout makes it"
  ok "$source" "the source archive of commit $commit, as this checkout makes it"
fi

# The packages that made the release and are another version here: the
# rebuild may differ for them.
mapfile -t differing < <(python3 tools/buildinfo.py differences "$dir/$buildinfo")
for line in "${differing[@]}"; do
  echo "differs $line"
done
if [[ ${#differing[@]} -gt 0 ]]; then
  advice="; --fresh-root rebuilds in a fresh Debian $debian root"
  [[ -n ${PLANE_VERIFY_IN_ROOT:-} ]] && advice=", as the archive no longer has them"
  echo "note: ${#differing[@]} of the packages that made the release differ here, so the rebuild may not match$advice"
fi

echo "rebuilding from $source ..."
build=${PLANE_RELEASE_WORK:-$work/build}
# Unpacked afresh where it was before, its files with the times the archive
# gives them, so that a build of it made before is up to date.
rm -rf "$build/source"
mkdir -p "$build/source"
tar -xzf "$dir/$source" -C "$build/source"
tree=$build/source/${source%.tar.gz}
[[ -x $tree/tools/build-release.sh ]] || fail "$source" "holds no tools/build-release.sh under ${source%.tar.gz}/"
unset SOURCE_DATE_EPOCH PLANE_SIGN_CERT PLANE_SIGN_KEY PLANE_ATTACH_SIGNATURE PLANE_ATTACH_CAFILE
made=$("$tree/tools/build-release.sh" "$build/build") || fail "$source" "the release build failed"
mapfile -t built <<<"$made"
[[ ${#built[@]} -eq 3 ]] || fail "$source" "the release build listed no three files"
rebuilt_archive=${built[0]} unsigned=${built[2]}

[[ $(basename "$rebuilt_archive") == "$archive" ]] ||
  fail "$archive" "this machine builds $(basename "$rebuilt_archive") instead: rebuild on the architecture the archive names"
if ! cmp -s "$rebuilt_archive" "$dir/$archive"; then
  mkdir "$work/released" "$work/rebuilt"
  tar -xzf "$dir/$archive" -C "$work/released" --wildcards '*/bin/point' 2>/dev/null ||
    fail "$archive" "holds no bin/point, which the rebuilt archive holds"
  tar -xzf "$rebuilt_archive" -C "$work/rebuilt" --wildcards '*/bin/point'
  same_compilers "$archive" "$(echo "$work"/released/*/bin/point)" "$(echo "$work"/rebuilt/*/bin/point)"
  fail "$archive" "not what $source builds: $(cmp "$rebuilt_archive" "$dir/$archive" | sed 's/^[^ ]* [^ ]* //')"
fi
ok "$archive" "$source rebuilds it byte for byte"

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
made=$(PLANE_ATTACH_SIGNATURE=$(realpath "$dir/$sig") PLANE_ATTACH_CAFILE=$(realpath "$cafile") \
  "$tree/tools/build-release.sh" "$build/build") || fail "$sig" "the release build could not attach it"
mapfile -t built <<<"$made"
cmp -s "${built[1]}" "$dir/$zip" ||
  fail "$zip" "its point.exe is the signed rebuild, but the rest is not what $source builds"
ok "$zip" "the ZIP $source builds, with the signed point.exe, byte for byte"
