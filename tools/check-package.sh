#!/usr/bin/env bash
# Builds the Debian source and binary packages apart (tools/build-package.sh)
# and checks them: the build dependencies all named in debian/control;
# velko-appgen and velko-loader in /usr/games, stripped; their manual pages
# compressed in /usr/share/man/man6; copyright and changelog in
# /usr/share/doc; a desktop entry for each (desktop-file-validate), its
# AppStream metainfo (appstreamcli validate --pedantic), the icons at the
# icon theme's sizes and the bash completion; the changelog's version that
# of the package; a dependency list worked out from the libraries the
# programs link, and the sound libraries, which they load only to play,
# recommended; and lintian with no tag at all
# (--pedantic, info and experimental tags too) on the .changes, which covers
# the .dsc and both .deb files.
# Usage: check-package.sh [BUILD_DIR]   (default build/package)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/package}
cd "$root"
if ! missing=$(dpkg-checkbuilddeps 2>&1); then
  echo "package: $missing (tools/install-deps.sh package installs them)"; exit 1
fi
"$root/tools/build-package.sh" "$build" >/dev/null
changes=$(ls "$build"/*.changes)
package=$(ls "$build"/velko-release-kit_*.deb)
echo "package: $(basename "$package"), $(stat -c %s "$package") bytes," \
     "Installed-Size $(dpkg-deb -f "$package" Installed-Size) KiB"
dpkg-deb -c "$package" | awk '{print "  " $3 "  " $6}'
listing=$(dpkg-deb -c "$package" | awk '{print $6}')
status=0
fail() { echo "package: $*"; status=1; }

contents=$(mktemp -d)
trap 'rm -rf "$contents"' EXIT
dpkg-deb -x "$package" "$contents"
for command in velko-appgen velko-loader; do
  grep -qx "./usr/games/$command" <<<"$listing" || fail "no /usr/games/$command"
  grep -qx "./usr/share/man/man6/$command.6.gz" <<<"$listing" || fail "no man6/$command.6.gz"
  if [ -f "$contents/usr/games/$command" ] &&
     ! file "$contents/usr/games/$command" | grep -q ', stripped'; then
    fail "/usr/games/$command is not stripped"
  fi
done
for plain in appgen loader; do
  ! grep -q "/$plain\$" <<<"$listing" || fail "a command named plainly '$plain'"
done
doc=./usr/share/doc/velko-release-kit
grep -qx "$doc/copyright" <<<"$listing" || fail "no $doc/copyright"
grep -qx "$doc/changelog.gz" <<<"$listing" || fail "no $doc/changelog.gz"
if [ -f "$contents/$doc/changelog.gz" ]; then
  newest=$(zcat "$contents/$doc/changelog.gz" | head -n 1 | sed -n 's/^[^ ]* (\([^)]*\)).*/\1/p')
  version=$(dpkg-deb -f "$package" Version)
  [ "$newest" = "$version" ] || fail "changelog says $newest, the package $version"
fi
for program in appgen loader; do
  for file in "./usr/share/applications/invalid.velko.$program.desktop" \
              "./usr/share/metainfo/invalid.velko.$program.metainfo.xml" \
              "./usr/share/bash-completion/completions/velko-$program"; do
    grep -qx "$file" <<<"$listing" || fail "no ${file#.}"
  done
  entry=$contents/usr/share/applications/invalid.velko.$program.desktop
  if [ -f "$entry" ]; then
    desktop-file-validate "$entry" || fail "invalid.velko.$program.desktop does not validate"
    grep -qx "Exec=/usr/games/velko-$program" "$entry" || fail "$program's entry runs another command"
  fi
  metainfo=$contents/usr/share/metainfo/invalid.velko.$program.metainfo.xml
  if [ -f "$metainfo" ] &&
     ! appstreamcli validate --pedantic --no-net --no-color "$metainfo" >"$contents/validate" 2>&1; then
    cat "$contents/validate"; fail "invalid.velko.$program.metainfo.xml does not validate"
  fi
done
for size in 16 22 24 32 48 64 128 256 512; do
  icon=./usr/share/icons/hicolor/${size}x$size/apps/velko-release-kit.png
  grep -qx "$icon" <<<"$listing" || fail "no ${icon#.}"
done
depends=$(dpkg-deb -f "$package" Depends)
grep -q 'libc6' <<<"$depends" || fail "no library dependencies: '$depends'"
recommends=$(dpkg-deb -f "$package" Recommends)
grep -q libasound2 <<<"$recommends" || fail "libasound2 not recommended: '$recommends'"
! grep -q libpulse <<<"$recommends$depends" || fail "libpulse named, no longer used: '$recommends'"
[ "$(dpkg-deb -f "$package" Section)" = games ] || fail "section $(dpkg-deb -f "$package" Section)"

# lintian as Debian 12 has it; as root it runs as nobody, which it prefers,
# on a copy in a directory of its own that nobody may read (the tree may
# sit in root's home, which nobody cannot enter).
readable=$(mktemp -d)
trap 'rm -rf "$contents" "$readable"' EXIT
chmod 755 "$readable"
cp "$changes" "$readable/"
for file in $(sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]\{32\} [0-9]* [^ ]* [^ ]* //p' "$changes"); do
  cp "$build/$file" "$readable/"
done
chmod 644 "$readable"/*
lintian=(lintian --fail-on error,warning,info,pedantic,experimental --pedantic --display-info
         --display-experimental "$readable/$(basename "$changes")")
if [ "$(id -u)" -eq 0 ] && command -v runuser >/dev/null; then
  lintian=(runuser -u nobody -- env HOME=/tmp "${lintian[@]}")
fi
cd "$readable"
echo "package: $(lintian --version) on $(basename "$changes") and what it lists"
if ! "${lintian[@]}"; then fail "lintian found something"; fi

if [ $status -eq 0 ]; then
  echo "package: velko-appgen, velko-loader and their manual pages; lintian clean"
  echo "package: depends on $depends; recommends $recommends"
fi
exit $status
