# SPDX-License-Identifier: MIT
# Shared by the tool's shell tests: sourced with RS204, INSPECT and WORK set.
set -uo pipefail
failures=0

fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
expect_status() {  # expect_status WANT GOT WHAT
  [ "$2" -eq "$1" ] || fail "$3: exit status $2, expected $1"
}
expect_same() {  # expect_same FILE FILE WHAT
  cmp -s "$1" "$2" || fail "$3: $1 and $2 differ"
}
expect_in() {  # expect_in FILE TEXT WHAT
  grep -qF -- "$2" "$1" || { fail "$3: '$2' not in $1:"; sed 's/^/    /' "$1" >&2; }
}
json() { "$INSPECT" json "$1" "$2"; }
expect_json() {  # expect_json FILE PATH VALUE
  local got
  got=$(json "$1" "$2") || { fail "$1 has no $2"; return; }
  [ "$got" = "$3" ] || fail "$1: $2 is $got, expected $3"
}
finish() {
  if [ "$failures" -ne 0 ]; then echo "$failures failures" >&2; exit 1; fi
  echo "all checks passed"
}
# N random 204-byte blocks (or as many bytes seen as packets), reproducible from SEED.
random_bytes() {  # random_bytes BLOCKS SEED
  head -c $((204 * $1)) /dev/zero | "$RS204" corrupt -q --rate 1 --seed "$2"
}
# Each run starts from an empty folder, so that no output of an earlier run is there to replace.
[ -n "$WORK" ] && rm -rf "$WORK"
mkdir -p "$WORK"
cd "$WORK" || exit 1
# The stand-in written for a packet lost at a slip: a null packet with the indicator set.
lost_packet() { printf '\x47\x9f\xff\x10'; head -c 184 /dev/zero | tr '\0' '\377'; }
# The packets of FILE with stand-ins for those lost: entry I replaces packet I, I+N puts N before
# packet I (bytes that were no block, taken for N); entries in increasing order.
packets_with_lost() {  # packets_with_lost FILE ENTRY...
  local file=$1 from=0 total at count; shift
  total=$(($(stat -c %s "$file") / 188))
  for entry in "$@"; do
    at=${entry%+*}
    [ "$at" -gt "$from" ] && dd if="$file" bs=188 skip="$from" count=$((at - from)) status=none
    if [ "$entry" = "$at" ]; then count=1; from=$((at + 1)); else count=${entry#*+}; from=$at; fi
    for ((k = 0; k < count; k++)); do lost_packet; done
  done
  [ "$total" -gt "$from" ] && dd if="$file" bs=188 skip="$from" count=$((total - from)) status=none
  return 0
}
# The packets of FILE (188 bytes each) but those numbered in the list: what decoding a stream
# whose blocks of those numbers were hit must give.
packets_without() {  # packets_without FILE INDEX...
  local file=$1 from=0 total; shift
  total=$(($(stat -c %s "$file") / 188))
  for hit in "$@" "$total"; do
    [ "$hit" -gt "$from" ] && dd if="$file" bs=188 skip="$from" count=$((hit - from)) status=none
    from=$((hit + 1))
  done
}
