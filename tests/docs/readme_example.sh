#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# readme_example.sh README HEADING LANGUAGE: prints the README's example under "### HEADING",
# the fenced blocks marked LANGUAGE (```LANGUAGE) there, and fails if there is none.
set -euo pipefail
awk -v heading="### $2" -v fence="\`\`\`$3" '
  fenced && /^```$/ { fenced = 0; taken = 0; next }
  fenced { if (taken) print; next }
  /^```/ { fenced = 1; taken = under && $0 == fence; found = found || taken; next }
  /^#/ { under = ($0 == heading) }
  END { exit found ? 0 : 1 }' "$1" || { echo "readme_example: no $3 block under '### $2' in $1" >&2; exit 1; }
