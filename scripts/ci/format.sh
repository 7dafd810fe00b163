#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The C and C++ lines a change touches are formatted as .clang-format says (the code as it is:
# lines nobody touched are left as they are).  The change is what HEAD adds to RS204_FORMAT_BASE,
# by default to where it left origin/main: run before landing, it checks what lands.  On
# origin/main itself there is no change to check unless RS204_FORMAT_BASE names one.
source "$(dirname "$0")/common.sh"
base=${RS204_FORMAT_BASE:-$(git merge-base HEAD origin/main 2>/dev/null || true)}
if [ -z "$base" ] || [ "$(git rev-parse "$base")" = "$(git rev-parse HEAD)" ]; then
  echo "format: HEAD adds nothing to ${base:-origin/main}: no changed lines to check (RS204_FORMAT_BASE=COMMIT names a change)"
  exit 0
fi
step "clang-format on the lines changed since $(git rev-parse --short "$base")"
diff=$(git clang-format --binary clang-format-14 --diff --extensions c,h,cpp,hpp "$base" -- ':!fuzz/corpus' 2>&1) || true
case "$diff" in
  ""|"no modified files to format"|"clang-format did not modify any files") echo "format: the changed lines are formatted" ;;
  *) echo "format: lines changed since $base that clang-format would format otherwise:" >&2
     printf '%s\n' "$diff" >&2
     exit 1 ;;
esac
