#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's examples run as they are written, on this build: the tool's on a capture made by
# ffmpeg, the Python one with the build's module, the gst-launch lines with the build's plugin.
# Usage: examples.sh tool|python|gstreamer README RS204 WORK [PYTHON]
# (rs204 on PATH from RS204's folder; PYTHONPATH and GST_PLUGIN_PATH set by CTest).
set -euo pipefail
kind=$1 readme=$(realpath "$2") rs204=$(realpath "$3") work=$4 python=${5:-}
example=$(realpath "$(dirname "$0")")/readme_example.sh
rm -rf "$work" && mkdir -p "$work" && cd "$work"
PATH=$(dirname "$rs204"):$PATH

capture() {  # a short transport stream, as a capture would be
  ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=25:duration=2 \
    -c:v mpeg2video -b:v 400k -f mpegts capture.ts
}

case "$kind" in
  tool)
    capture
    bash -euo pipefail -c "$("$example" "$readme" "The tool on a capture" sh)"
    ;;
  python)
    "$example" "$readme" "Python" python >example.py
    "$python" example.py
    ;;
  gstreamer)
    capture
    rs204 encode -q capture.ts protected.204
    rs204 corrupt -q --rate 1e-3 --seed 3 protected.204 noisy.204
    bash -euo pipefail -c "$("$example" "$readme" "GStreamer" sh)"
    cmp capture.204 protected.204
    cmp capture.ts repaired.ts
    ;;
  *) echo "usage: $0 tool|python|gstreamer README RS204 WORK [PYTHON]" >&2; exit 1 ;;
esac
echo "the README's $kind example ran"
