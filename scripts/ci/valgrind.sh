#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The codec's driver and a short job of the rs204 tool under valgrind memcheck: no errors, no leaks.
source "$(dirname "$0")/common.sh"
dir=build-rel-valgrind
configure "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRS204_BUILD_TESTS=OFF
build "$dir"
memcheck=(valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect)

step "driver"
"${memcheck[@]}" "$dir/driver/rs204_driver"

tool="$dir/cli/rs204"
if [ ! -x "$tool" ]; then
  echo "valgrind: $tool was not built (configured with RS204_BUILD_TOOL=OFF?): the tool job cannot run" >&2
  exit 1
fi
step "tool: encode, change 4 bytes per block, decode 2000 packets, with 2 threads"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Transport packets: the sync byte, then random bytes (a decoded packet without it counts as lost).
/usr/bin/python3 -c 'import os, sys; sys.stdout.buffer.write(b"".join(b"\x47" + os.urandom(187) for _ in range(2000)))' \
  >"$work/packets"
"${memcheck[@]}" "$tool" encode "$work/packets" "$work/blocks" --threads 2 --quiet
"${memcheck[@]}" "$tool" corrupt "$work/blocks" "$work/changed" --per-block 4 --seed 1 --quiet
"${memcheck[@]}" "$tool" decode "$work/changed" "$work/decoded" --threads 2 --quiet
cmp "$work/packets" "$work/decoded"
