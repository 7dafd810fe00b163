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

# On a machine with few cores the statistical tests (10^7 blocks and more, run natively by the
# test command and the statistics stage) are left out of the instrumented and emulated stages,
# where they cost minutes each: slow_stage_excludes gives the ctest -E pattern to add.
slow_stage_excludes() {
  if [ "$JOBS" -lt 8 ]; then echo "^(Decoder(Erasure)?|Soft)Statistics[.]"; else echo "^$"; fi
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
