// SPDX-License-Identifier: MIT
// The plugin rs204: registers rs204enc and rs204dec.
#include "elements.h"

namespace {

// Rank none keeps autopluggers from picking these elements, so pipelines must name them; if the
// first registration fails, the second is skipped and the plugin fails to load.
gboolean plugin_init(GstPlugin *plugin) {
    return gst_element_register(plugin, "rs204enc", GST_RANK_NONE, rs204_enc_get_type()) &&
           gst_element_register(plugin, "rs204dec", GST_RANK_NONE, rs204_dec_get_type());
}

}  // namespace

// GStreamer derives the descriptor symbol from the library's file name, so the bare name rs204
// here must match that file.
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, rs204,
                  "Reed-Solomon (204,188) protection of 188-byte transport-stream packets", plugin_init,
                  RS204_VERSION_STRING, "MIT/X11", "rs204", "Unknown package origin")
