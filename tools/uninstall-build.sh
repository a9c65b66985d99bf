#!/usr/bin/env bash
# make uninstall: removes the files the last make install from BUILD_DIR put
# in place and the directories it made, once empty. What is gone already is
# no mistake, so a second run succeeds too.
# Usage: uninstall-build.sh BUILD_DIR
set -euo pipefail
build=$1
manifest=$build/install_manifest.txt
if [ ! -f "$manifest" ]; then
  echo "uninstall: nothing was installed from $build"
  exit 0
fi
xargs -r -d '\n' rm -fv <"$manifest"
if [ -f "$build/install_directories.txt" ]; then
  while IFS= read -r directory; do
    if [ -d "$directory" ]; then rmdir -v --ignore-fail-on-non-empty "$directory"; fi
  done <"$build/install_directories.txt"
fi
