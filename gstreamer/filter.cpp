// SPDX-License-Identifier: MIT
#include "filter.h"

#include <algorithm>

#include "rs204/rs204.h"

// Queues incoming bytes in an adapter and turns them into output records of another size through a
// subclass's virtual methods. Data goes from chain() to drain(), which waits for enough bytes,
// calls process(), stamps the result and pushes it. Serialized events and drain queries go through
// drain() as well, so that output keeps its place ahead of them, while EOS goes through
// end_stream(). restart() must have run before data flows: change_state() calls it for a new
// stream and sink_event() after a flush. Byte segments, seeks and durations are converted by
// scale(), in whole records.
GST_DEBUG_CATEGORY_STATIC(rs204_filter_debug);
#define GST_CAT_DEFAULT rs204_filter_debug

namespace {

constexpr guint interleave_depth = RS204_INTERLEAVE_DEPTH;

// PROP_0 only takes up the value 0, which GObject does not accept as a property id.
enum { PROP_0, PROP_LAYOUT, PROP_INTERLEAVE, PROP_GATHER, PROP_ENERGY_DISPERSAL };

// Records gathered before they are processed, unless a property says otherwise: enough that the
// engine runs its widest kernels (buffers of 4096 bytes hold 20 blocks; runs under 64 blocks
// leave the 512-bit kernels), few enough that the latency stays a few milliseconds at broadcast
// rates.  The measurements are in docs/performance.md.
constexpr guint gather_default = 256;

// One per element, allocated by GObject with the instance. Application threads reach the
// properties and bytes_out, hence the object lock on those; the other fields belong to the
// streaming thread, or to state changes made while nothing streams.
struct Rs204FilterPrivate {
    // Both pads are owned by the element once constructed() has added them; these pointers hold no
    // reference of their own.
    GstPad *sinkpad;
    GstPad *srcpad;
    GstAdapter *adapter;
    rs204_layout layout;  // the properties, under the object lock
    guint interleave;
    gboolean energy_dispersal;
    guint gather;         // records to queue before processing them
    // bytes_in counts bytes as they enter the adapter, not as they are processed, so bytes_in
    // minus the bytes still queued is the offset of the front of the queue.
    guint64 bytes_in;   // stream offsets of the next input and output byte
    guint64 bytes_out;  // (under the object lock: position queries read it)
    // Reset only on READY to PAUSED: a flush keeps the caps, so they are not sent again after a
    // seek.
    gboolean caps_sent;
    gboolean interleaved_refused;  // the error for interleaved input was posted (once a stream)
    gboolean discont;  // the next output buffer starts after a discontinuity
};

}  // namespace

G_DEFINE_ABSTRACT_TYPE_WITH_PRIVATE(Rs204Filter, rs204_filter, GST_TYPE_ELEMENT)

