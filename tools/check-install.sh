#!/usr/bin/env bash
# Installs a build into a temporary prefix, stripped, and checks what lands
# there: each program named on the command line as games/velko-PROGRAM,
# runnable from there and naming itself so; the manual pages
# velko-appgen(6) and velko-loader(6) compressed in share/man/man6/,
# readable by man; the copyright file and changelog in
# share/doc/velko-release-kit/ (unless the build leaves them to a package
# build); the desktop entries, metainfo, icons and bash completion; and
# nothing else.
# With --no-lint (the package build, whose locale and clock reprotest
# varies), the manual pages are not rendered by man for its warnings and the
# desktop files are not run through their validators: package-check and the
# test suite do that.
# Usage: check-install.sh [--no-lint] BUILD_DIR PROGRAM...
set -euo pipefail
lint=1
if [ "${1:-}" = --no-lint ]; then lint=0; shift; fi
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
  if [ $lint -eq 1 ] && command -v man >/dev/null; then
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
# The menu entries (checked by desktop-file-validate and appstreamcli where
# they are installed), the icons where the build drew them, and the
# completion of both commands.
for program in appgen loader; do
  entry=$prefix/share/applications/invalid.velko.$program.desktop
  metainfo=$prefix/share/metainfo/invalid.velko.$program.metainfo.xml
  [ -f "$entry" ] || { echo "install: no desktop entry for $program"; status=1; continue; }
  [ -f "$metainfo" ] || { echo "install: no metainfo for $program"; status=1; }
  exec_line=$(sed -n 's/^Exec=//p' "$entry")
  [ "$exec_line" = "$prefix/games/velko-$program" ] ||
    { echo "install: $program's entry runs '$exec_line'"; status=1; }
  if [ $lint -eq 1 ] && command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" || status=1
  fi
  if [ $lint -eq 1 ] && command -v appstreamcli >/dev/null; then
    appstreamcli validate --pedantic --no-net --no-color "$metainfo" >"$prefix/validate" 2>&1 ||
      { cat "$prefix/validate"; status=1; }
  fi
  [ -f "$prefix/share/bash-completion/completions/velko-$program" ] ||
    { echo "install: no bash completion for velko-$program"; status=1; }
done
if [ -d "$build/icons" ]; then
  for size in 16 22 24 32 48 64 128 256 512; do
    [ -f "$prefix/share/icons/hicolor/${size}x$size/apps/velko-release-kit.png" ] ||
      { echo "install: no $size by $size icon"; status=1; }
  done
fi
unexpected=$(cd "$prefix" && find . \( -type f -o -type l \) ! -path './games/velko-*' \
             ! -path './share/man/man6/*' ! -path './share/doc/velko-release-kit/*' \
             ! -path './share/applications/invalid.velko.*.desktop' \
             ! -path './share/metainfo/invalid.velko.*.metainfo.xml' \
             ! -path './share/icons/hicolor/*/apps/velko-release-kit.png' \
             ! -path './share/bash-completion/completions/velko-*' ! -name stderr ! -name validate)
if [ -n "$unexpected" ]; then echo "install: unexpected files: $unexpected"; status=1; fi
[ $status -eq 0 ] && echo "install: $* as velko-*, the manual pages and the documents in place"
exit $status
