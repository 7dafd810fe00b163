// SPDX-License-Identifier: MIT
// rs204enc: 188-byte packets in, 204-byte blocks out, interleaved on request.
#include <algorithm>
#include <cstring>
#include <optional>

#include "elements.h"
#include "payload_check.h"
#include "rs204/rs204.hpp"

namespace {

// What one stream needs, owned by the streaming thread.
struct stream_state {
    rs204_layout layout = RS204_NATIVE;
    // Present only when interleaving is on. It holds bytes back between calls, so it must last as
    // long as the stream.
    std::optional<rs204::interleaver> interleaver;
    bool energy_dispersal = false;
    std::uint64_t packets = 0;  // encoded so far: the group position of the next
    bool head_judged = false;  // the stream's first bytes were looked at (204-byte blocks refused)
};

// The stream state is a pointer because GObject runs no constructors on this structure; parent
// comes first so that encoder() can cast.
struct Rs204Enc {
    Rs204Filter parent;
    stream_state *stream;
};

struct Rs204EncClass {
    Rs204FilterClass parent_class;
};

GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS,
                            GST_STATIC_CAPS("video/mpegts, packetsize = (int) 188; application/octet-stream"));
GstStaticPadTemplate src_template = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("video/mpegts, packetsize = (int) 204, systemstream = (boolean) true; " RS204_INTERLEAVED_CAPS));

}  // namespace

// Outside the anonymous namespace, so that the function it defines is the rs204_enc_get_type of
// elements.h.
G_DEFINE_TYPE(Rs204Enc, rs204_enc, RS204_TYPE_FILTER)

