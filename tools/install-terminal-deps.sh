#!/usr/bin/env bash
# Installs what the terminal matrix (make test-terminals) needs, if missing: a
# virtual X server with key-event and screenshot tools, the terminal
# emulators the matrix lists (tests/terminals/emulators.py), their fonts,
# node's package manager, and xterm.js with a pty module for node in
# build/terminals-test/node_modules (the versions pinned in
# tests/terminals/package.json). Uses sudo when not run as root.
set -euo pipefail
cd "$(dirname "$0")/.."
packages=(
  xvfb xauth xdotool x11-utils x11-apps x11-xkb-utils xkb-data
  xfonts-base fonts-dejavu-core libgl1-mesa-dri libegl1 libegl-mesa0
  python3 nodejs npm openssh-client
)
# A node from elsewhere (nodesource) brings its own npm, which Debian's npm
# package would conflict with.
if command -v npm >/dev/null; then packages=("${packages[@]/npm/}" ); fi
if command -v node >/dev/null; then packages=("${packages[@]/nodejs/}"); fi
# The emulators: those the matrix runs, named there only.
tools/install-packages.sh python3
mapfile -t emulators < <(python3 tests/terminals/matrix.py --packages)
tools/install-packages.sh $(printf '%s\n' "${packages[@]}" "${emulators[@]}" | grep . || true)
mkdir -p build/terminals-test
if [ ! -d build/terminals-test/node_modules/@xterm/headless ] ||
   ! cmp -s tests/terminals/package.json build/terminals-test/.installed-package.json; then
  cp tests/terminals/package.json tests/terminals/package-lock.json build/terminals-test/
  (cd build/terminals-test && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
  cp tests/terminals/package.json build/terminals-test/.installed-package.json
fi
