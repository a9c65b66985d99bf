#!/usr/bin/env bash
# Runs every libFuzzer target of a build for a bounded time each, starting
# from its committed seed corpus. Usage: run-fuzzers.sh BUILD_DIR SECONDS
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build/clang}
seconds=${2:-30}
mapfile -t fuzzers < <(find "$build/fuzz" -maxdepth 2 -type f -name '*_fuzzer' -perm -u+x 2>/dev/null | sort)
if [ ${#fuzzers[@]} -eq 0 ]; then echo "fuzz: no targets built in $build"; exit 1; fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for fuzzer in "${fuzzers[@]}"; do
  name=$(basename "$fuzzer")
  corpus="$work/$name"
  mkdir -p "$corpus"
  seeds="$root/fuzz/corpus/$name"
  [ -d "$seeds" ] && cp -r "$seeds"/. "$corpus"/
  echo "fuzz: $name for ${seconds}s"
  "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/$name-" "$corpus" >"$work/$name.log" 2>&1 || {
    tail -n 40 "$work/$name.log"; echo "fuzz: $name FAILED"; exit 1; }
  grep -E 'stat::number_of_executed_units' "$work/$name.log" || true
done
echo "fuzz: ${#fuzzers[@]} targets ran clean"
