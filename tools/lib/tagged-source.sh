# The source archive compared with the checkout the tools run from, before
# anything of the release runs: it must be, byte for byte, the archive of
# the commit that the tag vVERSION names, an annotated tag signed by a key
# of the release's keyring, and the build record must name that commit.
# Sourced, after report.sh and signatures.sh; run from the checkout's top.
# shellcheck shell=bash

# Unsets every GIT_* variable the caller's shell set, so that git reads
# the checkout the tools run from and nothing else, for the rest of the run.
forget_callers_git() {
  local variable
  for variable in $(compgen -e GIT_ || true); do
    unset "$variable"
  done
}

# Compares the source archive $1 (named $2), of the release VERSION $3,
# whose build record ($5) names the commit $4, with the checkout; $6 a
# folder of the run's own, $7 the keyring as openpgp_keyring writes it,
# named $8. git reads only this checkout, whatever GIT_* the caller's shell
# sets (forget_callers_git), and reads it whoever owns it (safe.directory),
# as the caller asked by running its tools; a checkout git still cannot
# read fails the run.
compare_with_tag() {
  local archive=$1 source=$2 version=$3 commit=$4 buildinfo=$5 dir=$6 keyring=$7 keyring_name=$8
  local top tagged remade
  forget_callers_git
  export GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=safe.directory GIT_CONFIG_VALUE_0=$PWD
  top=$(git rev-parse --show-toplevel 2>"$dir/git.log") ||
    fail "$source" "git cannot read the checkout $PWD, so $source cannot be compared with it: $(head -n 1 "$dir/git.log")"
  [[ $top == "$PWD" ]] || fail "$source" "git reads $top, not the checkout $PWD"
  tagged=$(git rev-parse --verify --quiet "refs/tags/v$version^{commit}") ||
    fail "$source" "no tag v$version in the checkout $PWD names a commit, so $source cannot be compared with the release's: fetch the release's tags"
  # The tag is the maintainers' word for the commit: an annotated tag
  # that a key of the keyring signed, its signature over the tag object
  # before it.
  [[ $(git cat-file -t "refs/tags/v$version") == tag ]] ||
    fail "v$version" "the tag is not signed: it is a lightweight tag, which anyone with the checkout can make (the maintainers sign theirs with git tag -s)"
  git cat-file tag "refs/tags/v$version" >"$dir/tag-object"
  sed '/^-----BEGIN PGP SIGNATURE-----$/,$d' "$dir/tag-object" >"$dir/tag"
  sed -n '/^-----BEGIN PGP SIGNATURE-----$/,$p' "$dir/tag-object" >"$dir/tag.asc"
  [[ -s $dir/tag.asc ]] ||
    fail "v$version" "the tag is not signed (the maintainers sign theirs with git tag -s)"
  check_signature "$keyring" "$dir/tag.asc" "$dir/tag" "v$version" "$keyring_name"
  ok "v$version" "a tag of commit $tagged, signed by a key in $keyring_name"
  [[ $tagged == "$commit" ]] ||
    fail "$buildinfo" "records commit $commit, but the tag v$version names $tagged"
  remade=$(tools/source-archive.sh "$dir/archived" "$commit") ||
    fail "$source" "the checkout could not make the source archive of $commit again"
  cmp -s "$remade" "$archive" ||
    fail "$source" "not the source archive of commit $commit, which the tag v$version names"
  ok "$source" "the source archive of commit $commit, which the tag v$version names, as this checkout makes it"
  unset GIT_CONFIG_COUNT GIT_CONFIG_KEY_0 GIT_CONFIG_VALUE_0
}
