#!/usr/bin/env bash
# Installs the Debian packages that are missing from the sets named, with
# sudo when not run as root.
#   run            building and running the programs (make run)
#   install        and drawing the icons (make install)
#   package        and building the Debian packages (make package)
#   package-check  and checking it with lintian (make package-check)
#   reproducible   and reprotest with what its variations take (make reproducible)
#   test           and every test of make test, make test-asan, make test-clang
#   format         clang-format alone, for the formatting check (make format-check)
# Usage: install-deps.sh SET...   (default: run)
set -euo pipefail

run=(cmake ninja-build pkg-config g++ make libasound2-dev libncurses-dev)
# What debian/control's Build-Depends names, and dpkg-buildpackage's own.
install=(libansilove-dev libpng-dev)
package=(dpkg-dev build-essential debhelper file)
package_check=(lintian desktop-file-utils appstream)
reproducible=(reprotest diffoscope-minimal faketime disorderfs)
# (libpulse-dev: the sound benchmark records the null sink through libpulse-simple.)
test=(
  build-essential clang libclang-rt-14-dev libpulse-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libvterm-dev libansilove-dev libpng-dev
  g++-multilib tmux dosbox man-db locales socat telnet fonts-pc
)
format=(clang-format)

packages=()
for set in "${@:-run}"; do
  case "$set" in
    run) packages+=("${run[@]}") ;;
    install) packages+=("${run[@]}" "${install[@]}") ;;
    package) packages+=("${run[@]}" "${install[@]}" "${package[@]}") ;;
    package-check) packages+=("${run[@]}" "${install[@]}" "${package[@]}" "${package_check[@]}") ;;
    reproducible) packages+=("${run[@]}" "${install[@]}" "${package[@]}" "${reproducible[@]}") ;;
    test) packages+=("${run[@]}" "${test[@]}") ;;
    format) packages+=("${format[@]}") ;;
    *) echo "install-deps.sh: unknown set '$set' (run, install, package, package-check, reproducible, test, format)" >&2; exit 2 ;;
  esac
done

exec "$(dirname "$0")/install-packages.sh" "${packages[@]}"
