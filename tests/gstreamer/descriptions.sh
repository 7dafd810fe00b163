#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# gst-inspect-1.0 describes the plugin and both elements cleanly (nothing on stderr, pads with their
# caps, a description for every property), and a bad setting is refused when the pipeline starts.
source "$(dirname "$0")/gst_common.sh"

gst_inspect rs204 >plugin.txt 2>plugin.err || fail "gst-inspect-1.0 rs204 failed"
[ -s plugin.err ] && { fail "gst-inspect-1.0 rs204 wrote to stderr:"; cat plugin.err >&2; }
expect_in plugin.txt "rs204enc: RS(204,188) encoder" "plugin lists the encoder"
expect_in plugin.txt "rs204dec: RS(204,188) decoder" "plugin lists the decoder"
grep -qE '^  License +MIT/X11$' plugin.txt || fail "the plugin does not give its licence as MIT/X11"

for element in rs204enc rs204dec; do
  gst_inspect $element >$element.txt 2>$element.err || fail "gst-inspect-1.0 $element failed"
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
# Every property of both elements (but GstObject's name and parent, and the base class's qos) is
# on the plugin's page, as `name` or `name=...`.
page="$(dirname "$0")/../../docs/gstreamer.md"
for element in rs204enc rs204dec; do
  properties=$(sed -n '/^Element Properties:/,$p' $element.txt | sed -n 's/^  \([a-z-]*\) *:.*/\1/p')
  [ -n "$properties" ] || fail "gst-inspect-1.0 $element lists no property"
  for property in $properties; do
    case $property in name|parent|qos) continue ;; esac
    grep -q "\`$property[=\`]" "$page" || fail "$element's property $property is not on docs/gstreamer.md"
  done
done

# interleave takes 0 and 12 only, refused when set.
: >empty
for element in rs204enc rs204dec; do
  for value in 5 13 -1; do
    launch_messages bad_$element.log filesrc location=empty ! $element interleave=$value ! fakesink &&
      fail "$element interleave=$value was accepted"
    expect_in bad_$element.log "could not set property \"interleave\" in element \"$element\" to \"$value\"" \
      "$element interleave=$value"
  done
  expect_in $element.txt "(12): 12" "gst-inspect-1.0 $element: interleave's values"
done

# An interleaved stream has caps of its own, not a transport stream's, which a decoder without
# interleave=12 refuses.
interleaved_caps="application/x-rs204-interleaved, depth=(int)12, packetsize=(int)204"
"$PACKETS" 50 3 >packets.ts
gst_launch -v filesrc location=packets.ts ! rs204enc interleave=12 ! fakesink >il_caps.log 2>&1 ||
  fail "rs204enc interleave=12 failed"
expect_in il_caps.log "rs204enc0.GstPad:src: caps = $interleaved_caps" "rs204enc interleave=12: its caps"
gst_launch -v filesrc location=packets.ts ! rs204enc ! fakesink >plain_caps.log 2>&1 || fail "rs204enc failed"
expect_in plain_caps.log "rs204enc0.GstPad:src: caps = video/mpegts, packetsize=(int)204, systemstream=(boolean)true" \
  "rs204enc: its caps"
launch_messages il_plain.log filesrc location=packets.ts ! rs204enc interleave=12 ! rs204dec ! fakesink &&
  fail "an interleaved stream decoded without interleave=12"
expect_in il_plain.log "The input is interleaved: set interleave=12" "interleaved stream into rs204dec"
launch filesrc location=packets.ts ! rs204enc interleave=12 ! rs204dec interleave=12 ! filesink location=il_back.ts ||
  fail "rs204enc interleave=12 ! rs204dec interleave=12 failed"
expect_same il_back.ts packets.ts "interleaved round trip through caps"
finish
