#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: zmm_pass_encoding.sh CC CC
# engine/x86_zmm_pass.S assembled by two compilers' assemblers gives the same instructions, as
# objdump reads them back (addresses, padding, the width of displacements and the order of an
# exchange's registers aside).  It catches an
# assembler that encodes an operand other than it is written, as clang 14's does with the short
# displacement of a broadcast GF2P8AFFINEQB operand; the CPU need not run AVX-512.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 CC CC" >&2; exit 2; }
source_file="$(dirname "$0")/../../engine/x86_zmm_pass.S"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for i in 1 2; do
  compiler=${!i}
  "$compiler" -c "$source_file" -o "$work/$i.o"
  objdump -d --no-show-raw-insn "$work/$i.o" |
    sed -n 's/^ *[0-9a-f]*:\t//p' | grep -vE '^(nop|data16|cs nop|xchg +%ax,%ax)' |
    sed -E 's/ +/ /g; s/0x0\(/(/g; s/^(j[a-z]+) [0-9a-f]+ .*/\1/' |
    awk '$1 == "xchg" { split($2, r, ","); if (r[1] > r[2]) $2 = r[2] "," r[1] } { print }' >"$work/$i.txt"
done
count=$(wc -l <"$work/1.txt")
if ! diff -q "$work/1.txt" "$work/2.txt" >/dev/null; then
  echo "zmm_pass_encoding: $1 and $2 assemble engine/x86_zmm_pass.S differently:" >&2
  diff "$work/1.txt" "$work/2.txt" | head -20 >&2
  exit 1
fi
echo "zmm_pass_encoding: $1 and $2 give the same $count instructions"
