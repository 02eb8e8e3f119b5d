# The release rebuilt from its source archive with the tools' own
# tools/build-release.sh, and compared with what was released: the Linux
# archive byte for byte, point.exe.sig attached to the rebuilt point.exe
# giving the released ZIP's point.exe, with an Authenticode signature that
# verifies against the CA file, and the ZIP the rebuilt one with that
# point.exe. The rebuild runs the source archive's build files: in a
# sandbox of its own (sandbox.sh), or in the fresh root's as it is, or, told
# so, as the caller. Sourced, after report.sh and sandbox.sh; run from the
# tools' tree, with the work folder's layout that verify-release.sh gives.
# shellcheck shell=bash

# The compilers that a program names as its makers ("GCC: (Debian
# 14.2.0-19) 14.2.0"), one line; empty when it names none.
compilers() { { grep -a -o -E 'GCC: \([^)]*\) [^[:cntrl:]]*' "$1" || true; } | sort -u | paste -sd ';'; }

# Fails for $1, saying so, when the released program $2 and the rebuilt one
# $3 were made by different compilers: then they differ for that reason
# alone.
same_compilers() {
  local released rebuilt
  released=$(compilers "$2") rebuilt=$(compilers "$3")
  [[ $released == "$rebuilt" ]] ||
    fail "$1" "made by another compiler than this machine's, so no rebuild here can match it: released ${released:-unknown}, here ${rebuilt:-unknown}; --fresh-root rebuilds with the recorded Debian release's packages"
}

# Fails naming $1 unless the path $3 that the build gave is a plain file of
# the build folder $2: no link, FIFO or anything else that reading it would
# follow or wait on.
built_file() {
  [[ $3 == "$2/"* && -f $3 && ! -L $3 ]] ||
    fail "$1" "the release build gave $3, which is no plain file of its build folder"
}

# The release build of the tree $3 into $2/build, as the mode $1 says
# (sandboxed, unsandboxed or inside, in a fresh root's sandbox), with the
# work folder $4; the files it built are the lines of $4/built. What it
# prints goes to a log, shown when it fails, its control characters as
# `?`. In the sandbox it sees of this machine /usr, the few files of /etc
# its tools read, the tools and the tree, read-only, and writes the build
# folder alone; the signature it attaches, where PLANE_ATTACH_SIGNATURE
# names one, and its CA file, read-only. Fails naming $5, saying $6, where
# the build fails, and naming PLANE_RELEASE_WORK where it left what no
# build makes (sandbox_left_nothing), failed or not.
rebuild() {
  local mode=$1 build=$2 tree=$3 work=$4 status=0 left
  if [[ $mode != sandboxed ]]; then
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
  [[ $status -eq 0 ]] || fail "$5" "$6"
}

