#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the project in Release with its tests and runs them all.  The Python module and the
# GStreamer plugin are always configured on (setup installs what they need), whatever an earlier
# configure of build/ cached, so that a missing part fails the configure instead of skipping its
# tests; the summary at the end says what was built, and which of the engine's implementations
# this CPU runs natively (the tests of the others are skipped here, and run under emulation in CI).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
mkdir -p build
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DRS204_BUILD_TESTS=ON -DRS204_PYTHON=ON -DRS204_GSTREAMER=ON \
  >build/configure.log 2>&1 || { cat build/configure.log >&2; echo "test: the configure failed" >&2; exit 1; }
cmake --build build -j "$(nproc)"
status=0
ctest --test-dir build --output-on-failure -j "$(nproc)" | tee build/ctest.log || status=$?
# The CI stages select tests by label: one without a label would run in none of them.
if ctest --test-dir build -N -LE . | grep -q 'Test *#'; then
  echo "test: tests without a label (set_property(DIRECTORY PROPERTY LABELS ...) in their folder):" >&2
  ctest --test-dir build -N -LE . | grep 'Test *#' >&2
  status=1
fi
# The configure's feature summary as two lines: what this build builds, and what it does not.
awk '/^-- The following features have been enabled/ { part = "builds" }
     /^-- The following features have been disabled/ { part = "does not build" }
     /^ \* / && part { sub(/^ \* [^,]*, /, ""); list[part] = list[part] (list[part] == "" ? "" : ", ") $0 }
     END { if ("builds" in list) print "test: builds " list["builds"]
           if ("does not build" in list) print "test: does not build " list["does not build"] }' build/configure.log >&2
# The engine's implementations whose tests ran, in the order of its list
# (engine/implementations.cmake), and those whose tests were skipped: this CPU lacks their features.
tested=$(sed -n 's/.*engine_test::\([a-z0-9]*\)_tag>.*/\1/p' build/ctest.log | sort -u | tr '\n' ' ')
built=$(for name in $(sed -n 's/^ *"\([a-z0-9]*\).*/\1/p' engine/implementations.cmake); do
          [[ " $tested " == *" $name "* ]] && printf '%s ' "$name"; done; true)
skipped=$(grep -c '(Skipped)' build/ctest.log || true)
lacking=$(sed -n 's/.*engine_test::\([a-z0-9]*\)_tag> *(Skipped).*/\1/p' build/ctest.log | sort -u | tr '\n' ' ')
native=$(for name in $built; do [[ " $lacking " == *" $name "* ]] || printf '%s ' "$name"; done)
listed() {  # listed A B C: "A, B and C"
  local out=$1
  shift
  while [ $# -gt 1 ]; do out+=", $1"; shift; done
  [ $# -eq 1 ] && out+=" and $1"
  echo "$out"
}
if [ "$skipped" -eq 0 ]; then
  echo "test: this CPU runs every implementation built natively: $(listed $native)" >&2
else
  echo "test: this CPU runs $(listed $native) natively; the $skipped tests skipped are those of $(listed $lacking)," \
       "whose CPU features it lacks (CI runs them under SIMDe emulation: scripts/ci/emulated.sh)" >&2
fi
exit $status