namespace {

Rs204Enc *encoder(Rs204Filter *filter) { return reinterpret_cast<Rs204Enc *>(filter); }

// Everything begins afresh: the first packet takes group position 0 again and the input is judged
// anew. The unnamed last argument tells whether the stream is new, which matters only to an
// element that keeps totals.
void start(Rs204Filter *filter, rs204_layout layout, guint interleave, gboolean energy_dispersal, gboolean) {
    stream_state &stream = *encoder(filter)->stream;
    stream.layout = layout;
    stream.energy_dispersal = energy_dispersal != FALSE;
    stream.packets = 0;
    stream.interleaver.reset();
    if (interleave != 0) stream.interleaver.emplace();
    stream.head_judged = false;
}

gsize wanted(Rs204Filter *) { return RS204_PACKET_BYTES; }

// The blocks of the whole packets queued; at the end of an interleaved stream, the flush that
// completes it (even of an empty one, as the tool writes it).
GstFlowReturn process(Rs204Filter *filter, std::span<const std::uint8_t> queued, gboolean at_eos, Rs204Output *output) {
    stream_state &stream = *encoder(filter)->stream;
    // Rounds down, so a partial packet stays unconsumed. With 500 bytes queued, 2 packets are
    // encoded into 408 bytes, 376 bytes are consumed and 124 remain.
    const std::size_t packets = queued.size() / RS204_PACKET_BYTES;
    const bool flush = at_eos && stream.interleaver;
    const std::size_t block_bytes = packets * RS204_BLOCK_BYTES;
    // Leaves output untouched. Returning before the check below also means that a call without a
    // whole packet does not use up the single look at the stream's head, unless it is a flush.
    if (block_bytes == 0 && !flush) return GST_FLOW_OK;
    if (!stream.head_judged) {
        // Blocks encoded again would reach no receiver as anything: the pipeline meant rs204dec.
        stream.head_judged = true;
        // The queue may be shorter than the head that the check would like to see, and first()
        // must not be asked for more than there is.
        if (rs204::stream::looks_like_blocks(queued.first(std::min(queued.size(), rs204::stream::payload_head_bytes)))) {
            GST_ELEMENT_ERROR(filter, STREAM, WRONG_TYPE, ("The input looks like 204-byte blocks, not 188-byte packets"),
                              ("0x47 every 204 bytes: did you mean rs204dec?"));
            // Comes before the allocation, so there is no buffer to release.
            return GST_FLOW_ERROR;
        }
    }

    // The flush adds a fixed number of bytes after the blocks, whatever the packet count, even
    // when that is 0.
    GstBuffer *buffer = gst_buffer_new_allocate(nullptr, block_bytes + (flush ? rs204::interleave_latency : 0), nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    int status;
    if (stream.energy_dispersal) {
        // Scrambled where the blocks go, then encoded in place.
        std::memcpy(map.data, queued.data(), packets * RS204_PACKET_BYTES);
        // The position carries on from the earlier calls: with groups of 8 and 10 packets already
        // encoded, this buffer starts at position 2.
        rs204_energy_dispersal(map.data, packets, static_cast<unsigned>(stream.packets % RS204_DISPERSAL_GROUP));
        // Input and output are the same memory, with the packets packed 188 bytes apart at its
        // start and the blocks ending up 204 apart.
        status = rs204_encode_many(stream.layout, map.data, map.data, packets);
    } else {
        status = rs204_encode_many(stream.layout, map.data, queued.data(), packets);
    }
    // Advanced only after the scrambling above has used the old value.
    stream.packets += packets;
    if (status == 0 && stream.interleaver) {
        // Works in place on the finished blocks, parity included, and only if encoding succeeded.
        stream.interleaver->process(std::span<std::uint8_t>(map.data, block_bytes),
                                    std::span<const std::uint8_t>(map.data, block_bytes));
        // Must follow process(), because it writes out what the interleaver still holds after the
        // last block.
        if (flush)
            stream.interleaver->flush(
                std::span<std::uint8_t, rs204::interleave_latency>(map.data + block_bytes, rs204::interleave_latency),
                static_cast<rs204::layout>(stream.layout));
    }
    gst_buffer_unmap(buffer, &map);
    // Handed over before status is checked, so the buffer is not lost when encoding failed.
    output->buffer = buffer;
    output->consumed = packets * RS204_PACKET_BYTES;
    if (status != 0) {
        GST_ELEMENT_ERROR(filter, LIBRARY, FAILED, ("encoding failed"), ("rs204_encode_many returned %d", status));
        return GST_FLOW_ERROR;
    }
    return GST_FLOW_OK;
}

// The encoder keeps no counts and so has nothing to report at the end, but the base class has a
// slot for this function.
void finish(Rs204Filter *) {}

void finalize(GObject *object) {
    delete reinterpret_cast<Rs204Enc *>(object)->stream;
    G_OBJECT_CLASS(rs204_enc_parent_class)->finalize(object);
}

}  // namespace

static void rs204_enc_init(Rs204Enc *self) { self->stream = new stream_state; }

static void rs204_enc_class_init(Rs204EncClass *klass) {
    G_OBJECT_CLASS(klass)->finalize = finalize;
    GstElementClass *element_class = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(element_class, &sink_template);
    gst_element_class_add_static_pad_template(element_class, &src_template);
    gst_element_class_set_static_metadata(
        element_class, "RS(204,188) encoder", "Filter/Network",
        "Protects 188-byte transport-stream packets with 16 Reed-Solomon parity bytes each, giving 204-byte "
        "blocks in which up to 8 changed bytes can be corrected",
        "rs204 developers");

    // Mirrors the decoder's settings with the two record sizes exchanged. No properties are
    // installed here; layout, interleaving and energy dispersal arrive as arguments of start().
    Rs204FilterClass *filter_class = &klass->parent_class;
    filter_class->in_record = RS204_PACKET_BYTES;
    filter_class->out_record = RS204_BLOCK_BYTES;
    filter_class->in_record_name = "packet";
    filter_class->start = start;
    filter_class->wanted = wanted;
    filter_class->process = process;
    filter_class->finish = finish;
}
