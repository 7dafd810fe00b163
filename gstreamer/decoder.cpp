// SPDX-License-Identifier: MIT
// rs204dec: 204-byte blocks in, their 188 data bytes out, corrected where possible.  The blocks
// are read at their 204-byte phase (found again after a slip), de-interleaved on request, and
// what decoding found is counted, in read-only properties and `rs204-stats` element messages.
#include <cstring>
#include <exception>
#include <iterator>
#include <optional>
#include <vector>

#include "block_sync.h"
#include "dispersal_phase.h"
#include "elements.h"
#include "outcome_counts.h"
#include "payload_check.h"
#include "rs204/rs204.hpp"

namespace {

using rs204::stream::block_sync;

// Both halves are kept in one value so that they can be copied, reset and read together under the
// object lock. A snapshot then never pairs block outcomes of one moment with sync counts of
// another.
struct counts {
    rs204::stream::outcome_counts outcomes;
    rs204::stream::sync_counts sync;
};

// The read-only properties, and the fields of an rs204-stats message, in this order.
struct counter {
    const char *name;
    const char *nick;
    const char *blurb;
    // A lambda without captures converts to this plain function pointer, so the table can be
    // constexpr. It takes the counts as an argument and so works on the live total (get_property)
    // as well as on a copy (post_stats).
    guint64 (*value)(const counts &);
};
// The position in this table is also the property number: entry i is installed as
// PROP_FIRST_COUNTER + i, and get_property subtracts the same base. A new entry needs no other
// change to appear both as a property and in the messages.
constexpr counter counters[] = {
    {"blocks", "Blocks", "Blocks decoded since the stream started",
     [](const counts &c) -> guint64 { return c.outcomes.blocks(); }},
    {"corrected-blocks", "Corrected blocks", "Blocks in which 1 to 8 bytes were corrected",
     [](const counts &c) -> guint64 { return c.outcomes.corrected(); }},
    {"corrected-bytes", "Corrected bytes", "Bytes corrected in all blocks, parity bytes included",
     [](const counts &c) -> guint64 { return c.outcomes.bytes_corrected(); }},
    {"uncorrectable-blocks", "Uncorrectable blocks",
     "Blocks with more changed bytes than can be corrected; their data bytes go out as received",
     [](const counts &c) -> guint64 { return c.outcomes.uncorrectable; }},
    {"not-transport-packets", "Not transport packets",
     "Blocks that decoded to data whose first byte is not 0x47 (a dropout filled with zeros, say): lost, and "
     "marked as uncorrectable ones are (unless any-payload)",
     [](const counts &c) -> guint64 { return c.outcomes.not_transport_packets; }},
    {"lost-packets", "Lost packets",
     "Packets lost where the stream slipped, written in their place as null packets with the "
     "transport_error_indicator set, so that the output keeps one packet per block sent",
     [](const counts &c) -> guint64 { return c.outcomes.lost_packets; }},
    {"skipped-bytes", "Skipped bytes", "Input bytes skipped while the 204-byte phase was lost",
     [](const counts &c) -> guint64 { return c.sync.bytes_skipped; }},
    {"sync-losses", "Sync losses", "Times the 204-byte phase was lost",
     [](const counts &c) -> guint64 { return c.sync.losses; }},
};

// GObject reserves id 0, hence PROP_0. PROP_FIRST_COUNTER must stay last, because the ids from it
// upwards belong to the counters table: it is 6 here, so the eight counters take 6 to 13.
enum { PROP_0, PROP_MARK_TEI, PROP_ANY_PAYLOAD, PROP_RESYNC, PROP_LOST_AFTER, PROP_STATS_INTERVAL, PROP_FIRST_COUNTER };

// What one stream needs, owned by the streaming thread.
struct stream_state {
    rs204_layout layout = RS204_NATIVE;
    // This and any_payload are copies that start() takes of the properties, so the streaming
    // thread can read them without the lock. A property changed later has no effect on decoding
    // until the next start().
    bool mark_tei = true;
    bool any_payload = false;
    // Empty until start() fills it. wanted() and process() dereference it unchecked, so start()
    // has to run before either.
    std::optional<block_sync> sync;
    // Present only when interleaving is on; process() takes its presence as the switch.
    std::optional<rs204::deinterleaver> deinterleaver;
    std::optional<rs204::stream::dispersal_phase> dispersal;  // energy-dispersal
    std::vector<std::int8_t> group_positions;                 // of the blocks being decoded
    std::vector<std::uint8_t> first_bytes;                    // theirs, as they came
    bool dispersal_judged = false;    // without energy-dispersal: whether the stream looks scrambled was judged
    // A member rather than a local so that its capacity is reused from one call to the next.
    std::vector<std::uint8_t> work;   // the queued bytes, aligned in place
    // rs204_decode_many writes one entry per block and tally() reads them back, so its size must
    // be the block count of the current call.
    std::vector<std::int8_t> status;  // of the blocks being decoded
    gint64 last_stats = 0;            // monotonic time of the last rs204-stats message, us
};

// GObject allocates this structure as zeroed memory and runs no C++ constructor, so the state with
// real C++ members sits behind a pointer that init creates and finalize deletes. The parent must
// stay the first member, or the casts between the two types break.
struct Rs204Dec {
    Rs204Filter parent;
    stream_state *stream;
    // Under the object lock:
    gboolean mark_tei;
    gboolean any_payload;
    gboolean resync;
    guint lost_after;
    guint64 stats_interval;  // ns
    // Added to by the streaming thread in tally() and read by whichever thread asks for a
    // property, hence the lock.
    counts total;            // since the stream started
};

struct Rs204DecClass {
    Rs204FilterClass parent_class;
};

GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS,
                            GST_STATIC_CAPS("video/mpegts, packetsize = (int) 204; " RS204_INTERLEAVED_CAPS
                                            "; application/octet-stream"));
