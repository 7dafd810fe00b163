#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer (no
# suppressions; any report fails the test that shows it).
source "$(dirname "$0")/common.sh"
dir=build-rel-asan
configure "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRS204_SANITIZE=address,undefined
build "$dir"
step "ctest"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$dir" --output-on-failure -j "$JOBS" -LE "$(stage_excludes)"
