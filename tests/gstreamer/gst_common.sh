# SPDX-License-Identifier: MIT
# Shared by the plugin's shell tests, which run with: RS204 INSPECT PACKETS WORK as arguments, and
# GST_PLUGIN_PATH, GST_PLUGIN_SYSTEM_PATH and GST_REGISTRY set by CTest.
RS204=$1 INSPECT=$2 PACKETS=$3 WORK=$4
source "$(dirname "${BASH_SOURCE[0]}")/../cli/common.sh"

# gst-launch-1.0 1.22 sometimes never returns after an error while the pipeline prerolls (its main
# loop waits on with the error printed), more often on a loaded machine: every run of it or of
# gst-inspect-1.0 is bounded, and one cut short fails (status 124) with what it printed kept.
gst_timeout=${RS204_GST_TIMEOUT:-60}
gst_launch() { timeout "$gst_timeout" gst-launch-1.0 "$@"; }
gst_inspect() { timeout "$gst_timeout" gst-inspect-1.0 "$@"; }
# launch PIPELINE...: gst-launch-1.0 quietly; the status says whether the pipeline ran to its end.
launch() { gst_launch -q "$@"; }
# launch_messages OUT PIPELINE...: with the bus messages (-m), warnings included, written to OUT.
launch_messages() {
  local out=$1
  shift
  gst_launch -m "$@" >"$out" 2>&1
}
# stats_field FILE NAME: NAME's value in the last rs204-stats message in FILE.
stats_field() {
  grep -o "rs204-stats, .*" "$1" | tail -n 1 | grep -o "$2=(guint64)[0-9]*" | head -n 1 | sed 's/.*)//'
}
