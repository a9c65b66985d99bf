#!/usr/bin/env bash
# The arm64 build and its tests under emulation (make test-arm64, make
# package-arm64): clang, which compiles for arm64 as it is, Debian's arm64
# binutils, qemu-user, and the arm64 libraries the build and make test's
# suites link, from Debian's multiarch (dpkg --add-architecture arm64), with
# sudo when not run as root. Not Debian's g++-aarch64-linux-gnu: it
# conflicts with g++-multilib, which the DOS build needs.
# Usage: install-arm64-deps.sh
set -euo pipefail
here=$(dirname "$0")
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  echo "Adding the arm64 architecture to dpkg"
  $sudo dpkg --add-architecture arm64
fi
libraries=(
  libc6-dev libstdc++-12-dev libgcc-12-dev libncurses-dev libasound2-dev
  libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev libansilove-dev libpng-dev
)
exec "$here/install-packages.sh" clang binutils-aarch64-linux-gnu qemu-user qemu-user-binfmt \
  "${libraries[@]/%/:arm64}"
