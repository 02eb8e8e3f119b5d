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
# root is told so by its own option, which that run alone is given.
unset PLANE_VERIFY_IN_ROOT
fresh_root=false sandboxed=true inside=false
if [[ ${1:-} == --fresh-root ]]; then
  fresh_root=true
  shift
elif [[ ${1:-} == --unsandboxed ]]; then
  sandboxed=false
  shift
elif [[ ${1:-} == --inside-fresh-root ]]; then
  inside=true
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
# shellcheck source=lib/sandbox.sh
. tools/lib/sandbox.sh
# Every line said of a file shows its control characters as `?`: names and
# messages may come from what a release or its build brings.
fail() { shown "FAIL $1: $2" >&2; exit 1; }
ok() { shown "ok   $1: $2"; }
# A step that fails without saying why still ends with a FAIL line.
trap 'status=$?; echo "FAIL verify-release: stopped at line $LINENO (exit $status)" >&2; exit "$status"' ERR
# The compilers that a program names as its makers ("GCC: (Debian 14.2.0-19)
# 14.2.0"), one line; empty when it names none.
compilers() { { grep -a -o -E 'GCC: \([^)]*\) [^[:cntrl:]]*' "$1" || true; } | sort -u | paste -sd ';'; }
# Fails for FILE, saying so, when the released program and the rebuilt one
# were made by different compilers: then they differ for that reason alone.
same_compilers() {
  local released rebuilt
  released=$(compilers "$2") rebuilt=$(compilers "$3")
  [[ $released == "$rebuilt" ]] ||
    fail "$1" "made by another compiler than this machine's, so no rebuild here can match it: released ${released:-unknown}, here ${rebuilt:-unknown}; --fresh-root rebuilds with the recorded Debian release's packages"
}

for tool in gpg gpgv osslsigncode sha256sum python3 cmake; do
  command -v "$tool" >/dev/null || fail "$tool" "not installed (tools/install-deps.sh release installs it)"
done
[[ -f $keyring && -r $keyring ]] || fail "$keyring" "no such keyring"
[[ -f $cafile && -r $cafile ]] || fail "$cafile" "no such CA certificate file"

work=$(mktemp -d "${TMPDIR:-/tmp}/plane-verify.XXXXXX" 2>/dev/null) ||
  fail "TMPDIR" "${TMPDIR:-/tmp} is no folder this run can make a folder of its own in"
