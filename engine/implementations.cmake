# SPDX-License-Identifier: MIT
# The engine's implementations, each written once, lowest rank first: dispatch takes the last one
# the CPU runs.  Each line is the implementation's name, then, for one that needs more than
# portable C++, its architecture and the CPU features it needs there: on x86-64 as GCC's
# __builtin_cpu_supports names them, on aarch64 as Linux's HWCAP_ bits do (asimd: Advanced SIMD,
# which every aarch64 CPU has).  Implementation NAME is engine/impl_NAME.cpp, defining
# NAME_kernels; on x86-64 it is compiled with -mFEATURE for each feature it needs and nothing else
# is (aarch64's asimd needs no flag).  One for an architecture is built where the target is that
# architecture (x86-64 ones only with RS204_X86_KERNELS), or on SIMDe anywhere
# (RS204_EMULATE_SIMD).  engine/CMakeLists.txt turns this list into the compile rules and the
# X-macros of implementation_list.h, from which kernels.h, dispatch.cpp and the tests take theirs.
set(RS204_IMPLEMENTATION_LIST
  "portable"
  "avx2     x86-64   avx2 bmi2"
  "avx512   x86-64   avx512f avx512bw bmi2"
  "gfni     x86-64   avx512f avx512bw gfni bmi2"
  "neon     aarch64  asimd")
