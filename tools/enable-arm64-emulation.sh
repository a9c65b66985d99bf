#!/usr/bin/env bash
# Lets the kernel run arm64 programs through qemu-user (binfmt_misc), as
# Debian's qemu-user-binfmt registers them where systemd runs: tests start
# the programs they check, and an arm64 test under qemu cannot start another
# arm64 program without it. Mounts binfmt_misc where it is not, and
# registers qemu-aarch64 from qemu-user-binfmt's own entry; with sudo when
# not run as root.
# Usage: enable-arm64-emulation.sh
set -euo pipefail
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
binfmt=/proc/sys/fs/binfmt_misc
if [ ! -e "$binfmt/register" ]; then
  $sudo mount -t binfmt_misc binfmt_misc "$binfmt"
fi
if [ ! -e "$binfmt/qemu-aarch64" ]; then
  $sudo sh -c "cat /usr/lib/binfmt.d/qemu-aarch64.conf > $binfmt/register"
fi
grep -qx enabled "$binfmt/qemu-aarch64" || { echo "arm64 emulation: qemu-aarch64 not enabled"; exit 1; }
