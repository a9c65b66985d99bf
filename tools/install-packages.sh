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
# Another apt or dpkg (an unattended upgrade, a second install) may hold the
# package lock: apt waits for it up to the timeout instead of failing at
# once. The lists' lock of "apt-get update" is not covered by the timeout,
# so the update is tried again while it fails.
wait_for_lock=(-o DPkg::Lock::Timeout=900)
for attempt in $(seq 1 90); do
  if $sudo apt-get "${wait_for_lock[@]}" update -qq; then break; fi
  [ "$attempt" -eq 90 ] && exit 1
  echo "apt-get update failed (the package lock may be held); trying again in 10 s" >&2
  sleep 10
done
$sudo apt-get "${wait_for_lock[@]}" install -y -qq --no-install-recommends "${missing[@]}" \
  >/dev/null
