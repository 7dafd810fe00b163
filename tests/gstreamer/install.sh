#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# cmake --install puts the plugin into <prefix>/<plugin folder>, and GStreamer loads it from there.
# Arguments: BUILD_DIR PLUGIN_FOLDER (relative to the prefix) WORK
build=$1 folder=$2 work=$3
rm -rf "$work" && mkdir -p "$work" || exit 1
cmake --install "$build" --prefix "$work/prefix" --component gstreamer >"$work/install.log" ||
  { cat "$work/install.log" >&2; exit 1; }
plugin="$work/prefix/$folder/libgstrs204.so"
[ -f "$plugin" ] || { echo "FAIL: no $plugin; installed:" >&2; find "$work/prefix" >&2; exit 1; }
GST_PLUGIN_PATH="$work/prefix/$folder" GST_REGISTRY="$work/registry.bin" timeout 60 gst-inspect-1.0 rs204 >"$work/inspect.txt" ||
  { echo "FAIL: gst-inspect-1.0 rs204 with the installed plugin" >&2; exit 1; }
grep -qF "$plugin" "$work/inspect.txt" || { echo "FAIL: not loaded from $plugin:" >&2; cat "$work/inspect.txt" >&2; exit 1; }
echo "installed and loaded: $plugin"
