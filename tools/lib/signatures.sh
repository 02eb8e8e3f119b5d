# Whether a file carries one good OpenPGP signature by a key of a keyring,
# valid now: gpgv's exit status alone passes a revoked or expired key, so
# its status lines are read. Sourced, after report.sh (fail).
# shellcheck shell=bash

# Writes the keyring $1, armored or binary, to $2 in the binary form that
# gpgv reads; fails naming it as $3 where it is no OpenPGP keyring.
openpgp_keyring() {
  local given=$1 out=$2 name=$3 home
  if grep -q -- "-----BEGIN PGP PUBLIC KEY BLOCK-----" "$given"; then
    home=$(mktemp -d)
    GNUPGHOME=$home gpg --batch --quiet --dearmor <"$given" >"$out" 2>/dev/null || {
      rm -rf -- "$home"
      fail "$name" "not an OpenPGP keyring"
    }
    rm -rf -- "$home"
  else
    cp -- "$given" "$out"
  fi
}

# Passes when the file $3 is signed once, well, by a key of the keyring $1
# (as openpgp_keyring writes it) that is valid now, in the signature $2,
# made no later than now; fails otherwise, naming $4 and saying why, the
# keyring named as $5.
check_signature() {
  local keyring=$1 sig=$2 file=$3 name=$4 keyring_name=$5
  local dir status=0 line good=0 signatures=0 made="" why="" said
  local -a word
  dir=$(mktemp -d)
  GNUPGHOME=$dir gpgv --status-fd 3 --keyring "$keyring" "$sig" "$file" 3>"$dir/status" \
    >"$dir/gpgv.log" 2>&1 || status=$?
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
      NO_PUBKEY) why="made by no key in $keyring_name" ;;
      ERRSIG) [[ -n $why ]] || why="no key in $keyring_name that is valid now can check it" ;;
    esac
  done <"$dir/status"
  said=$(grep -m1 -E 'gpgv: (key|BAD|Can.t|WARNING|Note)' "$dir/gpgv.log" || true)
  rm -rf -- "$dir"
  [[ $signatures -le 1 ]] || why="it holds $signatures signatures, where one is made"
  if [[ -z $why && ($status -ne 0 || $good -ne 1 || ! $made =~ ^[0-9]+$) ]]; then
    why="not a good signature"
  fi
  if [[ -z $why && $made -gt $(($(date +%s) + 600)) ]]; then
    why="it is dated $(date -u -d "@$made" '+%Y-%m-%d %H:%M UTC'), later than now"
  fi
  [[ -z $why ]] ||
    fail "$name" "$(basename "$sig") is not a good signature of it by a key in $keyring_name: $why${said:+ ($said)}"
}
