# SPDX-License-Identifier: MIT
# The engine's implementations, each written once, lowest rank first: dispatch takes the last one
# the CPU runs.  Each line is the implementation's name, then the CPU features it needs, as GCC's
# __builtin_cpu_supports names them.  Implementation NAME is engine/impl_NAME.cpp, defining
# NAME_kernels; it is compiled with -mFEATURE for each feature it needs and nothing else does.
# One that needs features is an x86 one, built on x86-64 (RS204_X86_KERNELS) or on SIMDe
# (RS204_EMULATE_SIMD).  engine/CMakeLists.txt turns this list into the compile rules and the
# X-macros of implementation_list.h, from which kernels.h, dispatch.cpp and the tests take theirs.
set(RS204_IMPLEMENTATION_LIST
  "portable"
  "avx2     avx2 bmi2"
  "avx512   avx512f avx512bw bmi2"
  "gfni     avx512f avx512bw gfni bmi2")
