#!/usr/bin/env bash
# make install: installs a build under a prefix, stripped, and notes what it
# put there for make uninstall: CMake's install_manifest.txt lists the files,
# install_directories.txt the directories that were not there before (found
# by a trial install into a scratch directory, and kept from earlier
# installs, which made them), deepest first. Both notes
# belong to the tree's owner, also after an install as root.
# Usage: install-build.sh BUILD_DIR PREFIX
set -euo pipefail
build=$1
prefix=$(realpath -m "$2")
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build" --prefix "$prefix" --strip >/dev/null
notes=$build/install_directories.txt
made=$( {
  [ -f "$notes" ] && cat "$notes"
  find "$stage$prefix" -type d | while IFS= read -r directory; do
    target=${directory#"$stage"}
    [ -d "$target" ] || echo "$target"
  done
} | sort -r -u)
cmake --install "$build" --prefix "$prefix" --strip
printf '%s' "$made${made:+$'\n'}" >"$notes"
if [ "$(id -u)" -eq 0 ]; then
  chown --reference="$build" "$build/install_manifest.txt" "$notes"
fi
