// rs204dec: 204-byte blocks in, their 188 data bytes out, corrected where possible; counts of
// what decoding found, as read-only properties and in `rs204-stats` element messages.
#include <vector>

#include "elements.h"

namespace {

enum {
    PROP_0,
    PROP_MARK_TEI,
    PROP_STATS_INTERVAL,
    PROP_BLOCKS,
    PROP_CORRECTED_BLOCKS,
    PROP_CORRECTED_BYTES,
    PROP_UNCORRECTABLE_BLOCKS,
};

struct counts {
    guint64 blocks = 0;
    guint64 corrected_blocks = 0;
    guint64 corrected_bytes = 0;
    guint64 uncorrectable_blocks = 0;
};

// What one stream needs, owned by the streaming thread.
struct stream_state {
    rs204_layout layout = RS204_NATIVE;
    bool mark_tei = false;
    std::vector<std::int8_t> status;  // of the blocks being decoded
    gint64 last_stats = 0;            // monotonic time of the last rs204-stats message, us
};

struct Rs204Dec {
    Rs204Filter parent;
    stream_state *stream;
    // Under the object lock:
    gboolean mark_tei;
    guint64 stats_interval;  // ns
    counts total;            // since the stream started
};

struct Rs204DecClass {
    Rs204FilterClass parent_class;
};

GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS,
                            GST_STATIC_CAPS("video/mpegts, packetsize = (int) 204; application/octet-stream"));
GstStaticPadTemplate src_template = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("video/mpegts, packetsize = (int) 188, systemstream = (boolean) true"));

}  // namespace

G_DEFINE_TYPE(Rs204Dec, rs204_dec, RS204_TYPE_FILTER)

