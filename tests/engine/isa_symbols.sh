#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: isa_symbols.sh NAME,NAME... OBJECT_OR_ARCHIVE...
# The engine's x86 implementations (NAME: engine/impl_NAME.cpp, as tests/engine/CMakeLists.txt
# passes them from the engine's list) are compiled with wider instruction sets than the rest.  An
# inline function they emit out of line (a weak symbol) could be picked by the linker for every
# caller in the program, portable code included, and run instructions the CPU lacks.  So their
# objects must define no global or weak code symbol at all: what they export is data (their
# kernel_set), and everything else has internal linkage.
set -euo pipefail
[ $# -gt 1 ] || { echo "usage: $0 NAME,NAME... OBJECT_OR_ARCHIVE..." >&2; exit 2; }
expected=$(tr ',' '\n' <<<"$1" | wc -l)
names=${1//,/|}
shift
# One line per defined symbol: "file[:member]:address type name".
listing=$(nm -A --defined-only "$@")
isa=$(printf '%s\n' "$listing" | grep -E "impl_($names)\.cpp\.o:" || true)
files=$(printf '%s\n' "$isa" | grep -oE "impl_($names)\.cpp\.o" | sort -u || true)
found=$(printf '%s\n' "$files" | grep -c . || true)
[ "$found" -eq "$expected" ] ||
  { echo "isa_symbols: $found of the $expected x86 implementation objects ($names) among $*" >&2; exit 1; }
# nm types: T global code, W/w weak code, i indirect function.
shared=$(printf '%s\n' "$isa" | awk '$2 ~ /^[TWwi]$/' | c++filt)
if [ -n "$shared" ]; then
  echo "isa_symbols: code symbols of the x86 implementations that other objects could share:" >&2
  printf '%s\n' "$shared" | sed 's/^/  /' >&2
  exit 1
fi
echo "isa_symbols: $(echo "$files" | wc -l) x86 implementation objects, no shared code symbol"
