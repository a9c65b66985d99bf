#!/usr/bin/env bash
# Installs a build into a temporary prefix, stripped, and checks what lands
# there: each program named on the command line as games/velko-PROGRAM,
# runnable from there and naming itself so; the manual pages
# velko-appgen(6) and velko-loader(6) compressed in share/man/man6/,
# readable by man; the copyright file and changelog in
# share/doc/velko-release-kit/ (unless the build leaves them to a package
# build); and nothing else.
# Usage: check-install.sh BUILD_DIR PROGRAM...
set -euo pipefail
build=$1
shift
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" --strip >/dev/null
status=0
for program in "$@"; do
  command=velko-$program
  if [ ! -x "$prefix/games/$command" ]; then
    echo "install: games/$command is missing"; status=1; continue
  fi
  # In a new session, without a controlling terminal, each program prints
  # one line under its installed name and ends with code 1: the installed
  # copy finds its libraries and starts.
  set +e
  setsid -w "$prefix/games/$command" </dev/null >/dev/null 2>"$prefix/stderr"
  code=$?
  set -e
  lines=$(wc -l <"$prefix/stderr")
  if [ "$code" -ne 1 ] || [ "$lines" -ne 1 ] || ! grep -q "^$command: " "$prefix/stderr"; then
    echo "install: games/$command without a terminal: exit $code, $lines lines on stderr:" \
         "$(cat "$prefix/stderr")"
    status=1
  fi
  version=$("$prefix/games/$command" --version)
  if [ "${version%% *}" != "$command" ]; then
    echo "install: games/$command --version says '$version'"; status=1
  fi
done
for page in velko-appgen.6.gz velko-loader.6.gz; do
  path="$prefix/share/man/man6/$page"
  if [ ! -f "$path" ]; then echo "install: share/man/man6/$page is missing"; status=1; continue; fi
  if command -v man >/dev/null; then
    warnings=$(MANWIDTH=80 man --warnings -l "$path" 2>&1 >/dev/null || true)
    if [ -n "$warnings" ]; then echo "install: $page: $warnings"; status=1; fi
  fi
done
# A Debian package build leaves the documents to debhelper.
if ! grep -qx 'VELKO_INSTALL_DOCS:BOOL=OFF' "$build/CMakeCache.txt"; then
  for doc in copyright changelog.gz; do
    [ -f "$prefix/share/doc/velko-release-kit/$doc" ] ||
      { echo "install: share/doc/velko-release-kit/$doc is missing"; status=1; }
  done
fi
unexpected=$(cd "$prefix" && find . -type f ! -path './games/velko-*' ! -path './share/man/man6/*' \
             ! -path './share/doc/velko-release-kit/*' ! -name stderr)
if [ -n "$unexpected" ]; then echo "install: unexpected files: $unexpected"; status=1; fi
[ $status -eq 0 ] && echo "install: $* as velko-*, the manual pages and the documents in place"
exit $status
