#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the project in Release and runs the codec's exercise driver.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DRS204_BUILD_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" >/dev/null
build/driver/rs204_driver
echo "driver: 15000 rounds of encode, corrupt, decode finished with status $?" >&2
