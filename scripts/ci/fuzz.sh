#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every fuzz target built with clang's libFuzzer, AddressSanitizer and UBSan, each starting from a
# copy of its seed corpus, with its own input length (the build's fuzz_targets.txt, made from the
# fuzz target list in fuzz/CMakeLists.txt).  The targets run JOBS at a time, each for
# RS204_FUZZ_SECONDS (default 60) of one core, so that on any number of cores every target gets
# the same slot; each line of the output gives a target's runs, time and rate, and a target that
# ran fewer than RS204_FUZZ_MIN_RUNS (default 10000) inputs in its slot is said to.  A crash, a
# sanitizer report or a failed check fails the stage; the input is kept in the log folder.
source "$(dirname "$0")/common.sh"
dir=build-rel-fuzz
seconds=${RS204_FUZZ_SECONDS:-60}
min_runs=${RS204_FUZZ_MIN_RUNS:-10000}
CC=clang CXX=clang++ configure "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRS204_BUILD_FUZZ=ON \
  -DRS204_SANITIZE=address,undefined -DRS204_BUILD_TESTS=OFF
build "$dir" fuzz

list="$dir/fuzz/fuzz_targets.txt"
[ -s "$list" ] || { echo "fuzz: no fuzz targets were built ($list is missing)" >&2; exit 1; }
names=() lengths=()
while read -r name length; do
  [ -x "$dir/fuzz/fuzz_$name" ] || { echo "fuzz: fuzz_$name is listed but was not built" >&2; exit 1; }
  names+=("$name") lengths+=("$length")
done < "$list"

# run_target I: target I for its slot in its own folder, its log there.
run_target() {
  local name=${names[$1]} work="$dir/fuzz-run/${names[$1]}"
  rm -rf "$work" && mkdir -p "$work/corpus"
  (cd "$work" && "$OLDPWD/$dir/fuzz/fuzz_$name" -max_total_time="$seconds" -max_len="${lengths[$1]}" \
      -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 corpus "$OLDPWD/fuzz/corpus/$name" >log 2>&1)
}

started=$SECONDS
failed=0 short=()
for ((first = 0; first < ${#names[@]}; first += JOBS)); do
  pids=() wave=()
  for ((i = first; i < first + JOBS && i < ${#names[@]}; i++)); do
    step "${names[$i]} for ${seconds}s, inputs up to ${lengths[$i]} bytes"
    run_target "$i" &
    pids+=($!) wave+=("$i")
  done
  for k in "${!pids[@]}"; do
    i=${wave[$k]} log="$dir/fuzz-run/${names[${wave[$k]}]}/log"
    if wait "${pids[$k]}"; then
      runs=$(awk '/^stat::number_of_executed_units/ {print $2}' "$log")
      time=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log")
      time=${time:-$seconds}
      echo "fuzz: ${names[$i]}: ${runs} runs in ${time} s ($((runs / (time > 0 ? time : 1))) per second), no fault"
      [ "${runs:-0}" -ge "$min_runs" ] || short+=("${names[$i]} (${runs})")
    else
      failed=1
      echo "fuzz: ${names[$i]} FAILED; its log ($log) ends:" >&2
      tail -40 "$log" >&2
    fi
  done
done
echo "fuzz: ${#names[@]} targets, ${JOBS} at a time, in $((SECONDS - started)) s"
[ ${#short[@]} -eq 0 ] || echo "fuzz: fewer than $min_runs runs in a slot of ${seconds} s: ${short[*]}"
exit $failed
