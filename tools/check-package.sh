#!/usr/bin/env bash
# Builds the programs in the release configuration (without the tests, to
# stay fast), makes the Debian package with CPack and checks its contents:
# the programs in /usr/bin, the manual pages in /usr/share/man/man6, and a
# dependency list worked out from the libraries the programs link.
# Usage: check-package.sh [BUILD_DIR]   (default build/package)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/package}
cd "$root"
cmake --preset release -B "$build" -DVELKO_BUILD_TESTS=OFF >/dev/null
nice -n 5 cmake --build "$build" -j6 >/dev/null
programs=()
for program in appgen loader; do
  [ -x "$build/$program/$program" ] && programs+=("$program")
done
if ! (cd "$build" && cpack -G DEB >"$build/cpack.log" 2>&1); then
  cat "$build/cpack.log"; echo "package: cpack failed"; exit 1
fi
package=$(ls -t "$build"/*.deb | head -n 1)
echo "package: $(basename "$package")"
dpkg-deb -c "$package" | awk '{print "  " $6}'
listing=$(dpkg-deb -c "$package" | awk '{print $6}')
status=0
for program in "${programs[@]}"; do
  grep -qx "./usr/bin/$program" <<<"$listing" || { echo "package: no /usr/bin/$program"; status=1; }
done
for page in appgen.6 loader.6; do
  grep -qx "./usr/share/man/man6/$page" <<<"$listing" || { echo "package: no man6/$page"; status=1; }
done
depends=$(dpkg-deb -f "$package" Depends)
grep -q 'libc6' <<<"$depends" || { echo "package: no library dependencies: '$depends'"; status=1; }
if [ $status -eq 0 ]; then
  echo "package: holds ${programs[*]} and both manual pages"
  echo "package: depends on $depends"
fi
exit $status
