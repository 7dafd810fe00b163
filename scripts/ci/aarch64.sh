#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# An ARM build: cross-compiled for aarch64 (GoogleTest built from its Debian sources with the
# cross compiler), where the neon implementation is native and the default.  Under qemu-aarch64,
# through CMake's cross-compiling emulator: the reference codec's suites, the engine's typed
# suites for portable and neon (the soft-decision search's among them), the C interface forced to
# each, and the fuzz corpora replayed (the statistical checks, 10^7 blocks and more, took over six
# minutes under qemu here: they run natively).  Then the tool on one corpus of damaged blocks (bytes with
# erasure flags, and soft bits) under RS204_IMPL=portable and =neon: the outputs must be the same
# bytes.  Then the instructions a block takes (scripts/instruction_counts.sh), and last the Debian
# packages cross-built for arm64 (below).  qemu runs the code, not an ARM core's timing: no figure here is a speed.
source "$(dirname "$0")/common.sh"
start=$SECONDS
dir=build-rel-aarch64
emulator=(qemu-aarch64 -L /usr/aarch64-linux-gnu -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib)  # as the toolchain file says
configure "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/aarch64-linux-gnu.cmake" \
  -DRS204_GTEST_SOURCE_DIR=/usr/src/googletest -DRS204_BUILD_BENCH=OFF \
  -DCLI11_DIR=/usr/share/cmake/CLI11 -Dnlohmann_json_DIR=/usr/share/cmake/nlohmann_json
build "$dir" reference driver engine tests/reference tests/engine fuzz cli
file "$dir/tests/engine/engine_implementation_tests" | grep -q 'ARM aarch64' ||
  { echo "aarch64: not an aarch64 build" >&2; exit 1; }
grep -q 'X(neon, ' "$dir/engine/implementation_list.h" || { echo "aarch64: neon is not compiled in" >&2; exit 1; }
step "build: $((SECONDS - start)) s"

step "ctest under qemu-aarch64"
# driver_runs_silently starts the driver from a CMake script, which knows no emulator: run below.
ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$JOBS" -L '^(reference|engine|fuzz)$' \
  -LE "$(stage_excludes driver)"
step "driver under qemu-aarch64: exits 0 and prints nothing"
output=$("${emulator[@]}" "$dir/driver/rs204_driver" 2>&1)
[ -z "$output" ] || { echo "aarch64: the driver printed: $output" >&2; exit 1; }
"${emulator[@]}" "$dir/cli/rs204" --version | grep -q . || { echo "aarch64: the tool does not run" >&2; exit 1; }
step "ctest and driver: $((SECONDS - start)) s"

step "the tool's outputs under RS204_IMPL=portable and =neon: the same bytes"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tool() {
  local command=$1
  shift
  "${emulator[@]}" "$dir/cli/rs204" "$command" --quiet "$@"
}
/usr/bin/python3 -c 'import os, sys; sys.stdout.buffer.write(b"".join(b"\x47" + os.urandom(187) for _ in range(3000)))' \
  >"$work/packets.ts"
tool encode "$work/packets.ts" "$work/clean.204"
tool corrupt --rate 0.02 --erasure-rate 0.01 --erasures-out "$work/flags.map" --seed 30 \
  "$work/clean.204" "$work/noisy.204"
tool corrupt --channel awgn --ebn0 5.5 --seed 30 "$work/clean.204" "$work/received.soft"
# Some blocks stay uncorrectable on these channels: exit status 2, and the summaries say how many.
decode() { tool decode --any-payload "$@" || [ $? -eq 2 ]; }
for impl in portable neon; do
  export RS204_IMPL=$impl
  tool encode "$work/packets.ts" "$work/$impl.204"
  decode --json "$work/$impl.hard.json" "$work/noisy.204" "$work/$impl.hard.ts"
  decode --erasures "$work/flags.map" --json "$work/$impl.flags.json" "$work/noisy.204" "$work/$impl.flags.ts"
  decode --soft --layout native --json "$work/$impl.soft.json" "$work/received.soft" "$work/$impl.soft.ts"
  unset RS204_IMPL
done
cmp "$work/portable.204" "$work/clean.204"
for output in 204 hard.ts flags.ts soft.ts; do cmp "$work/portable.$output" "$work/neon.$output"; done
for summary in hard flags soft; do
  # The summaries but for the lines that name the implementation, the output and the time taken.
  diff <(grep -vE '"(implementation|output|seconds|throughput_mb_per_s)"' "$work/portable.$summary.json") \
    <(grep -vE '"(implementation|output|seconds|throughput_mb_per_s)"' "$work/neon.$summary.json")
done
for summary in hard flags soft; do
  grep -q '"corrected": [1-9]' "$work/neon.$summary.json" ||
    { echo "aarch64: the $summary decoding corrected nothing" >&2; exit 1; }
done
step "the tool's outputs: $((SECONDS - start)) s"

step "instructions a block, counted under qemu-aarch64"
bash scripts/instruction_counts.sh "$dir" >&2

# The Debian packages for arm64, cross-built the Debian way (dpkg-buildpackage -a arm64 with the
# cross toolchain, from a copy of the tracked sources) without their tests, which ran above, and
# without the Python module and the GStreamer plugin (profiles nopython, pkg.rs204.nogstreamer),
# whose arm64 libraries a cross build would need: the library's, the development and the tool's
# packages, lintian-clean, and the symbols file matching the arm64 library's (no symbol missing
# or new: dpkg-gensymbols at check level 2).
step "dpkg-buildpackage -a arm64"
debian=build-debian-arm64
rm -rf "$debian"
mkdir -p "$debian/src"
git ls-files -co --exclude-standard | grep -v '^build' | tar -cf - -T - | tar -xf - -C "$debian/src"
(cd "$debian/src" && DEB_BUILD_OPTIONS="nocheck parallel=$JOBS" DPKG_GENSYMBOLS_CHECK_LEVEL=2 \
  dpkg-buildpackage -a arm64 -Pnocheck,nopython,pkg.rs204.nogstreamer -us -uc -b) >"$debian/build.log" 2>&1 ||
  { tail -n 50 "$debian/build.log" >&2; exit 1; }
version=$(dpkg-parsechangelog -l debian/changelog -S Version)
for package in librs204-1 librs204-dev rs204; do
  deb=$debian/${package}_${version}_arm64.deb
  [ -f "$deb" ] || { echo "aarch64: no $deb" >&2; ls "$debian" >&2; exit 1; }
  dpkg-deb -f "$deb" Package Architecture Multi-Arch Depends | sed 's/^/  /' >&2
done
dpkg-deb -x "$debian/librs204-1_${version}_arm64.deb" "$debian/root"
file -L "$debian/root/usr/lib/aarch64-linux-gnu/librs204.so.1" | grep -q 'ARM aarch64' ||
  { echo "aarch64: librs204-1 holds no aarch64 library" >&2; exit 1; }
step "lintian on the arm64 packages"
lintian_status=0
lintian --pedantic --fail-on error,warning "$debian/rs204_${version}_arm64.changes" >"$debian/lintian.log" 2>&1 ||
  lintian_status=$?
grep -v '^running with root privileges' "$debian/lintian.log" >&2 || echo "  lintian: nothing to report" >&2
[ "$lintian_status" -eq 0 ] || { echo "aarch64: lintian reports errors or warnings (status $lintian_status)" >&2; exit 1; }
step "aarch64 stage: $((SECONDS - start)) s"
