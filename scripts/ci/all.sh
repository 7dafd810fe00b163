#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The reliability stages, one after another; a failing stage does not stop the later ones, and
# the summary at the end names each stage with its time.  Exits non-zero if any stage failed.
set -uo pipefail
cd "$(dirname "$0")/../.."
bash scripts/setup.sh ci || exit 1

stages=(format statistics consumer pip sanitizers tsan valgrind m32 s390x aarch64 emulated isa fuzz)
failed=()
summary=()
for stage in "${stages[@]}"; do
  echo "==== stage $stage" >&2
  start=$SECONDS
  if bash "scripts/ci/$stage.sh"; then result=passed; else result=FAILED; failed+=("$stage"); fi
  summary+=("$(printf '%-11s %-7s %4ds' "$stage" "$result" $((SECONDS - start)))")
done
echo "==== reliability stages" >&2
printf '  %s\n' "${summary[@]}" >&2
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed stages: ${failed[*]}" >&2
  exit 1
fi
