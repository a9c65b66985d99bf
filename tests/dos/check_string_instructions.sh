#!/usr/bin/env bash
# The DOS programs keep data beyond the first 64 KiB of their segment and
# reach it with 32-bit addresses. A string instruction with 16-bit addresses
# (SI, DI, CX: no 0x67 prefix) would silently wrap there: none may appear.
# The mnemonic must end after its size letter: movswl, movsbw (sign
# extension) are not string instructions.
#   check_string_instructions.sh PROGRAM.elf...
set -euo pipefail
status=0
for elf in "$@"; do
  bad=$(objdump -d -m i8086 "$elf" |
        awk '/^[0-9a-f]+ <.*>:$/ { name = $2 }
             /\t(rep[a-z]* )?(movs|stos|lods|scas|cmps)[bwlq]?([ \t]|$)/ && !/%e(si|di)/ { print name ": " $0 }')
  if [ -n "$bad" ]; then
    echo "FAILED: $elf has string instructions with 16-bit addresses:"; echo "$bad"; status=1
  fi
done
[ $status -eq 0 ] && echo "string instructions: 32-bit addresses only in $#"' programs'
exit $status
