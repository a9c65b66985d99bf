#!/usr/bin/env bash
# Installs what the terminal matrix (make test-terminals) needs, if any of it
# is missing: a virtual X server with input and screenshot tools, the
# terminal emulators Debian ships that start without a desktop session, their
# fonts, and node with xterm.js and a pty module for the headless xterm.js row.
# Uses sudo when not run as root.
set -euo pipefail
cd "$(dirname "$0")/.."
packages=(
  xvfb xauth xdotool x11-utils x11-apps x11-xkb-utils xkb-data
  xfonts-base fonts-dejavu-core libgl1-mesa-dri libegl1 libegl-mesa0
  python3
  xterm rxvt-unicode stterm kitty alacritty mlterm xfce4-terminal konsole
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# node and npm: any node that brings npm will do (Debian's, or one that
# bundles npm itself).
if ! command -v npm >/dev/null 2>&1; then missing+=(nodejs npm); fi
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
# The npm packages, pinned in tests/terminals/package.json.
if [ ! -d tests/terminals/node_modules/@xterm/headless ] ||
   [ ! -d tests/terminals/node_modules/@lydell/node-pty ]; then
  (cd tests/terminals && npm install --no-audit --no-fund --loglevel=error >/dev/null)
fi
