#!/usr/bin/env bash
# Prints why each test of the last ctest run in BUILD_DIR was skipped: ctest
# lists a skipped test by name alone, while the reason GoogleTest printed
# ("root writes into read-only directories") is only in its log.
# Usage: show-skipped-tests.sh BUILD_DIR
set -euo pipefail
log=$1/Testing/Temporary/LastTest.log
[ -f "$log" ] || exit 0
awk '
  /^[^ ].*:[0-9]+: Skipped$/ { reading = 1; reason = ""; next }
  reading && /^\[  SKIPPED \] / {
    name = $4
    printf "skipped: %s: %s\n", name, reason == "" ? "(no reason given)" : reason
    reading = 0
    next
  }
  reading { reason = reason == "" ? $0 : reason " " $0 }
' "$log"