GstStaticPadTemplate src_template = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("video/mpegts, packetsize = (int) 188, systemstream = (boolean) true"));

}  // namespace

G_DEFINE_TYPE(Rs204Dec, rs204_dec, RS204_TYPE_FILTER)

namespace {

Rs204Dec *decoder(Rs204Filter *filter) { return reinterpret_cast<Rs204Dec *>(filter); }

// Must be called without the object lock: it takes that lock itself, and it is not recursive. The
// lock is released again before posting, since gst_element_post_message needs it too and a
// synchronous bus handler may read the properties from this same thread.
void post_stats(Rs204Dec *self) {
    GST_OBJECT_LOCK(self);
    const counts now = self->total;
    GST_OBJECT_UNLOCK(self);
    GstStructure *s = gst_structure_new_empty("rs204-stats");
    for (const counter &c : counters) gst_structure_set(s, c.name, G_TYPE_UINT64, c.value(now), nullptr);
    gst_element_post_message(GST_ELEMENT(self), gst_message_new_element(GST_OBJECT(self), s));
    // Restarts the interval that tally() measures, whichever caller asked for the message.
    self->stream->last_stats = g_get_monotonic_time();
}

// Prepares the state for a stream. The sync, de-interleaver and dispersal objects are rebuilt on
// every call, whereas the totals are cleared only for a new stream, so a restart within one keeps
// counting.
void start(Rs204Filter *filter, rs204_layout layout, guint interleave, gboolean energy_dispersal, gboolean new_stream) {
    Rs204Dec *self = decoder(filter);
    stream_state &stream = *self->stream;
    GST_OBJECT_LOCK(self);
    stream.mark_tei = self->mark_tei;
    stream.any_payload = self->any_payload;
    // An interleaved stream is read whole, as the de-interleaver needs every byte in its place.
    const rs204::stream::sync_options options{layout, self->lost_after, self->resync != FALSE && interleave == 0, 0,
                                              energy_dispersal != FALSE};
    if (new_stream) self->total = counts{};
    GST_OBJECT_UNLOCK(self);
    stream.layout = layout;
    // emplace destroys the earlier object first, so no phase found before this call carries over.
    stream.sync.emplace(options);
    stream.deinterleaver.reset();
    if (interleave != 0) stream.deinterleaver.emplace();
    stream.dispersal.reset();
    if (energy_dispersal) stream.dispersal.emplace();
    // With the property set there is nothing to warn about, so the question counts as answered
    // from the start.
    stream.dispersal_judged = energy_dispersal != FALSE;
    stream.last_stats = g_get_monotonic_time();
}

// Enough for block_sync to decide on at least one block.
gsize wanted(Rs204Filter *filter) { return decoder(filter)->stream->sync->bytes_wanted(); }

// Counts the decoded packets (and marks them), then writes the stand-ins of the packets lost at
// slips in their places: out holds the n decoded packets at its start and room for the lost ones.
void tally(Rs204Dec *self, std::span<std::uint8_t> out, std::size_t n, const std::vector<rs204::stream::lost_run> &lost,
           std::span<const rs204::stream::sync_event> events) {
    stream_state &stream = *self->stream;
    rs204::stream::outcome_counts found;
    // Empty when energy dispersal is off, which skips the descrambling below and tells
    // count_outcomes that there are no group positions.
    const std::span<const std::int8_t> groups =
        stream.dispersal ? std::span<const std::int8_t>(stream.group_positions) : std::span<const std::int8_t>();
    if (!groups.empty())
        rs204::stream::descramble_records(out.first(n * RS204_PACKET_BYTES), RS204_PACKET_BYTES, groups);
    // Runs while the n packets still lie together at the start of out, so that status entry i
    // belongs to packet i. The shifting below would break that match.
    rs204::stream::count_outcomes(stream.status, found, {stream.mark_tei, !stream.any_payload, groups},
                                  out.first(n * RS204_PACKET_BYTES), RS204_PACKET_BYTES);
    // From the last run back, each piece of packets moves up past the stand-ins before it.
    std::size_t end = n, shift = 0;
    for (const rs204::stream::lost_run &r : lost) shift += static_cast<std::size_t>(r.count);
    // Going backwards keeps packets from being overwritten before they have moved. It relies on
    // the runs being in ascending order of before.
    for (auto r = lost.rbegin(); r != lost.rend(); ++r) {
        // Source and target overlap when a piece is longer than its shift, so memcpy would not do.
        std::memmove(out.data() + (r->before + shift) * RS204_PACKET_BYTES, out.data() + r->before * RS204_PACKET_BYTES,
                     (end - r->before) * RS204_PACKET_BYTES);
        shift -= static_cast<std::size_t>(r->count);
        rs204::stream::write_lost_packets(out.subspan((r->before + shift) * RS204_PACKET_BYTES), RS204_PACKET_BYTES,
                                          static_cast<std::size_t>(r->count), found);
        // The next piece to move ends where this one began. Packets before the first run are
        // already in place and are not touched.
        end = r->before;
    }
    // The whole call's findings go in under one lock, so a reader sees all of them or none.
    GST_OBJECT_LOCK(self);
    self->total.outcomes.add(found);
    self->total.sync.count(events);
    // Read afresh on each call, which is why this property can change while playing. It is copied
    // out because post_stats() must be called with the lock released.
    const guint64 interval = self->stats_interval;
    GST_OBJECT_UNLOCK(self);
    if (interval > 0 && static_cast<guint64>(g_get_monotonic_time() - stream.last_stats) * 1000 >= interval)
        post_stats(self);
}

// Blocks at their phase, de-interleaved (the de-interleaver's initial fill dropped), then decoded.
GstFlowReturn process(Rs204Filter *filter, std::span<const std::uint8_t> queued, gboolean at_eos, Rs204Output *output) {
    Rs204Dec *self = decoder(filter);
    stream_state &stream = *self->stream;
    // The queued bytes are read-only and align() works in place, so it gets a copy.
    stream.work.assign(queued.begin(), queued.end());
    rs204::stream::aligned_blocks aligned;
    // The callers are C code, through which an exception must not pass, so it becomes an element
    // error and a flow error here.
    try {
        aligned = stream.sync->align(stream.work, at_eos != FALSE);
    } catch (const std::exception &e) {
        GST_ELEMENT_ERROR(filter, STREAM, FAILED, ("finding the block phase failed"), ("%s", e.what()));
        return GST_FLOW_ERROR;
    }
    // At the end only a partial block is left for the warning.
    output->consumed = at_eos && !aligned.partial ? queued.size() : aligned.keep_from;
    for (const rs204::stream::sync_event &e : aligned.events)
        if (e.what == rs204::stream::sync_event::kind::lost)
            GST_INFO_OBJECT(self, "block phase lost at input byte %" G_GUINT64_FORMAT, e.offset);

    std::span<std::uint8_t> blocks(stream.work.data(), aligned.blocks * RS204_BLOCK_BYTES);
    // The result can be shorter than the input while the initial fill is being dropped, so n has
    // to be computed after this step and may be 0.
    if (stream.deinterleaver) blocks = stream.deinterleaver->process(blocks);
    const std::size_t n = blocks.size() / RS204_BLOCK_BYTES;
    std::size_t lost = 0;
    for (const rs204::stream::lost_run &r : aligned.lost) lost += static_cast<std::size_t>(r.count);
    stream.status.resize(n);
    // A scrambled stream read without the property is not 1 packet in 8 lost: said once, as it is.
    if (!stream.dispersal_judged && !stream.any_payload && n >= 2 * RS204_DISPERSAL_GROUP) {
        // Reached only when one call brings at least two whole groups of blocks; smaller calls
        // leave the question open. It is set before the test so that the stream is judged once,
        // whatever the answer. The warning does not alter the decoding.
        stream.dispersal_judged = true;
        if (rs204::stream::dispersal_cadence(blocks.first(n * RS204_BLOCK_BYTES), RS204_BLOCK_BYTES))
            GST_ELEMENT_WARNING(filter, STREAM, FORMAT,
                                ("The packets went through energy dispersal: set energy-dispersal=true"),
                                ("sync byte 0xB8 every 8 blocks, 0x47 on the others; without the property every "
                                 "8th packet counts as not a transport packet"));
    }
    // place() is given the runs lost at slips as well as the first bytes, and its object lives
    // across calls, so the group phase can carry on from one buffer to the next. The positions it
    // fills in are what tally() descrambles with.
    if (stream.dispersal) {
        // The group phase from the sync bytes as they came, the stand-ins of a slip taking places.
        stream.first_bytes.resize(n);
        stream.group_positions.resize(n);
        for (std::size_t i = 0; i < n; ++i) stream.first_bytes[i] = blocks[i * RS204_BLOCK_BYTES];
        stream.dispersal->place(stream.first_bytes, aligned.lost, stream.group_positions);
    }
    GstBuffer *buffer = gst_buffer_new_allocate(nullptr, (n + lost) * RS204_PACKET_BYTES, nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    const std::size_t result = rs204_decode_many(stream.layout, map.data, blocks.data(), n, stream.status.data());
    // Has to happen before the unmap, as it descrambles, marks and moves packets in the mapped
    // memory. Uncorrectable blocks are not a failure here: they are counted and the flow goes on.
    if (result != RS204_INVALID_COUNT) tally(self, std::span<std::uint8_t>(map.data, map.size), n, aligned.lost, aligned.events);
    gst_buffer_unmap(buffer, &map);
    // Set before the result is checked, so that the error path does not lose the buffer.
    output->buffer = buffer;
    if (result == RS204_INVALID_COUNT) {
        GST_ELEMENT_ERROR(filter, LIBRARY, FAILED, ("decoding failed"), ("rs204_decode_many refused its arguments"));
        return GST_FLOW_ERROR;
    }
    return GST_FLOW_OK;
}

// The final counts; and an error when a stream ended without a block that decodes, which is
// usually a mistake of the pipeline (packets not yet encoded, the other layout or interleaving)
// and in any case gave nothing of what was sent.
void finish(Rs204Filter *filter) {
    Rs204Dec *self = decoder(filter);
    GST_OBJECT_LOCK(self);
    const counts now = self->total;
    GST_OBJECT_UNLOCK(self);
    post_stats(self);  // first, so that the counts are there whatever follows
    // An input that was empty, with 0 blocks and 0 bytes skipped, ends without an error. So does a
    // stream with a single good block: 9 uncorrectable blocks of 10 are only counted, 10 of 10 are
    // reported.
    const guint64 blocks = now.outcomes.blocks();
    if (blocks == 0 && now.sync.bytes_skipped > 0)
        GST_ELEMENT_ERROR(self, STREAM, DECODE, ("No block found in the input"),
                            ("%" G_GUINT64_FORMAT " bytes read and skipped, none at a 204-byte phase where blocks "
                             "decode: is the input 188-byte packets rather than blocks, or another layout?",
                             now.sync.bytes_skipped));
    else if (blocks > 0 && now.outcomes.uncorrectable == blocks)
        GST_ELEMENT_ERROR(self, STREAM, DECODE, ("No block could be decoded"),
                            ("all %" G_GUINT64_FORMAT " blocks are uncorrectable: blocks of the other layout, or "
                             "interleaved (or not) unlike the property says?",
                             blocks));
}

// Only stores the value. GObject has already checked it against the range in the property's param
// spec, so lost_after arrives as 1 to 1000.
void set_property(GObject *object, guint id, const GValue *value, GParamSpec *pspec) {
    Rs204Dec *self = reinterpret_cast<Rs204Dec *>(object);
    GST_OBJECT_LOCK(self);
    switch (id) {
        case PROP_MARK_TEI:
            self->mark_tei = g_value_get_boolean(value);
            break;
        case PROP_ANY_PAYLOAD:
            self->any_payload = g_value_get_boolean(value);
            break;
        case PROP_RESYNC:
            self->resync = g_value_get_boolean(value);
            break;
        case PROP_LOST_AFTER:
            self->lost_after = g_value_get_uint(value);
            break;
        // The one setting that tally() reads directly from the element, so a new value counts from
        // the next buffer.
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
        case PROP_ANY_PAYLOAD:
            g_value_set_boolean(value, self->any_payload);
            break;
        case PROP_RESYNC:
            g_value_set_boolean(value, self->resync);
            break;
        case PROP_LOST_AFTER:
            g_value_set_uint(value, self->lost_after);
            break;
        case PROP_STATS_INTERVAL:
            g_value_set_uint64(value, self->stats_interval);
            break;
        default:
            // Id 6 gives counters[0] and id 13 the last entry; 14 falls through to the warning.
            // The value functions run with the object lock held, so they must not take it.
            if (id >= PROP_FIRST_COUNTER && id < PROP_FIRST_COUNTER + std::size(counters))
                g_value_set_uint64(value, counters[id - PROP_FIRST_COUNTER].value(self->total));
            else
                G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
    GST_OBJECT_UNLOCK(self);
}

// The state is deleted while the instance still exists. Chaining up comes last and is required,
// since the parent classes release their own parts there.
void finalize(GObject *object) {
    delete reinterpret_cast<Rs204Dec *>(object)->stream;
    G_OBJECT_CLASS(rs204_dec_parent_class)->finalize(object);
}

}  // namespace

// GObject does not apply the defaults of the param specs by itself, so these values must be kept
// equal to the ones given in class_init, which are what tools display.
static void rs204_dec_init(Rs204Dec *self) {
    self->stream = new stream_state;
    self->mark_tei = TRUE;
    self->any_payload = FALSE;
    self->resync = TRUE;
    self->lost_after = 3;
    self->stats_interval = 0;
    self->total = counts{};
}

static void rs204_dec_class_init(Rs204DecClass *klass) {
    GObjectClass *object_class = G_OBJECT_CLASS(klass);
    object_class->set_property = set_property;
    object_class->get_property = get_property;
    object_class->finalize = finalize;

    // Changeable up to the READY state only, which fits start() copying these values once. The
    // static-strings flag lets GObject keep the pointers without copying, so the texts have to
    // outlive the class, as literals do.
    const auto at_start = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_READY);
    g_object_class_install_property(
        object_class, PROP_MARK_TEI,
        g_param_spec_boolean("mark-tei", "Mark TEI",
                             "On every packet of an uncorrectable block set the transport_error_indicator and put "
                             "back the sync byte 0x47, so that receivers drop or conceal it (false: they go out as "
                             "they came, unflagged)",
                             TRUE, at_start));
    // Setting this also suppresses the energy dispersal warning in process(), since a first byte
    // then says nothing about the stream.
    g_object_class_install_property(
        object_class, PROP_ANY_PAYLOAD,
        g_param_spec_boolean("any-payload", "Any payload",
                             "The packets need not be transport packets: a block that decodes to data whose first "
                             "byte is not 0x47 is not counted and marked as lost (as the rs204 tool's --any-payload)",
                             FALSE, at_start));
    g_object_class_install_property(
        object_class, PROP_RESYNC,
        g_param_spec_boolean("resync", "Resynchronise",
                             "Find the 204-byte phase again after bytes were lost or added (false, and always with "
                             "interleave=12: every 204 bytes from the start are a block)",
                             TRUE, at_start));
    g_object_class_install_property(
        object_class, PROP_LOST_AFTER,
        g_param_spec_uint("lost-after", "Lost after", "Blocks in a row out of phase that mean the phase is lost", 1,
                          1000, 3, at_start));
    g_object_class_install_property(
        object_class, PROP_STATS_INTERVAL,
        g_param_spec_uint64("stats-interval", "Statistics interval",
                            "Post an rs204-stats element message with the counts every this many ns of wall-clock "
                            "time while data flows (checked as data arrives, so never more often); 0: only at end "
                            "of stream",
                            0, G_MAXUINT64, 0,
                            static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                                     GST_PARAM_MUTABLE_PLAYING)));
    // Installs the counters in table order, which get_property depends on. They are readable only,
    // so set_property needs no case for them.
    for (guint i = 0; i < std::size(counters); ++i)
        g_object_class_install_property(
            object_class, PROP_FIRST_COUNTER + i,
            g_param_spec_uint64(counters[i].name, counters[i].nick, counters[i].blurb, 0, G_MAXUINT64, 0,
                                static_cast<GParamFlags>(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS)));

    GstElementClass *element_class = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(element_class, &sink_template);
    gst_element_class_add_static_pad_template(element_class, &src_template);
    gst_element_class_set_static_metadata(
        element_class, "RS(204,188) decoder", "Filter/Network",
        "Corrects up to 8 changed bytes in each 204-byte Reed-Solomon block and outputs its 188-byte "
        "transport-stream packet, finding the block phase again after a slip; counts clean, corrected and "
        "uncorrectable blocks",
        "rs204 developers");

    // This is how the base filter reaches the decoder: it gets the record sizes on each side and
    // the four functions. The input record is the larger one here, the reverse of the encoder.
    Rs204FilterClass *filter_class = &klass->parent_class;
    filter_class->in_record = RS204_BLOCK_BYTES;
    filter_class->out_record = RS204_PACKET_BYTES;
    filter_class->in_record_name = "block";
    filter_class->start = start;
    filter_class->wanted = wanted;
    filter_class->process = process;
    filter_class->finish = finish;
}
