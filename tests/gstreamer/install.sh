#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# cmake --install puts the plugin into <prefix>/<plugin folder>, and GStreamer loads it from there
# (with the shared library installed beside it, which the plugin links with RS204_LINK_SHARED).
# Arguments: BUILD_DIR PLUGIN_FOLDER (relative to the prefix) WORK LIBDIR (relative to the prefix)
build=$1 folder=$2 work=$3 libdir=$4
rm -rf "$work" && mkdir -p "$work" || exit 1
for component in runtime gstreamer; do
  cmake --install "$build" --prefix "$work/prefix" --component "$component" >>"$work/install.log" ||
    { cat "$work/install.log" >&2; exit 1; }
done
export LD_LIBRARY_PATH="$work/prefix/$libdir"
plugin="$work/prefix/$folder/libgstrs204.so"
[ -f "$plugin" ] || { echo "FAIL: no $plugin; installed:" >&2; find "$work/prefix" >&2; exit 1; }
GST_PLUGIN_PATH="$work/prefix/$folder" GST_REGISTRY="$work/registry.bin" timeout 60 gst-inspect-1.0 rs204 >"$work/inspect.txt" ||
  { echo "FAIL: gst-inspect-1.0 rs204 with the installed plugin" >&2; exit 1; }
grep -qF "$plugin" "$work/inspect.txt" || { echo "FAIL: not loaded from $plugin:" >&2; cat "$work/inspect.txt" >&2; exit 1; }
echo "installed and loaded: $plugin"
