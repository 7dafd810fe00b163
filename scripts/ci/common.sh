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
