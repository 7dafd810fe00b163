#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every fuzz target built with clang's libFuzzer, AddressSanitizer and UBSan, each run for
# RS204_FUZZ_SECONDS (default 60) at the same time, starting from a copy of its seed corpus.
# A crash, a sanitizer report or a failed check fails the stage; the input is kept in the log folder.
source "$(dirname "$0")/common.sh"
dir=build-rel-fuzz
seconds=${RS204_FUZZ_SECONDS:-60}
CC=clang CXX=clang++ configure "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRS204_BUILD_FUZZ=ON \
  -DRS204_SANITIZE=address,undefined -DRS204_BUILD_TESTS=OFF
build "$dir" fuzz

declare -A max_len=([decode_block]=204 [correct_changes]=205 [decode_erasures]=410 [correct_erasures]=410 [record_reader]=4096)
pids=()
names=()
for target in "$dir"/fuzz/fuzz_*; do
  name=${target##*/fuzz_}
  work="$dir/fuzz-run/$name"
  rm -rf "$work" && mkdir -p "$work/corpus"
  step "$name for ${seconds}s"
  (cd "$work" && "$OLDPWD/$target" -max_total_time="$seconds" -max_len="${max_len[$name]:-4096}" \
      -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 corpus "$OLDPWD/fuzz/corpus/$name" >log 2>&1) &
  pids+=($!)
  names+=("$name")
done
[ ${#pids[@]} -gt 0 ] || { echo "fuzz: no fuzz targets were built" >&2; exit 1; }

failed=0
for i in "${!pids[@]}"; do
  log="$dir/fuzz-run/${names[$i]}/log"
  if wait "${pids[$i]}"; then
    echo "fuzz: ${names[$i]}: $(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}') runs, no fault"
  else
    failed=1
    echo "fuzz: ${names[$i]} FAILED; its log ($log) ends:" >&2
    tail -40 "$log" >&2
  fi
done
exit $failed
