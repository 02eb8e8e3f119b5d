#!/usr/bin/env bash
# Usage: source-archive.sh OUTDIR [COMMIT]
# Writes OUTDIR/plane-VERSION.tar.gz, the tree of COMMIT (HEAD by default)
# under plane-VERSION/, VERSION being the one that commit's CMakeLists.txt
# gives, and prints its path. The same commit gives the same bytes from any
# clone, folder, umask, time zone or locale: git archive lists the members
# in the order of their names, owned by root (0:0), each with the commit's
# time, and fills in cmake/archived-commit.txt; gzip records no name or
# time. Settings of the caller's git that would change the bytes are
# overridden.
set -euo pipefail
cd "$(dirname "$0")/.."

[[ $# -ge 1 && $# -le 2 && -n $1 ]] || { echo "usage: $0 OUTDIR [COMMIT]" >&2; exit 2; }
outdir=$1 commit=${2:-HEAD}
fail() { echo "source-archive: $*" >&2; exit 1; }

commit=$(git rev-parse --verify --quiet "$commit^{commit}") ||
  fail "${2:-HEAD} is not a commit of $(pwd)"
version=$(git show "$commit:CMakeLists.txt" |
  sed -n '/^project(plane$/,/)/s/^ *VERSION \([0-9][0-9.]*\)$/\1/p')
[[ -n $version ]] || fail "the CMakeLists.txt of $commit gives plane no VERSION"

file=$(python3 tools/release_files.py name source "$version") || fail "no name for the source archive"
mkdir -p "$outdir"
partial=$(mktemp "$outdir/.$file.XXXXXX")
trap 'rm -f "$partial"' EXIT
git -c tar.umask=0022 -c core.autocrlf=false -c core.eol=lf -c core.attributesFile=/dev/null \
  archive --format=tar --prefix="plane-$version/" "$commit" | gzip -9 -n >"$partial"
chmod 0644 "$partial"
mv -f "$partial" "$outdir/$file"
echo "$outdir/$file"
