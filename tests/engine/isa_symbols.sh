#!/usr/bin/env bash
# Usage: isa_symbols.sh LIBRARY.a
# The engine's x86 implementations are compiled with wider instruction sets than the rest.  An
# inline function they emit out of line (a weak symbol) could be picked by the linker for every
# caller in the program, portable code included, and run instructions the CPU lacks.  So their
# objects must define no global or weak code symbol at all: what they export is data (their
# kernel_set), and everything else has internal linkage.
set -euo pipefail
library=$1
listing=$(nm -A --defined-only "$library")
isa_members=$(printf '%s\n' "$listing" | awk -F: '$2 ~ /impl_(avx2|avx512|gfni)\./ {print $2}' | sort -u)
[ -n "$isa_members" ] || { echo "isa_symbols: no x86 implementation objects in $library" >&2; exit 1; }
# nm types: T global code, W/w weak, V/v weak object, i indirect function, u unique global.
shared=$(printf '%s\n' "$listing" | awk -F: '$2 ~ /impl_(avx2|avx512|gfni)\./ {print $2 ":" $3}' |
  awk '$2 ~ /^[TWwi]$/' | c++filt)
if [ -n "$shared" ]; then
  echo "isa_symbols: code symbols of the x86 implementations that other objects could share:" >&2
  printf '%s\n' "$shared" | sed 's/^/  /' >&2
  exit 1
fi
echo "isa_symbols: $(echo "$isa_members" | wc -l) x86 implementation objects, no shared code symbol"