[[ $work == /* ]] || work=$PWD/$work
# The sandbox's user, who is not the caller where the caller is root,
# reaches what a sandbox is given in here by name alone.
chmod 711 "$work"
# The work folder, a fresh root in it, is removed however the run ends, by
# the clean-up that tools/lib/debian-root.sh runs (which unmounts a root
# named `root`; a fresh root here has no mounts, and is named `fresh`). A
# root made in a user namespace by another user than root holds files of
# that namespace's users, removed in one like it.
fresh=""
cleanup() {
  if [[ -n $fresh && -d $fresh && $(id -u) -ne 0 ]]; then
    unshare --map-root-user --map-auto -- rm -rf -- "$fresh" 2>/dev/null || true
  fi
  rm -rf -- "$work"
}
# shellcheck source=lib/debian-root.sh
. tools/lib/debian-root.sh
remove_root_on_exit

# The release's files, public, readable by the sandbox's user; the tools
# this run builds with, this tree's own, copied where that user reads them
# whoever owns the tree.
release=$work/release
mkdir -m 755 "$release" "$work/verifier" "$work/verifier/package"
mkdir -m 700 "$work/gnupg"
cp -r -- tools "$work/verifier/tools"
cp -- package/release-files.txt "$work/verifier/package/"
cp -- "$keyring" "$work/keyring"
cp -- "$cafile" "$work/ca.pem"
chmod 644 "$work/keyring" "$work/ca.pem"
# gpgv reads binary keyrings only.
if grep -q -- "-----BEGIN PGP PUBLIC KEY BLOCK-----" "$work/keyring"; then
  GNUPGHOME=$work/gnupg gpg --batch --quiet --dearmor <"$work/keyring" >"$work/keyring.gpg" ||
    fail "$keyring" "not an OpenPGP keyring"
else
  cp "$work/keyring" "$work/keyring.gpg"
fi

# Passes when the copy $1 is one good signature of the copy $2 by a key of
# the keyring that is valid now, made no later than now; fails naming $3,
# saying why, otherwise. gpgv's exit status alone passes a revoked or
# expired key: its status lines tell.
signed() {
  local sig=$1 file=$2 name=$3 status=0 line good=0 signatures=0 made="" why=""
  local -a word
  GNUPGHOME=$work/gnupg gpgv --status-fd 3 --keyring "$work/keyring.gpg" \
    "$release/$sig" "$release/$file" 3>"$work/status" >"$work/gpgv.log" 2>&1 || status=$?
  while IFS= read -r line || [[ -n $line ]]; do
    read -r -a word <<<"$line"
    [[ ${#word[@]} -ge 2 && ${word[0]} == "[GNUPG:]" ]] || continue
    case ${word[1]} in
      NEWSIG) signatures=$((signatures + 1)) ;;
      GOODSIG) good=$((good + 1)) ;;
      VALIDSIG) made=${word[4]:-} ;;
      REVKEYSIG) why="it is made by a key that is revoked" ;;
      EXPKEYSIG) why="it is made by a key that has expired" ;;
      EXPSIG) why="the signature has expired" ;;
      BADSIG) why="a BAD signature" ;;
      NO_PUBKEY) why="made by no key in $keyring" ;;
      ERRSIG) [[ -n $why ]] || why="no key in $keyring that is valid now can check it" ;;
    esac
  done <"$work/status"
  [[ $signatures -le 1 ]] || why="it holds $signatures signatures, where one is made"
  if [[ -z $why && ($status -ne 0 || $good -ne 1 || ! $made =~ ^[0-9]+$) ]]; then
    why="not a good signature"
  fi
  if [[ -z $why && $made -gt $(($(date +%s) + 600)) ]]; then
    why="it is dated $(date -u -d "@$made" '+%Y-%m-%d %H:%M UTC'), later than now"
  fi
  [[ -z $why ]] ||
    fail "$name" "$sig is not a good signature of it by a key in $keyring: $why$(
      line=$(grep -m1 -E 'gpgv: (key|BAD|Can.t|WARNING|Note)' "$work/gpgv.log" || true)
      [[ -z $line ]] || echo " ($line)")"
}

# The release's file names, from its one list of them.
name_of() { python3 tools/release_files.py name "$@"; }
sums=$(name_of sums) && sums_sig=$(name_of sums-signature) || exit 1
python3 tools/release_files.py copy "$dir" "$release" "$sums" "$sums_sig" || exit 1
signed "$sums_sig" "$sums" "$sums"
ok "$sums_sig" "a good signature of $sums by a key in $keyring"

# What SHA256SUMS lists, each copied here and checked against it.
taken=$(python3 tools/release_files.py take "$dir" "$release") || exit 1
source="" source_sig="" archive="" zip="" sig="" buildinfo="" count=0
while read -r kind name; do
  count=$((count + 1))
  case $kind in
    source) source=$name ;;
    source-signature) source_sig=$name ;;
    archive) archive=$name ;;
    zip) zip=$name ;;
    signature) sig=$name ;;
    buildinfo) buildinfo=$name ;;
  esac
done <<<"$taken"
ok "$sums" "each of its $count files matches it"

signed "$source_sig" "$source" "$source"
ok "$source_sig" "a good signature of $source by a key in $keyring"

read -r _ version <<<"$(python3 tools/release_files.py kind "$source")"
python3 tools/buildinfo.py check "$release/$buildinfo" --version "$version" --folder "$release" \
  --file "$source" --file "$archive" --file "$zip" --file "$sig" || exit 1
record() { python3 tools/buildinfo.py field "$release/$buildinfo" "$1"; }
commit=$(record Git-Commit)
debian=$(record Build-Release)
ok "$buildinfo" "the build record of commit $commit on Debian $debian, the files as released"

# The source archive compared with the checkout this tool runs from, first,
# before anything of the release runs: it must be the archive of the
# commit that the tag vVERSION names, and the record must name that commit.
# git reads only this checkout, whatever GIT_* the caller's shell sets, and
# reads it whoever owns it (safe.directory), as the caller asked by running
# its tools; a checkout git still cannot read fails the run.
for variable in $(compgen -e GIT_ || true); do
  unset "$variable"
done
if $inside; then
  echo "note: $source was compared before the root was made"
elif [[ -e .git ]]; then
  export GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=safe.directory GIT_CONFIG_VALUE_0=$PWD
  top=$(git rev-parse --show-toplevel 2>"$work/git.log") ||
    fail "$source" "git cannot read the checkout $PWD, so $source cannot be compared with it: $(head -n 1 "$work/git.log")"
  [[ $top == "$PWD" ]] || fail "$source" "git reads $top, not the checkout $PWD"
  tagged=$(git rev-parse --verify --quiet "refs/tags/v$version^{commit}") ||
    fail "$source" "no tag v$version in the checkout $PWD names a commit, so $source cannot be compared with the release's: fetch the release's tags"
  # The tag is the maintainers' word for the commit: an annotated tag that
  # a key of the keyring signed, its signature over the tag object before it.
  [[ $(git cat-file -t "refs/tags/v$version") == tag ]] ||
    fail "v$version" "the tag is not signed: it is a lightweight tag, which anyone with the checkout can make (the maintainers sign theirs with git tag -s)"
  git cat-file tag "refs/tags/v$version" >"$work/tag-object"
  sed '/^-----BEGIN PGP SIGNATURE-----$/,$d' "$work/tag-object" >"$release/tag"
  sed -n '/^-----BEGIN PGP SIGNATURE-----$/,$p' "$work/tag-object" >"$release/tag.asc"
  [[ -s $release/tag.asc ]] ||
    fail "v$version" "the tag is not signed (the maintainers sign theirs with git tag -s)"
  signed tag.asc tag "v$version"
  ok "v$version" "a tag of commit $tagged, signed by a key in $keyring"
  [[ $tagged == "$commit" ]] ||
    fail "$buildinfo" "records commit $commit, but the tag v$version names $tagged"
  remade=$(tools/source-archive.sh "$work/archived" "$commit") ||
    fail "$source" "the checkout could not make the source archive of $commit again"
  cmp -s "$remade" "$release/$source" ||
    fail "$source" "not the source archive of commit $commit, which the tag v$version names"
  ok "$source" "the source archive of commit $commit, which the tag v$version names, as this checkout makes it"
  unset GIT_CONFIG_COUNT GIT_CONFIG_KEY_0 GIT_CONFIG_VALUE_0
else
  echo "note: $(pwd) is no checkout, so $source is not compared with a commit: the rebuild builds what the archive holds, which its signature vouches for"
fi

if $fresh_root; then
  for tool in mmdebstrap bwrap; do
    command -v "$tool" >/dev/null ||
      fail "$dir" "--fresh-root needs $tool (tools/install-deps.sh release installs it)"
  done
  # The record gives the release's name as a word of small letters alone.
  # The root is the run's own, in its private work folder, made by
  # mmdebstrap in a user namespace (no bind mount, no root needed), with
  # the release tools and each package at its recorded version where the
  # archive still has it.
  fresh=$work/root
  python3 tools/buildinfo.py pins "$release/$buildinfo" >"$work/pins"
  mapfile -t tools < <(tools/install-deps.sh --list rebuild)
  # A stable release as Debian gives it: with its updates, security
  # updates and backports, where the recorded packages may come from.
  main=${PLANE_DEBIAN_MIRROR:-http://deb.debian.org/debian}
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
  # and, read-only, this tree's tools, the release and the keys (in /tmp,
  # where their mount points can be made), and nothing of this environment.
  sandbox "$fresh" \
    --bind "$work/inner" /tmp/work --ro-bind "$work/verifier" /tmp/plane \
    --ro-bind "$release" /tmp/release \
    --ro-bind "$work/keyring.gpg" /tmp/keyring --ro-bind "$work/ca.pem" /tmp/ca.pem \
    --setenv PATH /usr/sbin:/usr/bin:/sbin:/bin --setenv TMPDIR /tmp/work \
    --setenv LANG C.UTF-8 --setenv PYTHONDONTWRITEBYTECODE 1 \
    --chdir /tmp/plane /tmp/plane/tools/verify-release.sh --inside-fresh-root /tmp/release \
    /tmp/keyring /tmp/ca.pem ||
    fail "$dir" "the checks failed in the fresh $debian root"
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
  $inside && advice=", as the archive no longer has them"
  echo "note: $(grep -c '' <<<"$differing") of the packages that made the release differ here, so the rebuild may not match$advice"
fi

# The release build of the unpacked source (tools/build-release.sh), which
# runs its build files: in the fresh root's sandbox as it is; here in one
# of its own (tools/lib/sandbox.sh), where it sees of this machine /usr,
# the few files of /etc its tools read, this tree's tools and the unpacked
# source, read-only, and writes the build folder alone; the signature it
# attaches, where it attaches one, and the CA file, read-only. What it
# prints goes to a log, shown when it fails, its control characters as `?`.
# The files it built are the lines of $work/built. Fails naming $1, saying
# $2, where the build fails, and naming PLANE_RELEASE_WORK where it left
# what no build makes (tools/lib/sandbox.sh), failed or not.
rebuild() {
  local status=0 left
  if $inside || ! $sandboxed; then
    tools/build-release.sh "$build/build" "$tree" >"$work/built" 2>"$work/build.log" || status=$?
  else
    local settings=()
    [[ -n ${PLANE_ATTACH_SIGNATURE:-} ]] &&
      settings=(--ro-bind "$PLANE_ATTACH_SIGNATURE" "$PLANE_ATTACH_SIGNATURE"
                --ro-bind "$PLANE_ATTACH_CAFILE" "$PLANE_ATTACH_CAFILE"
                --setenv PLANE_ATTACH_SIGNATURE "$PLANE_ATTACH_SIGNATURE"
                --setenv PLANE_ATTACH_CAFILE "$PLANE_ATTACH_CAFILE")
    sandbox host --ro-bind "$work/verifier" "$work/verifier" --ro-bind "$tree" "$tree" \
      --bind "$build/build" "$build/build" --setenv PATH /usr/sbin:/usr/bin:/sbin:/bin \
      "${settings[@]}" --chdir "$work/verifier" \
      "$work/verifier/tools/build-release.sh" "$build/build" "$tree" >"$work/built" \
      2>"$work/build.log" || status=$?
  fi
  if [[ $status -ne 0 ]]; then
    echo "the release build's last words:" >&2
    shown "$(tail -n 40 "$work/build.log")" | sed 's/^/  /' >&2
  fi
  left=$(sandbox_left_nothing "$build") || fail "PLANE_RELEASE_WORK" "$left"
  [[ $status -eq 0 ]] || fail "$1" "$2"
}

# Fails naming FILE unless the path $2 that the build gave is a plain
# file of the build folder: no link, FIFO or anything else that reading it
# would follow or wait on.
built_file() {
  [[ $2 == "$build/build/"* && -f $2 && ! -L $2 ]] ||
    fail "$1" "the release build gave $2, which is no plain file of its build folder"
}

echo "rebuilding from $source with $(pwd)/tools/build-release.sh ..."
if $sandboxed && ! $inside; then
  command -v bwrap >/dev/null || fail "$dir" "the rebuild runs in a sandbox of bubblewrap's, which is not installed (tools/install-deps.sh release installs it)"
  sandbox host true 2>"$work/bwrap.log" ||
    fail "$dir" "bubblewrap cannot make a sandbox here ($(head -n 1 "$work/bwrap.log")): --unsandboxed rebuilds as you, outside one"
fi
build=${given_work:-$work/build}
# shellcheck source=lib/work-folder.sh
. tools/lib/work-folder.sh
claim_work_folder "$build" 2>"$work/claim" || fail "PLANE_RELEASE_WORK" "$(cat "$work/claim")"
# No one else may enter it; where the sandbox's user is not the caller, it
# may pass through to the build folder, which is that user's alone.
if $sandboxed && ! $inside && [[ $(id -u) -eq 0 ]]; then
  chmod 711 "$build"
else
  chmod 700 "$build"
fi
# Unpacked afresh where it was before, its files with the times the archive
# gives them. The build folder a run before left is built on only where it
# was built from this very source archive, so that no other source's build
# carries anything into this one; otherwise it is made anew.
rm -rf "$build/source"
python3 tools/release_files.py unpack "$release/$source" "$source" "$build/source" \
  "${source%.tar.gz}" || exit 1
tree=$build/source/${source%.tar.gz}
source_sum=$(sha256sum <"$release/$source")
if [[ ! -f $build/built-from || $(<"$build/built-from") != "$source_sum" ]]; then
  rm -rf "$build/build" "$build/built-from"
fi
if $sandboxed && ! $inside; then
  sandbox_owns "$build/build"
  sandbox host --bind "$build/build" "$build/build" true 2>"$work/bwrap.log" ||
    fail "PLANE_RELEASE_WORK" "the sandbox's user (uid $(sandbox_host_uid)) cannot reach $build: name a folder under one that user may enter ($(head -n 1 "$work/bwrap.log"))"
else
  mkdir -p "$build/build"
fi
unset SOURCE_DATE_EPOCH PLANE_SIGN_CERT PLANE_SIGN_KEY PLANE_ATTACH_SIGNATURE PLANE_ATTACH_CAFILE
rebuild "$source" "the release build failed"
mapfile -t built <"$work/built"
[[ ${#built[@]} -eq 3 ]] || fail "$source" "the release build listed no three files"
built_file "$archive" "${built[0]}"
built_file "$zip" "${built[1]}"
built_file "$sig" "${built[2]}"
echo "$source_sum" >"$build/built-from"
rebuilt_archive=${built[0]} unsigned=${built[2]}

[[ $(basename "$rebuilt_archive") == "$archive" ]] ||
  fail "$archive" "this machine builds $(basename "$rebuilt_archive") instead: rebuild on the architecture the archive names"
if ! cmp -s "$rebuilt_archive" "$release/$archive"; then
  python3 tools/release_files.py member "$release/$archive" "$archive" bin/point "$work/released-point" ||
    exit 1
  python3 tools/release_files.py member "$rebuilt_archive" "$archive" bin/point "$work/rebuilt-point"
  same_compilers "$archive" "$work/released-point" "$work/rebuilt-point"
  fail "$archive" "not what $source builds: $(cmp "$rebuilt_archive" "$release/$archive" | sed 's/^[^ ]* [^ ]* //' || true)"
fi
ok "$archive" "$source rebuilds it byte for byte"

python3 tools/release_files.py zip-member "$release/$zip" "$zip" bin/point.exe "$work/released.exe" ||
  exit 1

# osslsigncode writes its output even when attaching fails.
if ! osslsigncode attach-signature -sigin "$release/$sig" -CAfile "$work/ca.pem" \
     -in "$unsigned" -out "$work/point.exe" >"$work/attach.log" 2>&1; then
  same_compilers "$sig" "$work/released.exe" "$unsigned"
  said=$(grep -m1 -iE 'unable|mismatch|error|fail' "$work/attach.log" || tail -n 1 "$work/attach.log")
  here=$(dpkg-query -W -f='${Version}' osslsigncode 2>/dev/null || echo unknown)
  pins=$(python3 tools/buildinfo.py pins "$release/$buildinfo")
  recorded=$(sed -n 's/^osslsigncode=//p' <<<"$pins")
  advice=""
  [[ -n $recorded && $recorded != "$here" ]] &&
    advice="; it was made with osslsigncode $recorded (the build record), and osslsigncode $here here may not read it: check with $recorded or later, or with --fresh-root"
  fail "$sig" "not a signature of the rebuilt point.exe that verifies against $cafile: ${said:-osslsigncode said nothing}$advice"
fi
osslsigncode verify -CAfile "$work/ca.pem" -in "$work/point.exe" >"$work/verify.log" 2>&1 ||
  fail "$sig" "the signed point.exe does not verify against $cafile"
ok "$sig" "attached to the rebuilt point.exe, its signature verifies against $cafile"

cmp -s "$work/released.exe" "$work/point.exe" ||
  fail "$zip" "its point.exe is not the rebuilt one with $sig attached"
# The ZIP made again, point.exe.sig attached to its point.exe as it is made.
PLANE_ATTACH_SIGNATURE=$release/$sig PLANE_ATTACH_CAFILE=$work/ca.pem \
  rebuild "$sig" "the release build could not attach it"
mapfile -t built <"$work/built"
built_file "$zip" "${built[1]}"
cmp -s "${built[1]}" "$release/$zip" ||
  fail "$zip" "its point.exe is the signed rebuild, but the rest is not what $source builds"
ok "$zip" "the ZIP $source builds, with the signed point.exe, byte for byte"
