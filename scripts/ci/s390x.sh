#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A big-endian build: cross-compiled for s390x (GoogleTest built from its Debian sources with the
# cross compiler); the codec, portable engine, statistical and fuzz-corpus tests run under
# qemu-s390x through CMake's cross-compiling emulator.  The soft decoder's statistical suites
# (label soft) are left out: under qemu they double the stage, and the engine's soft suites check
# its portable search, the one big-endian machines run, bit for bit against the plain search.
source "$(dirname "$0")/common.sh"
dir=build-rel-s390x
configure "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/s390x-linux-gnu.cmake" \
  -DRS204_X86_KERNELS=OFF -DRS204_GTEST_SOURCE_DIR=/usr/src/googletest \
  -DCLI11_DIR=/usr/share/cmake/CLI11 -Dnlohmann_json_DIR=/usr/share/cmake/nlohmann_json
# (the tool's header-only libraries are only found so that cli/ configures; the tool itself is
# not built here)
build "$dir" reference driver engine tests/reference tests/engine tests/statistics fuzz
file "$dir/tests/reference/reference_tests" | grep -q 'MSB.*S/390' || { echo "s390x: not a big-endian s390x build" >&2; exit 1; }
step "ctest under qemu-s390x"
# driver_runs_silently starts the driver from a CMake script, which knows no emulator: run below.
ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$JOBS" -L '^(reference|engine|statistics|fuzz)$' \
  -LE "$(stage_excludes driver soft)"
step "driver under qemu-s390x: exits 0 and prints nothing"
output=$(qemu-s390x -L /usr/s390x-linux-gnu "$dir/driver/rs204_driver" 2>&1)
[ -z "$output" ] || { echo "s390x: the driver printed: $output" >&2; exit 1; }
