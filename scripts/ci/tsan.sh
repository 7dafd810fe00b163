#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The multi-thread tests under ThreadSanitizer: the engine's (several threads decoding at once,
# the first calls of a process racing to pick the implementation) and the tool's pipeline (its
# reader, workers and writer over every input source, the scouts ahead of the phase finder, and a
# whole decode through it).
source "$(dirname "$0")/common.sh"
dir=build-rel-tsan
configure "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRS204_SANITIZE=thread
build "$dir" tests/engine cli tests/cli
step "engine tests with threads"
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
"$dir/tests/engine/engine_implementation_tests" --gtest_filter='*Thread*'
"$dir/tests/engine/engine_interface_tests" --gtest_filter='*Thread*'
step "the tool's pipeline with threads"
"$dir/tests/cli/cli_tests" --gtest_filter='Pipeline*:InputSource*:CadenceScout*'
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# 20400 random packets (9588 bytes are 51 packets and 47 blocks) as blocks, some hit, then read
# through a pipe after 100 bytes of garbage: the phase is found again, the blocks decoded and logged.
head -c $((9588 * 400)) /dev/zero | "$dir/cli/rs204" corrupt -q --rate 1 --seed 2 | "$dir/cli/rs204" encode -q --any-payload - "$work/blocks"
"$dir/cli/rs204" corrupt -q --rate 0.02 --seed 1 --threads 4 "$work/blocks" "$work/hit"
{ head -c 100 /dev/zero; cat "$work/hit"; } | "$dir/cli/rs204" decode -q --threads 4 --log "$work/log" \
  --stats-interval 0.01 - "$work/packets" || [ $? -eq 2 ]
"$dir/cli/rs204" check -q --threads 4 --json "$work/summary.json" "$work/hit" || [ $? -eq 2 ]
