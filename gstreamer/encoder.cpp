// SPDX-License-Identifier: MIT
// rs204enc: 188-byte packets in, 204-byte blocks out, interleaved on request.  The first packets
// are looked at as `rs204 encode` does: an input that is no transport stream is an element error,
// unless any-payload is set.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "elements.h"
#include "interleaver.h"
#include "payload_check.h"

namespace {

using rs204::stream::convolutional_interleaver;

// The bytes judged before the stream is taken for a transport stream (or the end, if sooner):
// enough for each cadence, 204 bytes included, to show 16 times.
constexpr std::size_t judged_bytes = 16 * RS204_BLOCK_BYTES;

// What one stream needs, owned by the streaming thread.
struct stream_state {
    rs204_layout layout = RS204_NATIVE;
    std::optional<convolutional_interleaver> interleaver;
    bool judged = false;              // the input was found to be a transport stream (or any goes)
    std::vector<std::uint8_t> head;   // the whole packets taken so far, until judged
};

enum { PROP_0, PROP_ANY_PAYLOAD };

struct Rs204Enc {
    Rs204Filter parent;
    stream_state *stream;
    gboolean any_payload;  // under the object lock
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

G_DEFINE_TYPE(Rs204Enc, rs204_enc, RS204_TYPE_FILTER)

namespace {

Rs204Enc *encoder(Rs204Filter *filter) { return reinterpret_cast<Rs204Enc *>(filter); }

void start(Rs204Filter *filter, rs204_layout layout, guint interleave, gboolean) {
    stream_state &stream = *encoder(filter)->stream;
    GST_OBJECT_LOCK(filter);
    stream.judged = encoder(filter)->any_payload != FALSE;
    GST_OBJECT_UNLOCK(filter);
    stream.head.clear();
    stream.layout = layout;
    stream.interleaver.reset();
    if (interleave != 0) stream.interleaver.emplace(convolutional_interleaver::direction::interleave);
}

gsize wanted(Rs204Filter *) { return RS204_PACKET_BYTES; }

// The blocks of the whole packets queued; at the end of an interleaved stream, the flush that
// completes it (even of an empty one, as the tool writes it).
GstFlowReturn process(Rs204Filter *filter, std::span<const std::uint8_t> queued, gboolean at_eos, Rs204Output *output) {
    stream_state &stream = *encoder(filter)->stream;
    const std::size_t packets = queued.size() / RS204_PACKET_BYTES;
    if (!stream.judged) {
        const std::size_t take = std::min(packets * RS204_PACKET_BYTES, judged_bytes - std::min(judged_bytes, stream.head.size()));
        stream.head.insert(stream.head.end(), queued.begin(), queued.begin() + static_cast<std::ptrdiff_t>(take));
        if (stream.head.size() >= judged_bytes || at_eos) {
            const std::string why = rs204::stream::not_a_transport_stream(stream.head);
            stream.judged = true;
            stream.head = {};
            if (!why.empty()) {
                GST_ELEMENT_ERROR(filter, STREAM, WRONG_TYPE,
                                  ("The input is not a transport stream (any-payload=true encodes it anyway)"), ("%s", why.c_str()));
                return GST_FLOW_ERROR;
            }
        }
    }
    const bool flush = at_eos && stream.interleaver;
    const std::size_t block_bytes = packets * RS204_BLOCK_BYTES;
    if (block_bytes == 0 && !flush) return GST_FLOW_OK;

    GstBuffer *buffer = gst_buffer_new_allocate(nullptr, block_bytes + (flush ? rs204::stream::interleave_latency : 0), nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    const int status = rs204_encode_many(stream.layout, map.data, queued.data(), packets);
    if (status == 0 && stream.interleaver) {
        stream.interleaver->process(std::span<const std::uint8_t>(map.data, block_bytes),
                                    std::span<std::uint8_t>(map.data, block_bytes));
        if (flush)
            stream.interleaver->flush(
                std::span<std::uint8_t, rs204::stream::interleave_latency>(map.data + block_bytes,
                                                                           rs204::stream::interleave_latency),
                stream.layout);
    }
    gst_buffer_unmap(buffer, &map);
    output->buffer = buffer;
    output->consumed = packets * RS204_PACKET_BYTES;
    if (status != 0) {
        GST_ELEMENT_ERROR(filter, LIBRARY, FAILED, ("encoding failed"), ("rs204_encode_many returned %d", status));
        return GST_FLOW_ERROR;
    }
    return GST_FLOW_OK;
}

void finish(Rs204Filter *) {}

void finalize(GObject *object) {
    delete reinterpret_cast<Rs204Enc *>(object)->stream;
    G_OBJECT_CLASS(rs204_enc_parent_class)->finalize(object);
}

void set_property(GObject *object, guint id, const GValue *value, GParamSpec *pspec) {
    Rs204Enc *self = reinterpret_cast<Rs204Enc *>(object);
    GST_OBJECT_LOCK(self);
    if (id == PROP_ANY_PAYLOAD)
        self->any_payload = g_value_get_boolean(value);
    else
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    GST_OBJECT_UNLOCK(self);
}

void get_property(GObject *object, guint id, GValue *value, GParamSpec *pspec) {
    Rs204Enc *self = reinterpret_cast<Rs204Enc *>(object);
    GST_OBJECT_LOCK(self);
    if (id == PROP_ANY_PAYLOAD)
        g_value_set_boolean(value, self->any_payload);
    else
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    GST_OBJECT_UNLOCK(self);
}

}  // namespace

static void rs204_enc_init(Rs204Enc *self) {
    self->stream = new stream_state;
    self->any_payload = FALSE;
}

static void rs204_enc_class_init(Rs204EncClass *klass) {
    GObjectClass *object_class = G_OBJECT_CLASS(klass);
    object_class->finalize = finalize;
    object_class->set_property = set_property;
    object_class->get_property = get_property;
    g_object_class_install_property(
        object_class, PROP_ANY_PAYLOAD,
        g_param_spec_boolean("any-payload", "Any payload",
                             "Encode whatever 188-byte records come: without it, an input that is no transport "
                             "stream from its first byte (204-byte blocks, 192-byte packets, no 0x47 every 188 "
                             "bytes) is an error, as for the rs204 tool without --any-payload",
                             FALSE,
                             static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                                      GST_PARAM_MUTABLE_READY)));
    GstElementClass *element_class = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(element_class, &sink_template);
    gst_element_class_add_static_pad_template(element_class, &src_template);
    gst_element_class_set_static_metadata(
        element_class, "RS(204,188) encoder", "Filter/Network",
        "Protects 188-byte transport-stream packets with 16 Reed-Solomon parity bytes each, giving 204-byte "
        "blocks in which up to 8 changed bytes can be corrected",
        "rs204 developers");

    Rs204FilterClass *filter_class = &klass->parent_class;
    filter_class->in_record = RS204_PACKET_BYTES;
    filter_class->out_record = RS204_BLOCK_BYTES;
    filter_class->in_record_name = "packet";
    filter_class->start = start;
    filter_class->wanted = wanted;
    filter_class->process = process;
    filter_class->finish = finish;
}
