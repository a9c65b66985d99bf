#!/usr/bin/env bash
# The bash completion of both programs, run against the built programs: the
# long options for an empty word and for a prefix, without --help and
# --version after another word, and after an option its argument's kind (a
# directory for DIR, any file for PATH, the character sets for SET, nothing
# for a number).
# Usage: check-bash-completion.sh COMPLETION_SCRIPT APPGEN LOADER
set -uo pipefail
# shellcheck source=/dev/null
source "$1"
appgen=$(realpath "$2")
loader=$(realpath "$3")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/saves" && : >"$scratch/door32.sys"
cd "$scratch"

status=0
# complete PROGRAM WORD... : what the completion offers for the last word.
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  _velko_release_kit "$1"
  printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' ' | sed 's/ $//'
}
expect() {  # expected, then the words
  local expected
  expected=$(tr ' ' '\n' <<<"$1" | sed '/^$/d' | sort | tr '\n' ' ' | sed 's/ $//')
  shift
  local got
  got=$(complete_words "$@")
  if [ "$got" != "$expected" ]; then
    echo "completion of '${*:2}' for $(basename "$1"): '$got', not '$expected'"
    status=1
  fi
}
door="--baud --charset --door --dropfile --idle-timeout --telnet --time-left"
expect "$door --help --save-dir --version" "$appgen" ""
expect "$door --help --version" "$loader" ""
expect "--save-dir" "$appgen" --s
expect "--time-left --telnet" "$loader" --t
expect "$door --save-dir" "$appgen" --door ""
expect "saves" "$appgen" --door --save-dir ""
expect "door32.sys saves" "$loader" --dropfile ""
expect "" "$appgen" --baud ""
expect "cp437 utf8" "$loader" --charset ""
expect "utf8" "$appgen" --door --charset u
expect "" "$loader" --idle-timeout 3
[ $status -eq 0 ] && echo "bash completion: every option of both programs, and their arguments"
exit $status
