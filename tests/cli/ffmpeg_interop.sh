#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The tool with a real MPEG transport stream made by ffmpeg (3 s of test video and a tone):
# ffprobe reads the protected 204-byte stream as MPEG-TS with the same streams; at a byte error
# rate of 1e-3 decoding gives back the stream exactly; at 4e-2 with --mark-tei ffprobe still reads
# it, and exactly the packets that could not be restored and still start with the sync byte carry
# the transport_error_indicator, as many as the summary says.
# Usage: ffmpeg_interop.sh RS204 STREAM_INSPECT WORK_DIR
RS204=$1 INSPECT=$2 WORK=$3
source "$(dirname "$0")/common.sh"

for tool in ffmpeg ffprobe; do
  command -v $tool > /dev/null || { echo "FAIL: $tool is missing; scripts/setup.sh test installs it" >&2; exit 1; }
done

ffmpeg -nostdin -hide_banner -loglevel error -y \
  -f lavfi -i testsrc=size=160x120:rate=25:duration=3 -f lavfi -i sine=frequency=440:sample_rate=48000:duration=3 \
  -c:v mpeg2video -b:v 400k -c:a mp2 -b:a 64k -f mpegts source.ts || { echo "FAIL: ffmpeg made no stream" >&2; exit 1; }
[ -s source.ts ] && [ $(($(stat -c %s source.ts) % 188)) -eq 0 ] || fail "ffmpeg's stream is not whole packets"

streams() {  # the format and the streams ffprobe finds, one line each
  ffprobe -v error -show_entries format=format_name:stream=index,codec_name,codec_type -of csv=p=0 "$1" | sort -u
}
streams source.ts > source.streams || fail "ffprobe cannot read ffmpeg's stream"
expect_in source.streams "mpeg2video,video" "source streams"
expect_in source.streams "mp2,audio" "source streams"

for layout in native conventional; do
  "$RS204" encode -f -q --layout $layout source.ts protected.$layout; expect_status 0 $? "encode $layout"
  streams protected.$layout > protected.streams || fail "ffprobe cannot read the 204-byte stream ($layout)"
  expect_same source.streams protected.streams "ffprobe's view of the 204-byte stream ($layout)"

  "$RS204" corrupt -f --layout $layout --rate 1e-3 --seed 5 --json light.json -q protected.$layout light.204
  [ "$(json light.json injected.bytes)" -gt 0 ] || fail "1e-3: nothing injected"
  "$RS204" decode -f --layout $layout -q light.204 light.ts; expect_status 0 $? "decode at 1e-3 ($layout)"
  expect_same source.ts light.ts "decode at 1e-3 ($layout)"
done

"$RS204" corrupt -f -q --rate 4e-2 --seed 8 protected.native heavy.204
"$RS204" decode -f -q heavy.204 plain.ts; expect_status 2 $? "decode at 4e-2"
"$RS204" decode -f -q --mark-tei --json heavy.json heavy.204 marked.ts; expect_status 2 $? "decode --mark-tei at 4e-2"
ffprobe -v quiet -show_entries stream=codec_name,codec_type -of csv=p=0 marked.ts | sort -u > marked.streams ||
  fail "ffprobe cannot read the marked stream"
expect_in marked.streams "mpeg2video,video" "streams of the marked stream"
expect_in marked.streams "mp2,audio" "streams of the marked stream"
"$INSPECT" tei source.ts plain.ts marked.ts > tei.txt || fail "the indicator is not where the summary puts it"
read -r _ packets _ unrestored _ marked < tei.txt
expect_json heavy.json uncorrectable "$unrestored"
expect_json heavy.json marked "$marked"
[ "$marked" -gt 0 ] && [ "$unrestored" -lt "$packets" ] || fail "4e-2 should leave some packets marked and some restored"
echo "$packets packets, $unrestored uncorrectable, $marked marked"

finish