namespace {

Rs204Dec *decoder(Rs204Filter *filter) { return reinterpret_cast<Rs204Dec *>(filter); }

void post_stats(Rs204Dec *self) {
    GST_OBJECT_LOCK(self);
    const counts c = self->total;
    GST_OBJECT_UNLOCK(self);
    GstStructure *s = gst_structure_new("rs204-stats", "blocks", G_TYPE_UINT64, c.blocks, "corrected-blocks",
                                        G_TYPE_UINT64, c.corrected_blocks, "corrected-bytes", G_TYPE_UINT64,
                                        c.corrected_bytes, "uncorrectable-blocks", G_TYPE_UINT64,
                                        c.uncorrectable_blocks, nullptr);
    gst_element_post_message(GST_ELEMENT(self), gst_message_new_element(GST_OBJECT(self), s));
    self->stream->last_stats = g_get_monotonic_time();
}

void start(Rs204Filter *filter, rs204_layout layout, guint) {
    Rs204Dec *self = decoder(filter);
    GST_OBJECT_LOCK(self);
    self->stream->mark_tei = self->mark_tei;
    self->total = counts{};
    GST_OBJECT_UNLOCK(self);
    self->stream->layout = layout;
    self->stream->last_stats = g_get_monotonic_time();
}

gsize wanted(Rs204Filter *) { return RS204_BLOCK_BYTES; }

// The transport_error_indicator on a packet known to be damaged, and its sync byte restored.
void mark_uncorrectable(std::uint8_t *packet) {
    packet[0] = 0x47;
    packet[1] = static_cast<std::uint8_t>(packet[1] | 0x80);
}

void tally(Rs204Dec *self, std::span<std::uint8_t> packets) {
    stream_state &stream = *self->stream;
    counts found;
    for (std::size_t i = 0; i < stream.status.size(); ++i) {
        const int status = stream.status[i];
        ++found.blocks;
        if (status > 0) {
            ++found.corrected_blocks;
            found.corrected_bytes += static_cast<guint64>(status);
        } else if (status < 0) {
            ++found.uncorrectable_blocks;
            if (stream.mark_tei) mark_uncorrectable(packets.data() + i * RS204_PACKET_BYTES);
        }
    }
    GST_OBJECT_LOCK(self);
    self->total.blocks += found.blocks;
    self->total.corrected_blocks += found.corrected_blocks;
    self->total.corrected_bytes += found.corrected_bytes;
    self->total.uncorrectable_blocks += found.uncorrectable_blocks;
    const guint64 interval = self->stats_interval;
    GST_OBJECT_UNLOCK(self);
    if (interval > 0 &&
        static_cast<guint64>(g_get_monotonic_time() - stream.last_stats) * 1000 >= interval)
        post_stats(self);
}

GstFlowReturn process(Rs204Filter *filter, std::span<const std::uint8_t> queued, gboolean, Rs204Output *output) {
    Rs204Dec *self = decoder(filter);
    stream_state &stream = *self->stream;
    const std::size_t blocks = queued.size() / RS204_BLOCK_BYTES;
    if (blocks == 0) return GST_FLOW_OK;
    GstBuffer *buffer = rs204_filter_new_buffer(blocks * RS204_PACKET_BYTES);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    stream.status.resize(blocks);
    const std::size_t result = rs204_decode_many(stream.layout, map.data, queued.data(), blocks, stream.status.data());
    if (result != RS204_INVALID_COUNT) tally(self, std::span<std::uint8_t>(map.data, map.size));
    gst_buffer_unmap(buffer, &map);
    output->buffer = buffer;
    output->consumed = blocks * RS204_BLOCK_BYTES;
    if (result == RS204_INVALID_COUNT) {
        GST_ELEMENT_ERROR(filter, LIBRARY, FAILED, ("decoding failed"), ("rs204_decode_many refused its arguments"));
        return GST_FLOW_ERROR;
    }
    return GST_FLOW_OK;
}

void finish(Rs204Filter *filter) { post_stats(decoder(filter)); }

void set_property(GObject *object, guint id, const GValue *value, GParamSpec *pspec) {
    Rs204Dec *self = reinterpret_cast<Rs204Dec *>(object);
    GST_OBJECT_LOCK(self);
    switch (id) {
        case PROP_MARK_TEI:
            self->mark_tei = g_value_get_boolean(value);
            break;
        case PROP_STATS_INTERVAL:
            self->stats_interval = g_value_get_uint64(value);
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
    GST_OBJECT_UNLOCK(self);
}

void get_property(GObject *object, guint id, GValue *value, GParamSpec *pspec) {
    Rs204Dec *self = reinterpret_cast<Rs204Dec *>(object);
    GST_OBJECT_LOCK(self);
    switch (id) {
        case PROP_MARK_TEI:
            g_value_set_boolean(value, self->mark_tei);
            break;
        case PROP_STATS_INTERVAL:
            g_value_set_uint64(value, self->stats_interval);
            break;
        case PROP_BLOCKS:
            g_value_set_uint64(value, self->total.blocks);
            break;
        case PROP_CORRECTED_BLOCKS:
            g_value_set_uint64(value, self->total.corrected_blocks);
            break;
        case PROP_CORRECTED_BYTES:
            g_value_set_uint64(value, self->total.corrected_bytes);
            break;
        case PROP_UNCORRECTABLE_BLOCKS:
            g_value_set_uint64(value, self->total.uncorrectable_blocks);
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
    GST_OBJECT_UNLOCK(self);
}

void finalize(GObject *object) {
    delete reinterpret_cast<Rs204Dec *>(object)->stream;
    G_OBJECT_CLASS(rs204_dec_parent_class)->finalize(object);
}

void install_counter(GObjectClass *object_class, guint id, const char *name, const char *nick, const char *blurb) {
    g_object_class_install_property(
        object_class, id,
        g_param_spec_uint64(name, nick, blurb, 0, G_MAXUINT64, 0,
                            static_cast<GParamFlags>(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS)));
}

}  // namespace

static void rs204_dec_init(Rs204Dec *self) {
    self->stream = new stream_state;
    self->mark_tei = FALSE;
    self->stats_interval = 0;
    self->total = counts{};
}

static void rs204_dec_class_init(Rs204DecClass *klass) {
    GObjectClass *object_class = G_OBJECT_CLASS(klass);
    object_class->set_property = set_property;
    object_class->get_property = get_property;
    object_class->finalize = finalize;

    const auto settable = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING);
    g_object_class_install_property(
        object_class, PROP_MARK_TEI,
        g_param_spec_boolean("mark-tei", "Mark TEI",
                             "On every packet of an uncorrectable block set the transport_error_indicator and put "
                             "back the sync byte 0x47, so that receivers drop or conceal it (taken at stream start)",
                             FALSE, static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_READY)));
    g_object_class_install_property(
        object_class, PROP_STATS_INTERVAL,
        g_param_spec_uint64("stats-interval", "Statistics interval",
                            "Post an rs204-stats element message with the counts at least this often (ns of "
                            "wall-clock time, checked as data arrives); 0: only at end of stream",
                            0, G_MAXUINT64, 0, settable));
    install_counter(object_class, PROP_BLOCKS, "blocks", "Blocks", "Blocks decoded since the stream started");
    install_counter(object_class, PROP_CORRECTED_BLOCKS, "corrected-blocks", "Corrected blocks",
                    "Blocks in which 1 to 8 bytes were corrected");
    install_counter(object_class, PROP_CORRECTED_BYTES, "corrected-bytes", "Corrected bytes",
                    "Bytes corrected in all blocks, parity bytes included");
    install_counter(object_class, PROP_UNCORRECTABLE_BLOCKS, "uncorrectable-blocks", "Uncorrectable blocks",
                    "Blocks with more changed bytes than can be corrected; their data bytes go out as received");

    GstElementClass *element_class = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(element_class, &sink_template);
    gst_element_class_add_static_pad_template(element_class, &src_template);
    gst_element_class_set_static_metadata(
        element_class, "RS(204,188) decoder", "Filter/Network",
        "Corrects up to 8 changed bytes in each 204-byte Reed-Solomon block and outputs its 188-byte "
        "transport-stream packet; counts clean, corrected and uncorrectable blocks",
        "rs204 developers");

    Rs204FilterClass *filter_class = &klass->parent_class;
    filter_class->in_record = RS204_BLOCK_BYTES;
    filter_class->out_record = RS204_PACKET_BYTES;
    filter_class->in_record_name = "block";
    filter_class->start = start;
    filter_class->wanted = wanted;
    filter_class->process = process;
    filter_class->finish = finish;
}
