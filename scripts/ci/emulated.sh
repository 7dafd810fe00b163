#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every SIMD implementation, x86 and neon, built on SIMDe (RS204_EMULATE_SIMD=ON: its x86 and its
# NEON headers), so that all of them run on this CPU whatever it has: the engine's typed suites (the soft-decision search's among them), the
# differential against the codec and the fuzz corpus replays, for every implementation, and the C
# interface, the soft-decision one too, forced to each one.
source "$(dirname "$0")/common.sh"
dir=build-rel-emulated
configure "$dir" -DCMAKE_BUILD_TYPE=Release -DRS204_EMULATE_SIMD=ON -DRS204_BUILD_BENCH=OFF
build "$dir" reference engine tests/support tests/engine fuzz
step "ctest: engine suites and fuzz corpora"
ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$JOBS" -L '^(engine|fuzz)$'
