#!/usr/bin/env bash
# make package: the Debian source package (debian/) and the binary package
# built from it with dpkg-buildpackage, from a copy of the tree without its
# build trees, so the tree itself stays clean. Everything lands in OUT_DIR:
# velko-release-kit_VERSION.dsc and .tar.xz, velko-release-kit_VERSION_ARCH.deb,
# its -dbgsym package, the .buildinfo and the .changes. DEB_BUILD_OPTIONS
# (nostrip, noopt, nocheck, parallel=N) are honoured; without parallel=N the
# build uses up to 6 jobs. Extra arguments go to dpkg-buildpackage (-b for
# the binary package alone, -a arm64 for another architecture).
# Usage: build-package.sh OUT_DIR [DPKG_BUILDPACKAGE_ARGUMENT...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "$1")
shift
version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
source=$out/velko-release-kit-$version
rm -rf "$out"
mkdir -p "$source"
tar -C "$root" --exclude=./build --exclude=./.git --exclude='./obj-*' -cf - . | tar -C "$source" -xf -
jobs=()
if [[ " ${DEB_BUILD_OPTIONS:-} " != *" parallel="* ]]; then
  jobs=(-j"$(( $(nproc) < 6 ? $(nproc) : 6 ))")
fi
cd "$source"
if ! nice -n 5 dpkg-buildpackage -us -uc "${jobs[@]}" "$@" >"$out/build.log" 2>&1; then
  tail -n 40 "$out/build.log"
  echo "package: dpkg-buildpackage failed (the whole log: $out/build.log)"
  exit 1
fi
rm -rf "$source"
ls "$out"
