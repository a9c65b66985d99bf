#!/usr/bin/env bash
# APPGEN.EXE needs no offset beyond 64 KiB, so it runs in real mode and under
# a virtual-8086 memory manager (EMM386, JEMMEX, QEMM) alike. From the linked
# program and its objects:
#   1. the code ends within its 64 KiB segment; every other block but the
#      pictures (constants, variables, the program's state, heap and stack)
#      within the data segment's 64 KiB; the pictures entirely below the data
#      segment, at negative offsets from it; the blocks' places in the file
#      one after another, never overlapping;
#   2. no memory operand of the program names an address beyond 64 KiB;
#   3. only screen_images.cpp takes the pictures' addresses (as values, which
#      it hands to Machine::CopyToMemory, the platform's copy through a
#      segment register of its own); no other object refers to them;
#   4. nothing switches the processor's mode or segment limits (no lgdt,
#      lmsw or move to CR0: no flat real mode).
#   check_segment_reach.sh PROGRAM.elf PROGRAM.objects
set -euo pipefail
elf=$1
objects=$2
status=0
fail() {
  echo "FAILED: $elf: $*"
  status=1
}

# 1. The blocks and their segments.
while read -r name address size; do
  start=$((16#$address))
  end=$((start + 16#$size))
  case $name in
    .text)
      ((end <= 0x10000)) || fail "the code ends at $(printf '%#x' $end), beyond its segment" ;;
    .pictures)
      ((start >= 0x80000000 && end <= 0x100000000)) ||
        fail "the pictures ($(printf '%#x-%#x' $start $end)) are not below the data segment" ;;
    *)
      ((end <= 0x10000)) ||
        fail "$name ends at $(printf '%#x' $end), beyond the data segment's 64 KiB" ;;
  esac
done < <(readelf -S -W "$elf" | awk '$1 ~ /^\[/ { sub(/^\[ *[0-9]+\] */, "") }
                                      $0 ~ /^\./ && $7 ~ /A/ { print $1, $3, $5 }')
stack_top=$(nm "$elf" | awk '$3 == "__stack_top" { print $1 }')
((16#${stack_top:-10000} <= 0x10000)) || fail "the stack's top lies beyond the data segment"
previous_end=0
while read -r physical file_size memory_size; do
  start=$((physical))
  ((start >= previous_end)) || fail "blocks overlap in the file at $(printf '%#x' $start)"
  previous_end=$((start + memory_size))
done < <(readelf -l -W "$elf" | awk '$1 == "LOAD" { print $4, $5, $6 }')

# 2. Addresses that the code names in its memory operands (immediates are
# values, and negative displacements count from a pointer in a register).
far_operands=$(objdump -d -m i8086 "$elf" |
               awk -F'\t' 'NF >= 3 { print $3 }' |
               sed 's/\$0x[0-9a-f]*//g' |
               grep -E '(^|[ ,:*(])0x[0-9a-f]{5,}' || true)
[ -z "$far_operands" ] || fail "memory operands beyond 64 KiB:"$'\n'"$far_operands"

# 3. Who takes the pictures' addresses.
pictures=$(nm --defined-only "$elf" | awk '$2 ~ /[rR]/ && $1 >= "80000000" { print $3 }')
[ -n "$pictures" ] || fail "no pictures found below the data segment"
while IFS= read -r object; do
  case $object in
    */screen_images/* | */screen_images.cpp.o) continue ;;
  esac
  used=$(nm -u "$object" | awk '{ print $2 }' | grep -Fx -f <(echo "$pictures") || true)
  [ -z "$used" ] || fail "${object#"$objects"/} refers to pictures: $used"
done < <(find "$objects" -name '*.o')
short_references=$(objdump -r "$objects/appgen/dialogue/screen_images.cpp.o" |
                   awk '$2 != "R_386_32" { print $3 }' | grep -Fx -f <(echo "$pictures") || true)
[ -z "$short_references" ] || fail "pictures referred to other than by their 32-bit value"

# 4. No change of mode or limits.
mode_changes=$(objdump -d -m i8086 "$elf" | grep -E $'\t(lgdt|lidt|lmsw)|,%cr0' || true)
[ -z "$mode_changes" ] || fail "instructions that change the processor's mode:"$'\n'"$mode_changes"

[ $status -eq 0 ] && echo "$elf: code and data within 64 KiB segments, pictures only through the platform's copy, no flat real mode"
exit $status
