#!/usr/bin/env bash
# Installs what the web page's build and its browser test need, if missing:
# Debian's emscripten (with binaryen for Asyncify), its VGA font package,
# chromium and node's package manager; and, for the test, playwright-core in
# build/web-test/node_modules (never a browser of its own: the test drives
# Debian's chromium). Uses sudo when not run as root.
#   tools/install-web-deps.sh          the build's packages
#   tools/install-web-deps.sh --test   and the test's
set -euo pipefail
cd "$(dirname "$0")/.."
packages=(emscripten binaryen fonts-pc python3)
if [ "${1:-}" = "--test" ]; then packages+=(chromium npm); fi
# A node from elsewhere (nodesource) brings its own npm.
if command -v npm >/dev/null; then packages=("${packages[@]/npm/}"); fi
tools/install-packages.sh $(printf '%s\n' "${packages[@]}" | grep . || true)
if [ "${1:-}" = "--test" ]; then
  mkdir -p build/web-test
  cp tests/web/browser/package.json build/web-test/package.json
  if [ ! -d build/web-test/node_modules/playwright-core ] ||
     ! cmp -s tests/web/browser/package.json build/web-test/.installed-package.json; then
    # No browser download: playwright-core has none, and the test names
    # chromium's path itself.
    (cd build/web-test && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm install --no-audit --no-fund \
       --loglevel=error >/dev/null)
    cp tests/web/browser/package.json build/web-test/.installed-package.json
  fi
fi