namespace {

Rs204FilterPrivate *private_of(Rs204Filter *self) {
    return static_cast<Rs204FilterPrivate *>(rs204_filter_get_instance_private(self));
}

// A byte position scaled from one record size to another, whole records only (-1 stays).
gint64 scale(gint64 position, gsize from, gsize to) {
    // Negative values mean "unknown" or "unset" in GStreamer and must not go through the unsigned
    // division below.
    if (position < 0) return position;
    // Dividing before multiplying rounds down to the start of a record: from 188 to 204, position
    // 1000 is in record 5 and becomes 1020.
    return static_cast<gint64>(static_cast<guint64>(position) / from * to);
}
guint64 scale(guint64 position, gsize from, gsize to) {
    // All ones is how a segment says "no value", for example an open stop; scaled, it would turn
    // into an ordinary, wrong position.
    if (position == G_MAXUINT64) return position;
    return position / from * to;
}

// The output's caps: the source template's first structure, or with interleaving its second
// when it has one (filter.h).
gboolean send_caps(Rs204Filter *self) {
    Rs204FilterPrivate *priv = private_of(self);
    // Callers ask before anything that needs caps, so every call after the first success ends
    // here.
    if (priv->caps_sent) return TRUE;
    GST_OBJECT_LOCK(self);
    const guint interleave = priv->interleave;
    GST_OBJECT_UNLOCK(self);
    GstCaps *all = gst_pad_get_pad_template_caps(priv->srcpad);
    // Index 1 is taken only if the template really has a second structure; a subclass whose output
    // caps do not depend on interleaving lists one and gets index 0 in both cases.
    GstCaps *caps = gst_caps_copy_nth(all, interleave != 0 && gst_caps_get_size(all) > 1 ? 1 : 0);
    gst_caps_unref(all);
    // Storing the result rather than TRUE means that a refused attempt is made again at the next
    // call.
    priv->caps_sent = gst_pad_set_caps(priv->srcpad, caps);
    gst_caps_unref(caps);
    return priv->caps_sent;
}

// Input whose caps say it is interleaved cannot be read without de-interleaving.
gboolean accept_input_caps(Rs204Filter *self, GstCaps *caps) {
    Rs204FilterPrivate *priv = private_of(self);
    GST_OBJECT_LOCK(self);
    const guint interleave = priv->interleave;
    GST_OBJECT_UNLOCK(self);
    // Empty and ANY caps hold no structure, so they must be ruled out before structure 0 is read
    // below. With interleaving on, any caps pass, plain ones included.
    if (interleave != 0 || gst_caps_is_empty(caps) || gst_caps_is_any(caps)) return TRUE;
    if (!gst_structure_has_name(gst_caps_get_structure(caps, 0), RS204_INTERLEAVED_CAPS_NAME)) return TRUE;
    // Upstream sends the sticky caps again with every buffer it pushes: one error says it all.
    if (!priv->interleaved_refused)
        GST_ELEMENT_ERROR(self, STREAM, WRONG_TYPE, ("The input is interleaved: set interleave=12"),
                          ("the input's caps are %s, and interleave is 0", RS204_INTERLEAVED_CAPS_NAME));
    // Set whether or not the error was just posted; change_state() clears it for the next stream.
    priv->interleaved_refused = TRUE;
    return FALSE;
}

// Fresh stream state from the current properties.
void restart(Rs204Filter *self, gboolean new_stream) {
    Rs204FilterPrivate *priv = private_of(self);
    // The settings are copied and the lock released before start() is called: the object lock is
    // not recursive, so a subclass taking it there would deadlock. The copies also mean that a
    // later change of these properties has no effect until the next restart.
    GST_OBJECT_LOCK(self);
    const rs204_layout layout = priv->layout;
    const guint interleave = priv->interleave;
    const gboolean energy_dispersal = priv->energy_dispersal;
    GST_OBJECT_UNLOCK(self);
    // Bytes queued before a flush do not continue into what follows, so even a partial record
    // goes. The byte counters are left alone here; the next byte segment sets them, as it finds
    // the queue empty.
    gst_adapter_clear(priv->adapter);
    priv->discont = TRUE;
    RS204_FILTER_GET_CLASS(self)->start(self, layout, interleave, energy_dispersal, new_stream);
}

// Hands the queued bytes to the subclass and pushes what it makes of them: once `gather` records
// are queued, or with `now` whatever is queued (as much as the subclass can decide on), or at EOS
// everything.
GstFlowReturn drain(Rs204Filter *self, gboolean at_eos, gboolean now = FALSE) {
    Rs204FilterClass *klass = RS204_FILTER_GET_CLASS(self);
    Rs204FilterPrivate *priv = private_of(self);
    const gsize queued = gst_adapter_available(priv->adapter);
    GST_OBJECT_LOCK(self);
    // With the default gather of 256, this is 48128 bytes for 188-byte records and 52224 for
    // 204-byte ones. `now` lifts only this threshold; the subclass's wanted() still applies.
    const gsize gathered = now ? 0 : priv->gather * klass->in_record;
    GST_OBJECT_UNLOCK(self);
    // At EOS the call goes through even with nothing queued, since the subclass may hold output of
    // its own that has to come out.
    if (!at_eos && (queued == 0 || queued < std::max(klass->wanted(self), gathered))) return GST_FLOW_OK;

    guint64 distance = 0;
    // The timestamps must be read before the flush below, which moves the front of the queue on to
    // later buffers. Without a known timestamp they are GST_CLOCK_TIME_NONE.
    const GstClockTime pts = gst_adapter_prev_pts(priv->adapter, &distance);
    const GstClockTime dts = gst_adapter_prev_dts(priv->adapter, &distance);
    // An adapter cannot map zero bytes, so an empty queue is passed on as an empty span.
    const auto *bytes = queued ? static_cast<const std::uint8_t *>(gst_adapter_map(priv->adapter, queued)) : nullptr;
    Rs204Output output{nullptr, 0};
    const GstFlowReturn result = klass->process(self, std::span<const std::uint8_t>(bytes, queued), at_eos, &output);
    // From here on the span given to process() is invalid, and the adapter may be changed again;
    // flushing while mapped is not allowed.
    if (bytes) gst_adapter_unmap(priv->adapter);
    // Consumed bytes leave the queue whatever process() returned. The limit keeps the request
    // within what the adapter holds.
    gst_adapter_flush(priv->adapter, std::min(output.consumed, queued));

    GstBuffer *buffer = output.buffer;
    if (!buffer) return result;
    const gsize size = gst_buffer_get_size(buffer);
    // The buffer belongs to this method until it is pushed, so the paths that do not push it must
    // release it. They also leave bytes_out and the pending discontinuity as they were.
    if (result != GST_FLOW_OK || size == 0) {
        gst_buffer_unref(buffer);
        return result;
    }
    GST_BUFFER_PTS(buffer) = pts;
    GST_BUFFER_DTS(buffer) = dts;
    GST_BUFFER_DURATION(buffer) = GST_CLOCK_TIME_NONE;
    GST_OBJECT_LOCK(self);
    // The offsets count output bytes: with bytes_out at 1020 and a buffer of 408 bytes, it gets
    // 1020 and 1428, and the next one starts at 1428.
    GST_BUFFER_OFFSET(buffer) = priv->bytes_out;
    priv->bytes_out += size;
    GST_OBJECT_UNLOCK(self);
    GST_BUFFER_OFFSET_END(buffer) = GST_BUFFER_OFFSET(buffer) + size;
    if (priv->discont) {
        GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
        priv->discont = FALSE;
    }
    // Output without input (an empty interleaved stream's flush) comes before caps or a segment
    // ever came in: both go out first, as downstream needs them for any data.
    if (!send_caps(self)) {
        gst_buffer_unref(buffer);
        return GST_FLOW_NOT_NEGOTIATED;
    }
    // The sticky event is fetched only to learn whether a segment has gone out; the fetch returns
    // a reference, which has to be given back.
    if (GstEvent *segment = gst_pad_get_sticky_event(priv->srcpad, GST_EVENT_SEGMENT, 0)) {
        gst_event_unref(segment);
    } else {
        GstSegment bytes_segment;
        gst_segment_init(&bytes_segment, GST_FORMAT_BYTES);
        gst_pad_push_event(priv->srcpad, gst_event_new_segment(&bytes_segment));
    }
    // The push takes over the buffer, also when it fails. Its result becomes the result of
    // chain(), which is how upstream learns that downstream is flushing or at EOS.
    return gst_pad_push(priv->srcpad, buffer);
}

// EOS: the last output, then what is left is a partial record, reported rather than dropped silently.
void end_stream(Rs204Filter *self) {
    Rs204FilterClass *klass = RS204_FILTER_GET_CLASS(self);
    Rs204FilterPrivate *priv = private_of(self);
    const GstFlowReturn result = drain(self, TRUE);
    // An event handler has no flow result to return, so a failure is only logged and the EOS still
    // goes on.
    if (result != GST_FLOW_OK) GST_DEBUG_OBJECT(self, "last output: %s", gst_flow_get_name(result));
    const gsize left = gst_adapter_available(priv->adapter);
    if (left > 0) {
        // Example: 1000 bytes came in as 188-byte packets and 5 packets (940 bytes) were consumed;
        // 60 are left, at offset 1000 - 60 = 940.
        const guint64 offset = priv->bytes_in - left;
        GST_ELEMENT_WARNING(self, STREAM, FORMAT, ("Input ends with a partial %s", klass->in_record_name),
                            ("input ends with a partial %s: %" G_GSIZE_FORMAT " bytes at offset %" G_GUINT64_FORMAT
                             " (a whole %s is %" G_GSIZE_FORMAT " bytes); they are dropped",
                             klass->in_record_name, left, offset, klass->in_record_name, klass->in_record));
        gst_adapter_clear(priv->adapter);
    }
    klass->finish(self);
}

// Owns the buffer it is given: it releases it when caps fail, otherwise the adapter takes it over.
GstFlowReturn chain(GstPad *, GstObject *parent, GstBuffer *buffer) {
    Rs204Filter *self = RS204_FILTER(parent);
    Rs204FilterPrivate *priv = private_of(self);
    if (!send_caps(self)) {
        gst_buffer_unref(buffer);
        return GST_FLOW_NOT_NEGOTIATED;
    }
    // Kept in a flag because this buffer may give no output yet; drain() puts it on the next
    // buffer it pushes.
    if (GST_BUFFER_IS_DISCONT(buffer)) priv->discont = TRUE;
    // The size is read before the push, after which the buffer belongs to the adapter.
    priv->bytes_in += gst_buffer_get_size(buffer);
    gst_adapter_push(priv->adapter, buffer);
    return drain(self, FALSE);
}

// A byte segment of the input becomes the matching byte segment of the output.
GstEvent *output_segment(Rs204Filter *self, GstEvent *event) {
    // Takes over the event and returns one the caller owns: the same one for formats other than
    // bytes, else a new one. `in` points into the event, so the event is released only after its
    // last use.
    const GstSegment *in = nullptr;
    gst_event_parse_segment(event, &in);
    if (in->format != GST_FORMAT_BYTES) return event;
    Rs204FilterClass *klass = RS204_FILTER_GET_CLASS(self);
    Rs204FilterPrivate *priv = private_of(self);
    // Starting from a copy keeps the rate, flags and other fields that are not positions in the
    // stream.
    GstSegment out = *in;
    out.start = scale(in->start, klass->in_record, klass->out_record);
    out.stop = scale(in->stop, klass->in_record, klass->out_record);
    out.time = scale(in->time, klass->in_record, klass->out_record);
    out.position = scale(in->position, klass->in_record, klass->out_record);
    out.duration = scale(in->duration, klass->in_record, klass->out_record);
    // With bytes still queued the counters run on, so that bytes_in less the queue size still
    // gives the offset of the queue's front. After a flush the queue is empty and both restart
    // from the new segment.
    if (gst_adapter_available(priv->adapter) == 0) {
        priv->bytes_in = in->start;
        GST_OBJECT_LOCK(self);
        priv->bytes_out = out.start;
        GST_OBJECT_UNLOCK(self);
    }
    GstEvent *scaled = gst_event_new_segment(&out);
    // The sequence number ties the segment to the seek that caused it, so it has to survive the
    // conversion.
    gst_event_set_seqnum(scaled, gst_event_get_seqnum(event));
    gst_event_unref(event);
    return scaled;
}

gboolean sink_event(GstPad *pad, GstObject *parent, GstEvent *event) {
    Rs204Filter *self = RS204_FILTER(parent);
    Rs204FilterPrivate *priv = private_of(self);
    // What was gathered goes out before any event that follows it in the stream (a new segment, a
    // gap, tags); a flush drops it with the rest of the queue, and EOS drains everything.
    const GstEventType type = GST_EVENT_TYPE(event);
    // FLUSH_STOP is itself a serialized event and so has to be excluded by name; draining on it
    // would push data from before the seek.
    if (GST_EVENT_IS_SERIALIZED(event) && type != GST_EVENT_EOS && type != GST_EVENT_FLUSH_STOP) {
        const GstFlowReturn result = drain(self, FALSE, TRUE);
        if (result != GST_FLOW_OK) GST_DEBUG_OBJECT(self, "output before %s: %s", GST_EVENT_TYPE_NAME(event), gst_flow_get_name(result));
    }
    switch (type) {
        case GST_EVENT_CAPS: {  // any accepted input gives the one output format
            GstCaps *caps = nullptr;
            gst_event_parse_caps(event, &caps);
            const gboolean accepted = accept_input_caps(self, caps);
            // The input caps end here and are never forwarded, since they describe the input
            // records; send_caps() announces the output's own.
            gst_event_unref(event);
            return accepted && send_caps(self);
        }
        case GST_EVENT_SEGMENT:
            // Downstream expects caps before the segment, so they go first even if no caps event
            // came in.
            if (!send_caps(self)) {
                gst_event_unref(event);
                return FALSE;
            }
            return gst_pad_push_event(priv->srcpad, output_segment(self, event));
        case GST_EVENT_EOS:
            // Must come before the EOS is pushed, as downstream takes no data after it.
            end_stream(self);
            return gst_pad_push_event(priv->srcpad, event);
        case GST_EVENT_FLUSH_STOP:
            // The queue and the subclass state are fresh before downstream hears that the flush is
            // over and new data may follow.
            restart(self, FALSE);
            return gst_pad_push_event(priv->srcpad, event);
        default:
            return gst_pad_event_default(pad, parent, event);
    }
}

gboolean src_event(GstPad *pad, GstObject *parent, GstEvent *event) {
    Rs204Filter *self = RS204_FILTER(parent);
    if (GST_EVENT_TYPE(event) == GST_EVENT_SEEK) {
        gdouble rate;
        GstFormat format;
        GstSeekFlags flags;
        GstSeekType start_type, stop_type;
        gint64 start, stop;
        gst_event_parse_seek(event, &rate, &format, &flags, &start_type, &start, &stop_type, &stop);
        if (format == GST_FORMAT_BYTES) {  // output bytes to input bytes
            Rs204FilterClass *klass = RS204_FILTER_GET_CLASS(self);
            // The record sizes are swapped compared with output_segment(). For 188 to 204, a seek
            // to output byte 1000 asks upstream for byte 752, the start of packet 4; the segment
            // that comes back at 752 is then announced as 816, the start of the record holding
            // byte 1000.
            GstEvent *seek = gst_event_new_seek(rate, format, flags, start_type,
                                                scale(start, klass->out_record, klass->in_record), stop_type,
                                                scale(stop, klass->out_record, klass->in_record));
            gst_event_set_seqnum(seek, gst_event_get_seqnum(event));
            gst_event_unref(event);
            return gst_pad_push_event(private_of(self)->sinkpad, seek);
        }
    }
    return gst_pad_event_default(pad, parent, event);
}

// A drain query (upstream changing its buffers, for one) is answered once the gathered records are out.
gboolean sink_query(GstPad *pad, GstObject *parent, GstQuery *query) {
    // The queue is emptied first and the default handler answers afterwards. Bytes that wanted()
    // finds too few, such as a partial record, stay queued.
    if (GST_QUERY_TYPE(query) == GST_QUERY_DRAIN) {
        const GstFlowReturn result = drain(RS204_FILTER(parent), FALSE, TRUE);
        if (result != GST_FLOW_OK) GST_DEBUG_OBJECT(parent, "output for the drain query: %s", gst_flow_get_name(result));
    }
    return gst_pad_query_default(pad, parent, query);
}

// Byte durations and positions upstream answers, as output bytes.
gboolean src_query(GstPad *pad, GstObject *parent, GstQuery *query) {
    Rs204Filter *self = RS204_FILTER(parent);
    Rs204FilterClass *klass = RS204_FILTER_GET_CLASS(self);
    GstFormat format = GST_FORMAT_UNDEFINED;
    gint64 value = -1;
    switch (GST_QUERY_TYPE(query)) {
        case GST_QUERY_DURATION:
            gst_query_parse_duration(query, &format, nullptr);
            if (format != GST_FORMAT_BYTES) break;
            // Upstream fills in the same query object, whose value is then replaced by the scaled
            // one. An input of 10000 bytes holds 53 whole packets and is reported as 10812 bytes;
            // an unknown duration stays -1.
            if (!gst_pad_peer_query(private_of(self)->sinkpad, query)) return FALSE;
            gst_query_parse_duration(query, nullptr, &value);
            gst_query_set_duration(query, format, scale(value, klass->in_record, klass->out_record));
            return TRUE;
        case GST_QUERY_POSITION:
            gst_query_parse_position(query, &format, nullptr);
            if (format != GST_FORMAT_BYTES) break;
            GST_OBJECT_LOCK(self);
            // Answered from the element's own count, as upstream's position would include records
            // still waiting in the queue.
            value = static_cast<gint64>(private_of(self)->bytes_out);
            GST_OBJECT_UNLOCK(self);
            gst_query_set_position(query, format, value);
            return TRUE;
        default:
            break;
    }
    return gst_pad_query_default(pad, parent, query);
}

GstStateChangeReturn change_state(GstElement *element, GstStateChange transition) {
    Rs204Filter *self = RS204_FILTER(element);
    Rs204FilterPrivate *priv = private_of(self);
    // Done before the parent class runs, because the parent activates the pads in this transition
    // and data can arrive from then on.
    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) {
        priv->caps_sent = FALSE;
        priv->interleaved_refused = FALSE;
        priv->bytes_in = priv->bytes_out = 0;
        restart(self, TRUE);
    }
    const GstStateChangeReturn result =
        GST_ELEMENT_CLASS(rs204_filter_parent_class)->change_state(element, transition);
    // Done after the parent class has deactivated the pads, when no streaming thread can still be
    // using the adapter.
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) gst_adapter_clear(priv->adapter);
    return result;
}

