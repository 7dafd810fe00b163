#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A 32-bit x86 build (-m32, the portable engine) with GoogleTest built from its Debian sources
# with the same flags; runs the codec, engine, statistical, fuzz-corpus and tool tests.  Our own
# targets' warnings are errors here: a 32-bit size_t shows conversions a 64-bit build hides.
source "$(dirname "$0")/common.sh"
dir=build-rel-m32
mkdir -p "$dir/m32-include"
# g++-multilib's one extra file: <asm/...> for -m32 (it conflicts with the s390x cross compiler).
ln -sfn /usr/include/x86_64-linux-gnu/asm "$dir/m32-include/asm"
# GCC notes that the engine's 16-byte vector type is returned differently without SSE (-Wpsabi);
# every function that returns it has internal linkage, so no call crosses the two ABIs: the note
# stays a warning, every other warning is an error.
flags="-m32 -isystem $PWD/$dir/m32-include -Wno-error=psabi"
configure "$dir" -DCMAKE_BUILD_TYPE=Release -DRS204_X86_KERNELS=OFF -DRS204_WERROR=ON \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS=-m32 -DRS204_GTEST_SOURCE_DIR=/usr/src/googletest
build "$dir" reference driver engine cli tests fuzz
file "$dir/tests/reference/reference_tests" | grep -q 'ELF 32-bit' || { echo "m32: not a 32-bit build" >&2; exit 1; }
step "ctest"
ctest --test-dir "$dir" --output-on-failure -j "$JOBS"
