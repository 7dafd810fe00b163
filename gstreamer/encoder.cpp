// rs204enc: 188-byte packets in, 204-byte blocks out.
#include "elements.h"

namespace {

struct Rs204Enc {
    Rs204Filter parent;
    rs204_layout layout;
};

struct Rs204EncClass {
    Rs204FilterClass parent_class;
};

GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS,
                            GST_STATIC_CAPS("video/mpegts, packetsize = (int) 188; application/octet-stream"));
GstStaticPadTemplate src_template = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("video/mpegts, packetsize = (int) 204, systemstream = (boolean) true"));

}  // namespace

G_DEFINE_TYPE(Rs204Enc, rs204_enc, RS204_TYPE_FILTER)

namespace {

Rs204Enc *encoder(Rs204Filter *filter) { return reinterpret_cast<Rs204Enc *>(filter); }

void start(Rs204Filter *filter, rs204_layout layout, guint) { encoder(filter)->layout = layout; }

gsize wanted(Rs204Filter *) { return RS204_PACKET_BYTES; }

GstFlowReturn process(Rs204Filter *filter, std::span<const std::uint8_t> queued, gboolean, Rs204Output *output) {
    const std::size_t packets = queued.size() / RS204_PACKET_BYTES;
    if (packets == 0) return GST_FLOW_OK;
    GstBuffer *buffer = rs204_filter_new_buffer(packets * RS204_BLOCK_BYTES);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    const int status = rs204_encode_many(encoder(filter)->layout, map.data, queued.data(), packets);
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

}  // namespace

static void rs204_enc_init(Rs204Enc *self) { self->layout = RS204_NATIVE; }

static void rs204_enc_class_init(Rs204EncClass *klass) {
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
