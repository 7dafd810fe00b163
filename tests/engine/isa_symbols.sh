#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: isa_symbols.sh OBJECT_OR_ARCHIVE...
# The engine's x86 implementations are compiled with wider instruction sets than the rest.  An
# inline function they emit out of line (a weak symbol) could be picked by the linker for every
# caller in the program, portable code included, and run instructions the CPU lacks.  So their
# objects must define no global or weak code symbol at all: what they export is data (their
# kernel_set), and everything else has internal linkage.
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 OBJECT_OR_ARCHIVE..." >&2; exit 2; }
# One line per defined symbol: "file[:member]:address type name".
listing=$(nm -A --defined-only "$@")
isa=$(printf '%s\n' "$listing" | grep -E 'impl_(avx2|avx512|gfni)\.cpp\.o:' || true)
files=$(printf '%s\n' "$isa" | grep -oE 'impl_(avx2|avx512|gfni)\.cpp\.o' | sort -u || true)
[ -n "$files" ] || { echo "isa_symbols: no x86 implementation objects among $*" >&2; exit 1; }
# nm types: T global code, W/w weak code, i indirect function.
shared=$(printf '%s\n' "$isa" | awk '$2 ~ /^[TWwi]$/' | c++filt)
if [ -n "$shared" ]; then
  echo "isa_symbols: code symbols of the x86 implementations that other objects could share:" >&2
  printf '%s\n' "$shared" | sed 's/^/  /' >&2
  exit 1
fi
echo "isa_symbols: $(echo "$files" | wc -l) x86 implementation objects, no shared code symbol"
