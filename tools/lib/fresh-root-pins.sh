#!/bin/sh
# Usage: fresh-root-pins.sh ROOT PINS
# mmdebstrap's hook for verify-release.sh --fresh-root: gives each package
# of ROOT that the build record names (PINS: PACKAGE=VERSION a line) the
# recorded version, where the archive has it. A package the root does not
# hold already (one the rebuild's tools bring) is not added, and a package
# that the checks run, or that one of them links, is never made older than
# the root has it: the record chooses how the release is rebuilt, not what
# checks it. Says each it leaves as a line `note: ...`.
set -eu
root=$1 pins=$2
while read -r pin; do
  name=${pin%%=*} version=${pin#*=}
  # shellcheck disable=SC2016
  if ! here=$(chroot "$root" dpkg-query -W -f '${Version}' "$name" 2>/dev/null) || [ -z "$here" ]; then
    echo "note: the record names $name, which the rebuild's tools do not bring: not installed"
    continue
  fi
  case ${name%%:*} in
    bash | coreutils | diffutils | findutils | grep | sed | tar | gzip | gpg | gpgv | \
      osslsigncode | libssl* | python3* | libpython3*)
      if dpkg --compare-versions "$version" lt "$here"; then
        echo "note: $name stays at $here, as it checks the release: the record's $version is older"
        continue
      fi
      ;;
  esac
  chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
    --no-install-recommends --allow-downgrades "$pin" >/dev/null 2>&1 ||
    echo "note: the archive no longer has $pin"
done <"$pins"
