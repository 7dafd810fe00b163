#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the library, the tool and the reference codec's exercise driver in Release (build/), then
# runs the driver: 15000 rounds of the reference codec, each a pseudo-random packet encoded, up to
# 127 of its block's bytes overwritten at random and the block decoded.  The driver checks no
# result (the tests compare every implementation with the reference: scripts/test.sh); it shows
# that the reference codec runs through every such input, and its status says whether it did.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh run
echo "run: building the library, the tool and the driver (Release) in build/ ..." >&2
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DRS204_BUILD_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" >/dev/null
echo "run: the driver: 15000 rounds of the reference codec (encode, up to 127 random byte changes, decode);" \
     "it checks no result, only that every round runs" >&2
status=0
build/driver/rs204_driver || status=$?
if [ "$status" -eq 0 ]; then
  echo "run: the driver finished all 15000 rounds (status 0); the tool is build/cli/rs204" >&2
else
  echo "run: the driver failed with status $status" >&2
fi
exit "$status"
