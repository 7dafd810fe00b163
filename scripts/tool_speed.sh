#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The rs204 tool against cat and the engine, in one run, on files in the page cache:
#   cat FILE > /dev/null, rs204 check, rs204 decode and rs204 encode to /dev/null, on all cores,
#   then the engine alone (rs204_bench, encode and clean decode, one core and all cores).
# Usage: scripts/tool_speed.sh [BUILD_DIR [MEGABYTES]]   (default: build, 2000 MB of packets)
# The input is transport packets (0x47 headers, random payload) made by tests/cli's stream_probe.
set -euo pipefail
build=${1:-build}
megabytes=${2:-2000}
tool=$build/cli/rs204 probe=$build/tests/cli/stream_probe bench=$build/bench/rs204_bench
for f in "$tool" "$probe"; do [ -x "$f" ] || { echo "tool_speed: $f missing; build first (scripts/test.sh)" >&2; exit 1; }; done
work=$(mktemp -d "${TMPDIR:-/tmp}/rs204-speed.XXXXXX")
trap 'rm -rf "$work"' EXIT

packets=$((megabytes * 1000000 / 188))
"$probe" packets "$packets" 1 > "$work/packets"
"$tool" encode -q "$work/packets" "$work/blocks"
cat "$work/packets" "$work/blocks" > /dev/null  # into the page cache

seconds() {  # seconds COMMAND... : wall time of the best of three runs
  local best=
  for _ in 1 2 3; do
    local start end
    start=$(date +%s.%N)
    "$@" > /dev/null
    end=$(date +%s.%N)
    best=$(awk -v a="$start" -v b="$end" -v best="$best" 'BEGIN { t = b - a; if (best == "" || t < best) best = t; print best }')
  done
  echo "$best"
}
row() {  # row NAME BYTES SECONDS [CAT_SECONDS]
  awk -v name="$1" -v bytes="$2" -v t="$3" -v cat="${4:-}" 'BEGIN {
    rate = bytes / t / 1e9
    if (cat == "") printf "  %-34s %8.2f GB/s  (%.3f s)\n", name, rate, t
    else printf "  %-34s %8.2f GB/s  (%.3f s)  %5.1f%% of cat\n", name, rate, t, 100 * cat / t }'
}

blocks_bytes=$(stat -c %s "$work/blocks") packets_bytes=$(stat -c %s "$work/packets")
echo "rs204 tool speed: $(nproc) cores, $blocks_bytes bytes of blocks, $packets_bytes of packets, page cache warm"
echo "  (rates are of the input read; best of three runs)"
cat_blocks=$(seconds cat "$work/blocks")
cat_packets=$(seconds cat "$work/packets")
row "cat blocks > /dev/null" "$blocks_bytes" "$cat_blocks"
row "rs204 check" "$blocks_bytes" "$(seconds "$tool" check -q "$work/blocks")" "$cat_blocks"
row "rs204 check --no-resync" "$blocks_bytes" "$(seconds "$tool" check -q --no-resync "$work/blocks")" "$cat_blocks"
row "rs204 decode > /dev/null" "$blocks_bytes" "$(seconds "$tool" decode -q "$work/blocks" /dev/null)" "$cat_blocks"
row "cat packets > /dev/null" "$packets_bytes" "$cat_packets"
row "rs204 encode > /dev/null" "$packets_bytes" "$(seconds "$tool" encode -q "$work/packets" /dev/null)" "$cat_packets"
/usr/bin/time -f "  rs204 decode: %e s wall, %U s user, %S s system, %M KB at most resident" \
  "$tool" decode -q "$work/blocks" /dev/null 2>&1
if [ -x "$bench" ]; then
  # The implementation the library chose here, as the tool's summary reports it.
  head -c 204000 "$work/blocks" | "$tool" check -q --json "$work/summary.json" -
  chosen=$(/usr/bin/python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["implementation"].split()[0])' "$work/summary.json")
  echo "engine alone (rs204_bench, $chosen as chosen here; data GB/s, 188 bytes per block):"
  "$bench" --benchmark_filter="$chosen"'/(encode/batch:4096|decode_clean/batch:4096|decode_clean/batch:65536/real_time/threads:1$|decode_clean/batch:65536/real_time/threads:'"$(nproc)"'$)' 2>/dev/null |
    awk -v chosen="$chosen" 'index($0, chosen "/") == 1 { for (i = 1; i <= NF; ++i) if ($i ~ /G\/s$/) rate = $i; printf "  %-50s %s\n", $1, rate }'
fi
