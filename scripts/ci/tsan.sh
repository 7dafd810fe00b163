#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The engine's multi-thread tests: several threads decoding at once, and the first calls of a
# process racing to pick the implementation, under ThreadSanitizer.
source "$(dirname "$0")/common.sh"
dir=build-rel-tsan
configure "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRS204_SANITIZE=thread
build "$dir" tests/engine
step "engine tests with threads"
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
"$dir/tests/engine/engine_implementation_tests" --gtest_filter='*Thread*'
"$dir/tests/engine/engine_interface_tests" --gtest_filter='*Thread*'
