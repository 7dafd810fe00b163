#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# gst-inspect-1.0 describes the plugin and both elements cleanly (nothing on stderr, pads with their
# caps, a description for every property), and a bad setting is refused when the pipeline starts.
source "$(dirname "$0")/gst_common.sh"

gst-inspect-1.0 rs204 >plugin.txt 2>plugin.err || fail "gst-inspect-1.0 rs204 failed"
[ -s plugin.err ] && { fail "gst-inspect-1.0 rs204 wrote to stderr:"; cat plugin.err >&2; }
expect_in plugin.txt "rs204enc: RS(204,188) encoder" "plugin lists the encoder"
expect_in plugin.txt "rs204dec: RS(204,188) decoder" "plugin lists the decoder"
grep -qE '^  License +MIT/X11$' plugin.txt || fail "the plugin does not give its licence as MIT/X11"

for element in rs204enc rs204dec; do
  gst-inspect-1.0 $element >$element.txt 2>$element.err || fail "gst-inspect-1.0 $element failed"
  [ -s $element.err ] && { fail "gst-inspect-1.0 $element wrote to stderr:"; cat $element.err >&2; }
  for text in "SINK template: 'sink'" "SRC template: 'src'" "video/mpegts" "application/octet-stream" \
              "layout" "interleave" "(1): conventional"; do
    expect_in $element.txt "$text" "gst-inspect-1.0 $element"
  done
  # Property lines are "  name<spaces>: description"; none may have an empty description.
  sed -n '/^Element Properties:/,$p' $element.txt | grep -E '^  [a-z-]+ *: *$' &&
    fail "$element: a property without description"
done
expect_in rs204enc.txt "packetsize: 188" "encoder sink caps"
expect_in rs204dec.txt "packetsize: 188" "decoder source caps"
for property in mark-tei resync lost-after stats-interval blocks corrected-blocks corrected-bytes \
                uncorrectable-blocks skipped-bytes sync-losses; do
  grep -qE "^  $property *:" rs204dec.txt || fail "rs204dec has no property $property"
done

: >empty
for element in rs204enc rs204dec; do
  launch_messages bad_$element.log filesrc location=empty ! $element interleave=5 ! fakesink &&
    fail "$element interleave=5 was accepted"
  expect_in bad_$element.log "interleave must be 0 or 12, not 5" "$element interleave=5"
done
finish
