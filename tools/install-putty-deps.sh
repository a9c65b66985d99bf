#!/usr/bin/env bash
# Installs what the door's check in PuTTY needs (PuTTY, a virtual X server
# with its screenshot and window tools, the font the check names, socat as
# the board), if missing. Uses sudo when not run as root.
set -euo pipefail
exec "$(dirname "$0")/install-packages.sh" putty xvfb x11-apps xdotool fonts-dejavu-core socat \
  python3
