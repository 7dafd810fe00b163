#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds Release with the x86 SIMD implementations and runs the benchmark: the codec, every
# engine implementation this CPU runs and memcpy.  Extra arguments go to rs204_bench, e.g.
#   scripts/bench.sh --benchmark_filter=avx2
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DRS204_X86_KERNELS=ON -DRS204_BUILD_BENCH=ON \
  -DRS204_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target rs204_bench >/dev/null
"$build/bench/rs204_bench" "$@"
