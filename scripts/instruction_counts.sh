#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Instructions a block takes to encode, to pass the clean check and to decode with 8 changed
# bytes, for every implementation of an aarch64 build (run under qemu-aarch64) and, given an
# x86-64 build, for those of its implementations qemu-x86_64 runs (-cpu max: portable and avx2;
# qemu 7 has no AVX-512).  Counted by a qemu plugin (bench/qemu_instruction_plugin.c) around
# bench/instruction_count.cpp: a run of 64 blocks repeated REPEATS times, less the same program
# with no repeat.  A count is what the code executes, the same on any core of the architecture;
# how fast a core runs it is for the benchmark on a board.
#
#   scripts/instruction_counts.sh AARCH64_BUILD_DIR [X86_64_BUILD_DIR]
#
# Each build dir is a configured and built tree (its engine/librs204.a, include/), as the aarch64
# stage and the test command leave them.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: $0 AARCH64_BUILD_DIR [X86_64_BUILD_DIR]" >&2; exit 2; }
REPEATS=20
BLOCKS=64
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
gcc -shared -fPIC -O2 -Wall -Wextra -Werror -o "$work/plugin.so" bench/qemu_instruction_plugin.c

# counter CXX BUILD_DIR OUTPUT: the counting program, linked with the build's static library.
counter() {
  "$1" -std=c++20 -O2 -Wall -Wextra -Werror -Iinclude -I"$2/include" bench/instruction_count.cpp \
    "$2/engine/librs204.a" -o "$3"
}

# instructions QEMU... -- PROGRAM ARGS...: the guest instructions of one run.
instructions() {
  local qemu=()
  while [ "$1" != -- ]; do qemu+=("$1"); shift; done
  shift
  "${qemu[@]}" -plugin "$work/plugin.so" -d plugin -D "$work/count.log" "$@" >/dev/null
  sed -n 's/^instructions //p' "$work/count.log"
}

# table ARCHITECTURE "QEMU..." PROGRAM IMPLEMENTATION...: one line per implementation.
table() {
  local architecture=$1 qemu=$2 program=$3
  shift 3
  for impl in "$@"; do
    local line="| $architecture | $impl |"
    for operation in encode check decode8; do
      # shellcheck disable=SC2086
      local with without
      with=$(RS204_IMPL=$impl instructions $qemu -- "$program" $operation $REPEATS)
      without=$(RS204_IMPL=$impl instructions $qemu -- "$program" $operation 0)
      line+=" $(( (with - without) / (REPEATS * BLOCKS) )) |"
    done
    echo "$line"
  done
}

echo "| architecture | implementation | encode | clean check | 8-error decode |"
echo "|---|---|---:|---:|---:|"
counter aarch64-linux-gnu-g++ "$1" "$work/count-aarch64"
implementations=$(sed -n 's/.*X(\([a-z0-9]*\), .*/\1/p' "$1/engine/implementation_list.h")
# The cross libraries first, as cmake/aarch64-linux-gnu.cmake says why.
table aarch64 "qemu-aarch64 -L /usr/aarch64-linux-gnu -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib" "$work/count-aarch64" \
  $implementations
if [ $# -eq 2 ]; then
  counter g++ "$2" "$work/count-x86_64"
  table x86-64 "qemu-x86_64 -cpu max" "$work/count-x86_64" portable avx2
fi
echo "(instructions per block, runs of $BLOCKS blocks, native layout; counted under qemu)"
