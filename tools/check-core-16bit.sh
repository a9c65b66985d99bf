#!/usr/bin/env bash
# Compiles every source of the core (console/, appgen/, loader/) as the DOS
# build does: freestanding 16-bit real-mode code without exceptions or RTTI.
# A header or construct that cannot go to DOS fails here at once.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
flags=(-std=c++20 -m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti
       -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-pie -fno-stack-protector
       -fno-threadsafe-statics -fno-use-cxa-atexit -Os --param=min-pagesize=0
       -Wall -Wextra -Werror -I "$root")
# main() picks a platform and is hosted code, not part of the core.
mapfile -t sources < <(find console appgen loader -name '*.cpp' ! -name main.cpp | sort)
if [ ${#sources[@]} -eq 0 ]; then echo "no core sources"; exit 1; fi
status=0
for source in "${sources[@]}"; do
  if ! g++ "${flags[@]}" -c "$source" -o "$out/$(echo "$source" | tr / _).o"; then
    echo "FAILED: $source"; status=1
  fi
done
# Floating point has no place in the core: look for it in the objects,
# decoded as the 16-bit code they are (decoded as 32-bit code, the bytes of
# an ordinary jump can read as an x87 instruction).
if [ $status -eq 0 ] && objdump -d -m i8086 "$out"/*.o | grep -E '\b(fld|fst|fild|fistp|fmul|fdiv|fadd)' >/dev/null; then
  echo "FAILED: floating-point instructions in the core"; status=1
fi
[ $status -eq 0 ] && echo "core: ${#sources[@]} sources compile as 16-bit freestanding code"
exit $status
