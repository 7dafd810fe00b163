#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The engine's instruction-set-specific code in the builds the test command does not make:
# - Debug, where inline functions are emitted out of line: its x86 implementations must still
#   share no code symbol with the rest (the test engine_x86_code_is_not_shared, which the Release
#   build runs too);
# - Release with RS204_ASSEMBLY=OFF: the kernels' intrinsics paths, which Debug builds take,
#   under the engine's suites and the fuzz corpora, run natively (each
#   implementation where this CPU has what it needs);
# - Release built by clang, whose integrated assembler reads the inline assembly's text and
#   assembles engine/x86_zmm_pass.S itself (it encodes a broadcast GF2P8AFFINEQB operand's short
#   displacement wrongly, which the file avoids): the same suites, natively, and the 512-bit pass
#   it assembled compared with the GNU assembler's, instruction for instruction.
source "$(dirname "$0")/common.sh"

dir=build-dbg-isa
start=$SECONDS
configure "$dir" -DCMAKE_BUILD_TYPE=Debug -DRS204_BUILD_TESTS=ON -DRS204_BUILD_BENCH=OFF \
  -DRS204_PYTHON=OFF -DRS204_GSTREAMER=OFF
step "build the engine's objects"
cmake --build "$dir" -j "$JOBS" --target rs204_objects >/dev/null
ctest --test-dir "$dir" --output-on-failure --no-tests=error -R '^engine_x86_code_is_not_shared$'
step "Debug symbol check: $((SECONDS - start)) s"

# native_suites DIR WHAT cmake-arguments...: a Release build in DIR whose engine suites (the soft
# search's among them) and fuzz corpora run natively (CC and CXX as the caller sets them).  The
# typed suites skip each implementation this CPU lacks what it needs for; the skipped ones are
# named at the end.  Our own targets' warnings are errors (clang's differ from GCC's).
native_suites() {
  local dir=$1 what=$2 start=$SECONDS
  shift 2
  configure "$dir" -DCMAKE_BUILD_TYPE=Release -DRS204_BUILD_BENCH=OFF -DRS204_PYTHON=OFF -DRS204_GSTREAMER=OFF \
    -DRS204_WERROR=ON "$@"
  build "$dir" reference engine tests/support tests/engine fuzz
  step "ctest: engine suites and fuzz corpora, natively, $what"
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$JOBS" -L '^(engine|fuzz)$' | tee "$dir/ctest.log"
  local skipped
  skipped=$(sed -n 's/.*TypeParam = engine_test::\([a-z0-9]*\)_tag> (Skipped)$/\1/p' "$dir/ctest.log" | sort -u | tr '\n' ' ')
  [ -z "$skipped" ] || step "$what: skipped here, for CPU features this machine lacks: $skipped"
  step "$what: $((SECONDS - start)) s"
}
native_suites build-rel-intrinsics "without assembly" -DRS204_ASSEMBLY=OFF
CC=clang CXX=clang++ native_suites build-rel-clang "built by clang"
# The clang build takes the 512-bit pass: both 512-bit implementations call the assembly it
# assembled, and its instructions are the GNU assembler's.  (They run where the CPU has AVX-512;
# the suites above skip them elsewhere.)
step "built by clang: the 512-bit implementations call engine/x86_zmm_pass.S"
objects=build-rel-clang/engine/CMakeFiles/rs204_objects.dir
for pass in shuffle:avx512 affine:gfni; do
  for stride in 204 188; do
    grep -q " U rs204_zmm_pass_${pass%:*}_$stride\$" <(nm "$objects/impl_${pass#*:}.cpp.o") ||
      { echo "isa: impl_${pass#*:}.cpp built by clang does not call rs204_zmm_pass_${pass%:*}_$stride" >&2; exit 1; }
  done
done
bash tests/engine/zmm_pass_encoding.sh gcc clang
