#!/usr/bin/env bash
# Installs those of the Debian packages named that are missing (each one
# once, however often it is named), with sudo when not run as root; says
# which before it starts. The install-*-deps.sh scripts name the sets.
# Usage: install-packages.sh PACKAGE...
set -euo pipefail
missing=()
for p in "$@"; do
  [[ " ${missing[*]} " == *" $p "* ]] && continue
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
