// SPDX-License-Identifier: MIT
// Rs204Filter: what rs204enc and rs204dec share.  One sink and one source pad; the incoming bytes
// queue in an adapter (buffers of any size and alignment), and the subclass turns the queued
// bytes into output from the front.  The frame handles caps, segments and byte seeks (scaled by
// the record sizes), timestamps (each output buffer gets those of the input buffer holding its
// first byte) and byte offsets, flushing, the trailing partial record at EOS (a warning on the
// bus), and the properties `layout` and `interleave`.  The source pad's template lists the plain
// output's caps first and, if it differs, the interleaved output's second: the frame sends the
// one the interleave property asks for.
#pragma once

#include <gst/base/gstadapter.h>
#include <gst/gst.h>

#include <cstdint>
#include <span>

#include "rs204/rs204.h"

G_BEGIN_DECLS

#define RS204_TYPE_FILTER (rs204_filter_get_type())
G_DECLARE_DERIVABLE_TYPE(Rs204Filter, rs204_filter, RS204, FILTER, GstElement)

// What process() made of the front of the queued bytes.
struct Rs204Output {
    GstBuffer *buffer;  // the bytes to push, or NULL for none
    gsize consumed;     // bytes to drop from the front of the queue
};

struct _Rs204FilterClass {
    GstElementClass parent_class;

    gsize in_record;             // 188 or 204: a whole input record
    gsize out_record;            // the record it becomes
    const char *in_record_name;  // "packet" or "block", for the partial-record warning

    // Reading starts afresh with these settings: a new stream (READY to PAUSED) or the data after
    // a flush (a seek) of the same stream.
    void (*start)(Rs204Filter *filter, rs204_layout layout, guint interleave, gboolean energy_dispersal,
                  gboolean new_stream);
    // How many queued bytes make a call of process() worthwhile (at EOS it is called anyway).
    gsize (*wanted)(Rs204Filter *filter);
    // Turns bytes from the front of `queued` into output.  At EOS everything that can ever be
    // used must be consumed; what is left over is the trailing partial record.
    GstFlowReturn (*process)(Rs204Filter *filter, std::span<const std::uint8_t> queued, gboolean at_eos,
                             Rs204Output *output);
    // After the last output of a stream, before EOS goes downstream.
    void (*finish)(Rs204Filter *filter);
};

#define RS204_TYPE_LAYOUT (rs204_layout_get_type())
GType rs204_layout_get_type(void);
// The interleave property's values: 0 (none) and 12 (depth 12), nothing else.
#define RS204_TYPE_INTERLEAVE (rs204_interleave_get_type())
GType rs204_interleave_get_type(void);

// An interleaved stream of blocks: 0x47 every 204 bytes like a 204-byte transport stream, but its
// bytes spread over 12 blocks, so that nothing reading transport streams may take it for one.
#define RS204_INTERLEAVED_CAPS_NAME "application/x-rs204-interleaved"
#define RS204_INTERLEAVED_CAPS RS204_INTERLEAVED_CAPS_NAME ", depth = (int) 12, packetsize = (int) 204"

G_END_DECLS
