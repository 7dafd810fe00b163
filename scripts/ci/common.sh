# SPDX-License-Identifier: MIT
# Sourced by the CI stage scripts: the repository root as working directory, the parallelism,
# and helpers that print what each step does.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
JOBS=${RS204_JOBS:-$(nproc)}

step() { echo "== $(basename "$0" .sh): $*" >&2; }

# configure BUILD_DIR cmake-arguments...: a fresh configuration, quiet unless it fails.
configure() {
  local dir=$1
  shift
  step "configure $dir $*"
  mkdir -p "$dir"
  if ! cmake -S . -B "$dir" "$@" >"$dir/configure.log" 2>&1; then
    cat "$dir/configure.log" >&2
    return 1
  fi
}

# build BUILD_DIR [subdirectory...]: builds everything, or only what the given source
# subdirectories (tests, fuzz, cli, ...) define, with the Makefile generator's per-folder targets.
build() {
  local dir=$1
  shift
  if [ $# -eq 0 ]; then
    step "build $dir"
    cmake --build "$dir" -j "$JOBS"
  else
    for sub in "$@"; do
      if [ -f "$dir/$sub/Makefile" ]; then
        step "build $dir/$sub"
        make -s -C "$dir/$sub" -j "$JOBS"
      fi
    done
  fi
}

# Stages pick their tests by the CTest labels the tests' folders give them (tests/*/CMakeLists.txt,
# fuzz/CMakeLists.txt: reference, engine, channel, statistics, stream, cli, library, gstreamer,
# docs, python, fuzz; driver for the test that starts the driver from a CMake script, soft for the
# soft decoder's statistical suites).
# stage_excludes [LABEL...]: the ctest -LE pattern of those labels, and on a machine with few cores
# of the statistical tests too (10^7 blocks and more, run natively by the test command and the
# statistics stage), which cost minutes each in the instrumented and emulated stages.
stage_excludes() {
  local labels=("$@")
  [ "$JOBS" -ge 8 ] || labels+=(statistics)
  if [ ${#labels[@]} -eq 0 ]; then echo '^$'; else (IFS='|'; echo "^(${labels[*]})\$"); fi
}

# implementations_compiled_in BUILD_DIR: the engine's implementations that BUILD_DIR compiled, as
# the Python module's tests take them from CTest (RS204_IMPLEMENTATIONS), for running those tests
# on a module installed elsewhere.
implementations_compiled_in() {
  ctest --test-dir "$1" -R '^python_rs204$' --show-only=json-v1 | /usr/bin/python3 -c '
import json, sys
for test in json.load(sys.stdin)["tests"]:
    for p in test.get("properties", []):
        if p["name"] == "ENVIRONMENT":
            print(next(v.split("=", 1)[1] for v in p["value"] if v.startswith("RS204_IMPLEMENTATIONS=")))'
}