# Rebuilds the release and compares it, as the mode $1 says, in the build
# folder $2 (claimed for this run), from the source archive named $4 in the
# work folder $3's copy of the release; $5, $6, $7 and $8 the names of the
# Linux archive, the ZIP, the signature and the build record, $9 the CA
# file as the caller named it.
rebuild_and_compare() {
  local mode=$1 build=$2 work=$3 source=$4 archive=$5 zip=$6 sig=$7 buildinfo=$8 cafile=$9
  local release=$work/release tree source_sum rebuilt_archive unsigned
  local -a built
  # Unpacked afresh where it was before, its files with the times the
  # archive gives them. The build folder a run before left is built on only
  # where it was built from this very source archive, so that no other
  # source's build carries anything into this one; otherwise it is made
  # anew.
  rm -rf "$build/source"
  python3 tools/release_files.py unpack "$release/$source" "$source" "$build/source" \
    "${source%.tar.gz}" || exit 1
  tree=$build/source/${source%.tar.gz}
  source_sum=$(sha256sum <"$release/$source")
  if [[ ! -f $build/built-from || $(<"$build/built-from") != "$source_sum" ]]; then
    rm -rf "$build/build" "$build/built-from"
  fi
  if [[ $mode == sandboxed ]]; then
    sandbox_owns "$build/build"
    sandbox host --bind "$build/build" "$build/build" true 2>"$work/bwrap.log" ||
      fail "PLANE_RELEASE_WORK" "the sandbox's user (uid $(sandbox_host_uid)) cannot reach $build: name a folder under one that user may enter ($(head -n 1 "$work/bwrap.log"))"
  else
    mkdir -p "$build/build"
  fi
  unset SOURCE_DATE_EPOCH PLANE_SIGN_CERT PLANE_SIGN_KEY PLANE_ATTACH_SIGNATURE PLANE_ATTACH_CAFILE
  rebuild "$mode" "$build" "$tree" "$work" "$source" "the release build failed"
  mapfile -t built <"$work/built"
  [[ ${#built[@]} -eq 3 ]] || fail "$source" "the release build listed no three files"
  built_file "$archive" "$build/build" "${built[0]}"
  built_file "$zip" "$build/build" "${built[1]}"
  built_file "$sig" "$build/build" "${built[2]}"
  echo "$source_sum" >"$build/built-from"
  rebuilt_archive=${built[0]} unsigned=${built[2]}

  [[ $(basename "$rebuilt_archive") == "$archive" ]] ||
    fail "$archive" "this machine builds $(basename "$rebuilt_archive") instead: rebuild on the architecture the archive names"
  if ! cmp -s "$rebuilt_archive" "$release/$archive"; then
    python3 tools/release_files.py member "$release/$archive" "$archive" bin/point \
      "$work/released-point" || exit 1
    python3 tools/release_files.py member "$rebuilt_archive" "$archive" bin/point "$work/rebuilt-point"
    same_compilers "$archive" "$work/released-point" "$work/rebuilt-point"
    fail "$archive" "not what $source builds: $(cmp "$rebuilt_archive" "$release/$archive" | sed 's/^[^ ]* [^ ]* //' || true)"
  fi
  ok "$archive" "$source rebuilds it byte for byte"

  python3 tools/release_files.py zip-member "$release/$zip" "$zip" bin/point.exe "$work/released.exe" ||
    exit 1
  attach_and_verify "$work" "$sig" "$unsigned" "$buildinfo" "$cafile"
  cmp -s "$work/released.exe" "$work/point.exe" ||
    fail "$zip" "its point.exe is not the rebuilt one with $sig attached"
  # The ZIP made again, point.exe.sig attached to its point.exe as it is
  # made.
  PLANE_ATTACH_SIGNATURE=$release/$sig PLANE_ATTACH_CAFILE=$work/ca.pem \
    rebuild "$mode" "$build" "$tree" "$work" "$sig" "the release build could not attach it"
  mapfile -t built <"$work/built"
  built_file "$zip" "$build/build" "${built[1]}"
  cmp -s "${built[1]}" "$release/$zip" ||
    fail "$zip" "its point.exe is the signed rebuild, but the rest is not what $source builds"
  ok "$zip" "the ZIP $source builds, with the signed point.exe, byte for byte"
}

# Attaches the released signature $2 to the rebuilt, unsigned point.exe $3,
# as $1/point.exe, and checks its Authenticode signature against the work
# folder $1's CA file (named $5); fails naming $2 otherwise, saying which
# osslsigncode the build record $4 names where it is another than here's.
attach_and_verify() {
  local work=$1 sig=$2 unsigned=$3 buildinfo=$4 cafile=$5 said here pins recorded advice=""
  # osslsigncode writes its output even when attaching fails.
  if ! osslsigncode attach-signature -sigin "$work/release/$sig" -CAfile "$work/ca.pem" \
       -in "$unsigned" -out "$work/point.exe" >"$work/attach.log" 2>&1; then
    same_compilers "$sig" "$work/released.exe" "$unsigned"
    said=$(grep -m1 -iE 'unable|mismatch|error|fail' "$work/attach.log" || tail -n 1 "$work/attach.log")
    here=$(dpkg-query -W -f='${Version}' osslsigncode 2>/dev/null || echo unknown)
    pins=$(python3 tools/buildinfo.py pins "$work/release/$buildinfo")
    recorded=$(sed -n 's/^osslsigncode=//p' <<<"$pins")
    [[ -n $recorded && $recorded != "$here" ]] &&
      advice="; it was made with osslsigncode $recorded (the build record), and osslsigncode $here here may not read it: check with $recorded or later, or with --fresh-root"
    fail "$sig" "not a signature of the rebuilt point.exe that verifies against $cafile: ${said:-osslsigncode said nothing}$advice"
  fi
  osslsigncode verify -CAfile "$work/ca.pem" -in "$work/point.exe" >"$work/verify.log" 2>&1 ||
    fail "$sig" "the signed point.exe does not verify against $cafile"
  ok "$sig" "attached to the rebuilt point.exe, its signature verifies against $cafile"
}
