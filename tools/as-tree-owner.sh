#!/usr/bin/env bash
# Runs a command as the owner of the source tree: as that user when run as
# root (sudo make install) in a tree that belongs to someone else, so that
# the build directory stays theirs and their next make run can write to it;
# as whoever runs it otherwise. A build directory that an earlier run as
# root left to root is given back first.
# Usage: as-tree-owner.sh COMMAND [ARGUMENT...]   (from the top of the tree)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
owner=$(stat -c %u "$root")
group=$(stat -c %g "$root")
if [ "$(id -u)" -ne 0 ] || [ "$owner" -eq 0 ]; then exec "$@"; fi
if [ -d "$root/build" ]; then chown -R "$owner:$group" "$root/build"; fi
exec setpriv --reuid="$owner" --regid="$group" --clear-groups -- "$@"
