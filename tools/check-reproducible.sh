#!/usr/bin/env bash
# make reproducible: reprotest builds the binary packages twice from a copy
# of the tree, the second time with its default variations (build path,
# time, umask, locale, user, kernel, number of processors, file order,
# environment, home, time zone) and diffoscope compares them: it passes
# when the .deb files are the same bytes. The build takes SOURCE_DATE_EPOCH
# from debian/changelog (dpkg-buildpackage sets it), maps the source path
# out of the debug information (dpkg-buildflags), and dh_fixperms gives the
# files their modes whatever the umask. diffoscope's report of a difference
# is in build/reprotest/. The user is not varied: that variation needs a
# second user and sudo, and Debian 12's reprotest (0.7.23) calls sudo with
# "-h localhost", which its sudo (1.9.13) refuses.
# Usage: check-reproducible.sh [REPROTEST_OPTION...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build/reprotest
rm -rf "$out"
mkdir -p "$out/velko-release-kit"
tar -C "$root" --exclude=./build --exclude=./.git --exclude='./obj-*' -cf - . |
  tar -C "$out/velko-release-kit" -xf -
cd "$out"
cpus=$(nproc)
reprotest --min-cpus=$((cpus < 6 ? cpus : 6)) --variations=-user_group --store-dir="$out/artifacts" \
  --diffoscope-arg=--text="$out/diffoscope.txt" "$@" velko-release-kit '../*.deb' -- null