// Only stores the value. The layout, interleave and energy dispersal reach the subclass at the
// next restart(); gather is read by every drain().
void set_property(GObject *object, guint id, const GValue *value, GParamSpec *pspec) {
    Rs204FilterPrivate *priv = private_of(RS204_FILTER(object));
    GST_OBJECT_LOCK(object);
    switch (id) {
        case PROP_LAYOUT:
            priv->layout = static_cast<rs204_layout>(g_value_get_enum(value));
            break;
        case PROP_ENERGY_DISPERSAL: priv->energy_dispersal = g_value_get_boolean(value); break;
        case PROP_INTERLEAVE:
            priv->interleave = static_cast<guint>(g_value_get_enum(value));
            break;
        case PROP_GATHER:
            priv->gather = g_value_get_uint(value);
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
    GST_OBJECT_UNLOCK(object);
}

void get_property(GObject *object, guint id, GValue *value, GParamSpec *pspec) {
    Rs204FilterPrivate *priv = private_of(RS204_FILTER(object));
    GST_OBJECT_LOCK(object);
    switch (id) {
        case PROP_LAYOUT:
            g_value_set_enum(value, priv->layout);
            break;
        case PROP_ENERGY_DISPERSAL: g_value_set_boolean(value, priv->energy_dispersal); break;
        case PROP_INTERLEAVE:
            g_value_set_enum(value, static_cast<gint>(priv->interleave));
            break;
        case PROP_GATHER:
            g_value_set_uint(value, priv->gather);
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
    GST_OBJECT_UNLOCK(object);
}

// The pads come from the subclass's templates, known only once the whole instance exists.
void constructed(GObject *object) {
    // The parent class goes first, so that the object is complete before pads are added.
    G_OBJECT_CLASS(rs204_filter_parent_class)->constructed(object);
    Rs204Filter *self = RS204_FILTER(object);
    Rs204FilterPrivate *priv = private_of(self);
    GstElementClass *klass = GST_ELEMENT_GET_CLASS(object);
    // The subclass must have registered templates named exactly "sink" and "src" in its class.
    priv->sinkpad = gst_pad_new_from_template(gst_element_class_get_pad_template(klass, "sink"), "sink");
    gst_pad_set_chain_function(priv->sinkpad, chain);
    gst_pad_set_event_function(priv->sinkpad, sink_event);
    gst_pad_set_query_function(priv->sinkpad, sink_query);
    gst_element_add_pad(GST_ELEMENT(self), priv->sinkpad);
    priv->srcpad = gst_pad_new_from_template(gst_element_class_get_pad_template(klass, "src"), "src");
    gst_pad_set_event_function(priv->srcpad, src_event);
    gst_pad_set_query_function(priv->srcpad, src_query);
    // Caps queries on this pad are then answered with the caps that send_caps() set, once they are
    // set, and not with the whole template.
    gst_pad_use_fixed_caps(priv->srcpad);
    gst_element_add_pad(GST_ELEMENT(self), priv->srcpad);
}

void finalize(GObject *object) {
    // The adapter is the only thing the private struct owns; the pads go with the element. The
    // parent call comes last, as it ends the instance.
    g_object_unref(private_of(RS204_FILTER(object))->adapter);
    G_OBJECT_CLASS(rs204_filter_parent_class)->finalize(object);
}

}  // namespace

// Runs before constructed(). The property defaults are repeated here because the parameter specs
// only declare theirs and do not apply them; the two must be kept equal.
static void rs204_filter_init(Rs204Filter *self) {
    Rs204FilterPrivate *priv = private_of(self);
    priv->adapter = gst_adapter_new();
    priv->layout = RS204_NATIVE;
    priv->interleave = 0;
    priv->energy_dispersal = FALSE;
    priv->gather = gather_default;
}

// Sets only what the subclasses share. Each subclass must fill in start, wanted, process, finish
// and the record fields in its own class init: they are called without a NULL check, and scale()
// divides by the record sizes.
static void rs204_filter_class_init(Rs204FilterClass *klass) {
    GST_DEBUG_CATEGORY_INIT(rs204_filter_debug, "rs204", 0, "rs204enc and rs204dec");
    GObjectClass *object_class = G_OBJECT_CLASS(klass);
    object_class->constructed = constructed;
    object_class->finalize = finalize;
    object_class->set_property = set_property;
    object_class->get_property = get_property;
    GST_ELEMENT_CLASS(klass)->change_state = change_state;

    // These properties are marked as changeable up to READY because they are read only when a
    // stream starts or restarts.
    const auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_READY);
    g_object_class_install_property(
        object_class, PROP_LAYOUT,
        g_param_spec_enum("layout", "Layout", "Where the data and parity bytes sit in the codeword", RS204_TYPE_LAYOUT,
                          RS204_NATIVE, flags));
    g_object_class_install_property(
        object_class, PROP_INTERLEAVE,
        g_param_spec_enum("interleave", "Interleave",
                          "Convolutional byte interleaving of the blocks: 0 (none) or 12 (depth 12, 17-byte cells, as "
                          "the rs204 tool's --interleave 12; the interleaved stream is 11 blocks longer and has caps "
                          "of its own, " RS204_INTERLEAVED_CAPS_NAME ")",
                          RS204_TYPE_INTERLEAVE, 0, flags));
    g_object_class_install_property(
        object_class, PROP_ENERGY_DISPERSAL,
        g_param_spec_boolean("energy-dispersal", "Energy dispersal",
                             "The packets scrambled in groups of 8 as broadcast chains do (the first sync byte of each "
                             "inverted to 0xB8), as the rs204 tool's --energy-dispersal: rs204enc scrambles before "
                             "encoding, rs204dec finds the group phase from the 0xB8 bytes and descrambles after "
                             "decoding (a packet it cannot place in a group is lost and marked)",
                             FALSE, flags));
    // May change while playing, since drain() reads it anew each time. At the upper limit of
    // 1048576 records of 204 bytes the threshold is 213909504 bytes, which still fits in 32 bits.
    g_object_class_install_property(
        object_class, PROP_GATHER,
        g_param_spec_uint("gather", "Gather",
                          "Records (packets or blocks) queued across input buffers before they are processed at "
                          "once, so that small buffers reach the codec's fastest kernels; the output waits for them "
                          "(at most gather records of the stream's duration; EOS, a drain query and every event "
                          "in the stream take out what is queued). 1: each buffer as it comes",
                          1, 1 << 20, gather_default,
                          static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING)));
    gst_type_mark_as_plugin_api(RS204_TYPE_LAYOUT, static_cast<GstPluginAPIFlags>(0));
    gst_type_mark_as_plugin_api(RS204_TYPE_INTERLEAVE, static_cast<GstPluginAPIFlags>(0));
}

GType rs204_layout_get_type(void) {
    // A static local is initialised once even if several threads arrive together, which matters
    // because a type name can be registered only once.
    static const GType type = [] {
        // Static because GObject keeps the pointer to this table instead of copying it. The last
        // entry ends the table by its null name, not by its 0, which is also a real value here.
        static const GEnumValue values[] = {
            {RS204_NATIVE, "Roots alpha^1..alpha^16, data at x^67..x^254: the reference codec's blocks", "native"},
            {RS204_CONVENTIONAL, "Roots alpha^0..alpha^15, data byte k at x^(203-k): the conventional shortened code",
             "conventional"},
            {0, nullptr, nullptr}};
        return g_enum_register_static("Rs204Layout", values);
    }();
    return type;
}

GType rs204_interleave_get_type(void) {
    static const GType type = [] {
        static const GEnumValue values[] = {
            {0, "No interleaving", "0"},
            {static_cast<gint>(interleave_depth), "Depth 12, 17-byte cells: bursts of up to 96 bytes corrected", "12"},
            {0, nullptr, nullptr}};
        return g_enum_register_static("Rs204Interleave", values);
    }();
    return type;
}
