#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The statistical test run on its own in Release, so that its counts appear in the CI log.
source "$(dirname "$0")/common.sh"
dir=build-rel-statistics
configure "$dir" -DCMAKE_BUILD_TYPE=Release
build "$dir" tests/statistics
step "decoder statistics"
"$dir/tests/statistics/decoder_statistics_tests"
