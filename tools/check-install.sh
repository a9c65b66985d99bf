#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks what lands there: each
# program named on the command line in bin/, runnable from there, and the
# manual pages appgen(6) and loader(6) in share/man/man6/, readable by man.
# Usage: check-install.sh BUILD_DIR PROGRAM...
set -euo pipefail
build=$1
shift
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
status=0
for program in "$@"; do
  if [ ! -x "$prefix/bin/$program" ]; then
    echo "install: bin/$program is missing"; status=1; continue
  fi
  # In a new session, without a controlling terminal, each program prints
  # one line and ends with code 1: the installed copy finds its libraries
  # and starts.
  set +e
  setsid -w "$prefix/bin/$program" </dev/null >/dev/null 2>"$prefix/stderr"
  code=$?
  set -e
  lines=$(wc -l <"$prefix/stderr")
  if [ "$code" -ne 1 ] || [ "$lines" -ne 1 ]; then
    echo "install: bin/$program without a terminal: exit $code, $lines lines on stderr"; status=1
  fi
done
for page in appgen.6 loader.6; do
  path="$prefix/share/man/man6/$page"
  if [ ! -f "$path" ]; then echo "install: share/man/man6/$page is missing"; status=1; continue; fi
  if command -v man >/dev/null; then
    warnings=$(MANWIDTH=80 man --warnings -l "$path" 2>&1 >/dev/null || true)
    if [ -n "$warnings" ]; then echo "install: $page: $warnings"; status=1; fi
  fi
done
unexpected=$(cd "$prefix" && find . -type f ! -path './bin/*' ! -path './share/man/man6/*' ! -name stderr)
if [ -n "$unexpected" ]; then echo "install: unexpected files: $unexpected"; status=1; fi
[ $status -eq 0 ] && echo "install: $* and both manual pages in place"
exit $status
