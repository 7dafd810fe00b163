#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The engine built in Debug, where inline functions are emitted out of line: its x86
# implementations must still share no code symbol with the rest (tests/engine/isa_symbols.sh; the
# Release build runs the same check as a test).
source "$(dirname "$0")/common.sh"
dir=build-dbg-isa
configure "$dir" -DCMAKE_BUILD_TYPE=Debug -DRS204_BUILD_TESTS=OFF -DRS204_BUILD_BENCH=OFF
step "build the engine"
cmake --build "$dir" -j "$JOBS" --target rs204_static >/dev/null
bash tests/engine/isa_symbols.sh "$dir/engine/librs204.a"
