#!/usr/bin/env bash
# Builds the locales the tests type in, with multi-byte character sets whose
# trail bytes may be ASCII, into a directory for LOCPATH: zh_TW.BIG5,
# zh_CN.GB18030, ja_JP.SJIS and zh_CN.GBK; and two EUC sets, whose lead
# bytes include the C1 single shifts: ja_JP.EUC-JP and ko_KR.EUC-KR. Needs Debian's locales package (localedef
# and the sources in /usr/share/i18n). Usage: build-test-locales.sh DIR
set -euo pipefail
out=$1
mkdir -p "$out"
build() {
  local source=$1 charmap=$2 name=$3
  [ -d "$out/$name" ] && return
  # Shift-JIS is not ASCII-compatible at 0x5C and 0x7E: localedef warns and
  # says so in its exit code, yet builds the locale; -c keeps it.
  localedef -c -i "$source" -f "$charmap" "$out/$name" 2>/dev/null || [ -d "$out/$name" ]
}
build zh_TW BIG5 zh_TW.BIG5
build zh_CN GB18030 zh_CN.GB18030
build ja_JP SHIFT_JIS ja_JP.SJIS
build zh_CN GBK zh_CN.GBK
build ja_JP EUC-JP ja_JP.EUC-JP
build ko_KR EUC-KR ko_KR.EUC-KR
touch "$out/.built"
