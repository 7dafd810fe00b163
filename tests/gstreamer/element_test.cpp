// SPDX-License-Identifier: MIT
// rs204enc and rs204dec in process, fed by appsrc (or filesrc) and read by appsink: timestamps and
// offsets of the output, the decoder's counters as properties and in rs204-stats messages, how
// often those messages come, and a byte seek through the decoder.  The plugin is found through
// GST_PLUGIN_PATH, as CTest sets it.
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "rs204/rs204.h"

namespace {

using bytes = std::vector<std::uint8_t>;

struct input_buffer {
    bytes data;
    GstClockTime pts = GST_CLOCK_TIME_NONE;
};

struct output_buffer {
    bytes data;
    GstClockTime pts, dts;
    guint64 offset, offset_end;
    bool discont;
    std::string caps;             // the sample's caps, "" for none
    GstFormat segment_format;     // of the segment it came in
};

struct stats {
    guint64 blocks, corrected_blocks, corrected_bytes, uncorrectable_blocks;
    bool operator==(const stats &) const = default;
};

stats stats_of(const GstStructure *s) {
    stats found{};
    EXPECT_TRUE(gst_structure_get_uint64(s, "blocks", &found.blocks));
    EXPECT_TRUE(gst_structure_get_uint64(s, "corrected-blocks", &found.corrected_blocks));
    EXPECT_TRUE(gst_structure_get_uint64(s, "corrected-bytes", &found.corrected_bytes));
    EXPECT_TRUE(gst_structure_get_uint64(s, "uncorrectable-blocks", &found.uncorrectable_blocks));
    return found;
}

struct run_result {
    std::vector<output_buffer> outputs;
    std::vector<stats> stats_messages;  // in the order posted
    std::vector<std::string> warnings;  // and errors
    std::size_t stats_before_error = 0;  // rs204-stats messages posted before the first error
    std::size_t errors = 0;  // error messages of the rs204 elements, those posted soon after the first included
    stats properties{};                 // of the element named "dec", read at EOS
    bytes joined() const {
        bytes all;
        for (const output_buffer &o : outputs) all.insert(all.end(), o.data.begin(), o.data.end());
        return all;
    }
};

// Whether an element of this plugin posted the message (not the source's own "internal data stream
// error" that follows it).
bool from_rs204(GstMessage *message) {
    return GST_MESSAGE_SRC(message) != nullptr && g_str_has_prefix(GST_MESSAGE_SRC_NAME(message), "rs204");
}

// Runs "appsrc name=in ! <elements> ! appsink name=out" over the inputs to EOS (or an error,
// which fails the test unless it is expected).
run_result run(const std::string &elements, const std::vector<input_buffer> &inputs, bool error_expected = false) {
    gst_init(nullptr, nullptr);
    GError *error = nullptr;
    const std::string description = "appsrc name=in format=bytes ! " + elements + " ! appsink name=out sync=false";
    GstElement *pipeline = gst_parse_launch(description.c_str(), &error);
    run_result result;
    if (!pipeline) {
        ADD_FAILURE() << description << ": " << (error ? error->message : "?");
        g_clear_error(&error);
        return result;
    }
    GstElement *source = gst_bin_get_by_name(GST_BIN(pipeline), "in");
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    EXPECT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    for (const input_buffer &in : inputs) {
        GstBuffer *buffer = gst_buffer_new_memdup(in.data.data(), in.data.size());
        GST_BUFFER_PTS(buffer) = GST_BUFFER_DTS(buffer) = in.pts;
        EXPECT_EQ(gst_app_src_push_buffer(GST_APP_SRC(source), buffer), GST_FLOW_OK);
    }
    gst_app_src_end_of_stream(GST_APP_SRC(source));

    while (GstSample *sample = gst_app_sink_pull_sample(GST_APP_SINK(sink))) {
        GstBuffer *buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        gst_buffer_map(buffer, &map, GST_MAP_READ);
        GstCaps *caps = gst_sample_get_caps(sample);
        gchar *caps_text = caps ? gst_caps_to_string(caps) : nullptr;
        const GstSegment *segment = gst_sample_get_segment(sample);
        result.outputs.push_back({bytes(map.data, map.data + map.size), GST_BUFFER_PTS(buffer), GST_BUFFER_DTS(buffer),
                                  GST_BUFFER_OFFSET(buffer), GST_BUFFER_OFFSET_END(buffer),
                                  GST_BUFFER_IS_DISCONT(buffer) != FALSE, caps_text ? caps_text : "",
                                  segment ? segment->format : GST_FORMAT_UNDEFINED});
        g_free(caps_text);
        gst_buffer_unmap(buffer, &map);
        gst_sample_unref(sample);
    }
    GstBus *bus = gst_element_get_bus(pipeline);
    for (;;) {
        GstMessage *message = gst_bus_timed_pop(bus, 10 * GST_SECOND);
        if (!message) {
            ADD_FAILURE() << "no EOS on the bus";
            break;
        }
        const GstMessageType type = GST_MESSAGE_TYPE(message);
        if (type == GST_MESSAGE_ELEMENT && gst_message_has_name(message, "rs204-stats"))
            result.stats_messages.push_back(stats_of(gst_message_get_structure(message)));
        if (type == GST_MESSAGE_WARNING || type == GST_MESSAGE_ERROR) {
            GError *e = nullptr;
            gchar *debug = nullptr;
            if (type == GST_MESSAGE_WARNING) gst_message_parse_warning(message, &e, &debug);
            else gst_message_parse_error(message, &e, &debug);
            result.warnings.push_back(std::string(e->message) + ": " + (debug ? debug : ""));
            if (type == GST_MESSAGE_ERROR) {
                result.errors += from_rs204(message);
                result.stats_before_error = result.stats_messages.size();
                if (!error_expected) ADD_FAILURE() << result.warnings.back();
            }
            g_error_free(e);
            g_free(debug);
        }
        gst_message_unref(message);
        if (type == GST_MESSAGE_EOS || type == GST_MESSAGE_ERROR) break;
    }
    // Whatever else the element posted of the same error while the stream ran on.
    if (result.errors != 0) {
        while (GstMessage *again = gst_bus_timed_pop_filtered(bus, GST_SECOND / 2, GST_MESSAGE_ERROR)) {
            result.errors += from_rs204(again);
            gst_message_unref(again);
        }
    }
    if (GstElement *dec = gst_bin_get_by_name(GST_BIN(pipeline), "dec")) {
        stats &p = result.properties;
        g_object_get(dec, "blocks", &p.blocks, "corrected-blocks", &p.corrected_blocks, "corrected-bytes",
                     &p.corrected_bytes, "uncorrectable-blocks", &p.uncorrectable_blocks, nullptr);
        gst_object_unref(dec);
    }
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(source);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    return result;
}

// Packets that start with the sync byte, the rest pseudo-random.
bytes packets(std::size_t count, std::uint32_t seed) {
    std::mt19937 generator(seed);
    bytes all(count * RS204_PACKET_BYTES);
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = i % RS204_PACKET_BYTES == 0 ? 0x47 : static_cast<std::uint8_t>(generator() & 0xFF);
    return all;
}

bytes encoded(const bytes &packets) {
    const std::size_t n = packets.size() / RS204_PACKET_BYTES;
    bytes blocks(n * RS204_BLOCK_BYTES);
    EXPECT_EQ(rs204_encode_many(RS204_NATIVE, blocks.data(), packets.data(), n), 0);
    return blocks;
}

std::vector<input_buffer> chunks(const bytes &all, std::size_t size) {
    std::vector<input_buffer> out;
    for (std::size_t at = 0; at < all.size(); at += size)
        out.push_back({bytes(all.begin() + static_cast<std::ptrdiff_t>(at),
                             all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), at + size)))});
    return out;
}

TEST(Rs204Enc, OutputCarriesTheTimestampOfItsFirstByteAndByteOffsets) {
    // 3 x 1000 bytes: 5 packets out of each; the third output starts at byte 1880, in the second input.
    const bytes in = packets(16, 1);
    std::vector<input_buffer> inputs;
    for (int i = 0; i < 3; ++i)
        inputs.push_back({bytes(in.begin() + 1000 * i, in.begin() + 1000 * (i + 1)), static_cast<GstClockTime>(i) * GST_SECOND});
    const run_result r = run("rs204enc gather=1", inputs);

    ASSERT_EQ(r.outputs.size(), 3u);
    const GstClockTime expected_pts[] = {0, 0, GST_SECOND};
    for (std::size_t i = 0; i < 3; ++i) {
        const output_buffer &o = r.outputs[i];
        EXPECT_EQ(o.data.size(), 5u * RS204_BLOCK_BYTES);
        EXPECT_EQ(o.pts, expected_pts[i]) << "buffer " << i;
        EXPECT_EQ(o.dts, expected_pts[i]) << "buffer " << i;
        EXPECT_EQ(o.offset, i * 5 * RS204_BLOCK_BYTES);
        EXPECT_EQ(o.offset_end, o.offset + o.data.size());
        EXPECT_EQ(o.discont, i == 0);
    }
    const bytes whole(in.begin(), in.begin() + 15 * RS204_PACKET_BYTES);
    EXPECT_EQ(r.joined(), encoded(whole));
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_NE(r.warnings[0].find("180 bytes at offset 2820"), std::string::npos) << r.warnings[0];
}

// An empty interleaved stream is the interleaver's flush alone, which goes out with the caps and a
// byte segment although no buffer (and so no segment) came in.
TEST(Rs204Enc, EmptyInterleavedStreamGoesOutWithCapsAndSegment) {
    const run_result r = run("rs204enc interleave=12", {});
    ASSERT_EQ(r.outputs.size(), 1u);
    EXPECT_EQ(r.outputs[0].data.size(), 11u * RS204_BLOCK_BYTES);
    EXPECT_EQ(r.outputs[0].caps.rfind("application/x-rs204-interleaved", 0), 0u) << r.outputs[0].caps;
    EXPECT_EQ(r.outputs[0].segment_format, GST_FORMAT_BYTES);
}

// Records gathered across buffers go out together once `gather` of them are queued, with the
// timestamps of the buffer holding their first byte; what is left at EOS goes out then.
TEST(Rs204Filter, GathersRecordsAcrossBuffersWithTheTimestampsOfTheFirst) {
    const bytes sent = packets(100, 7);
    const bytes blocks = encoded(sent);
    // Buffers of 10 records, one second apart: 32 records are queued after the fourth; out go
    // 40, 40 (the fifth to eighth buffers), then the last 20 at EOS.  The decoder keeps back the
    // last block it has until the first byte of the next one shows it in phase.
    struct element {
        std::string description;
        const bytes &in, &out;
        std::size_t record, out_record;
        std::size_t records[3];
        GstClockTime pts[3];
    };
    const element elements[] = {
        {"rs204enc gather=32", sent, blocks, RS204_PACKET_BYTES, RS204_BLOCK_BYTES, {40, 40, 20}, {0, 4 * GST_SECOND, 8 * GST_SECOND}},
        {"rs204dec gather=32", blocks, sent, RS204_BLOCK_BYTES, RS204_PACKET_BYTES, {39, 40, 21}, {0, 3 * GST_SECOND, 7 * GST_SECOND}}};
    for (const element &e : elements) {
        std::vector<input_buffer> inputs = chunks(e.in, 10 * e.record);
        for (std::size_t i = 0; i < inputs.size(); ++i) inputs[i].pts = i * GST_SECOND;
        const run_result r = run(e.description, inputs);
        ASSERT_EQ(r.outputs.size(), 3u) << e.description;
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(r.outputs[i].data.size(), e.records[i] * e.out_record) << e.description << " buffer " << i;
            EXPECT_EQ(r.outputs[i].pts, e.pts[i]) << e.description << " buffer " << i;
        }
        EXPECT_TRUE(r.joined() == e.out) << e.description;
        EXPECT_TRUE(r.warnings.empty()) << e.description;
    }
}

// A stream of which no block decodes fails the pipeline, after the counts that say so.
TEST(Rs204Dec, StreamWithoutABlockThatDecodesIsAnErrorAfterTheFinalCounts) {
    const bytes blocks = encoded(packets(50, 8));
    for (const char *gather : {"gather=1", "gather=256"}) {
        const run_result r = run(std::string("rs204dec layout=conventional resync=false ") + gather, chunks(blocks, 4096), true);
        ASSERT_EQ(r.warnings.size(), 1u) << gather;
        EXPECT_NE(r.warnings[0].find("No block could be decoded"), std::string::npos) << r.warnings[0];
        ASSERT_EQ(r.stats_before_error, 1u) << gather;
        EXPECT_EQ(r.stats_messages[0], (stats{50, 0, 0, 50})) << gather;
    }
}

TEST(Rs204Dec, InterleavedInputWithoutInterleaveIsOneError) {
    const run_result r = run("rs204enc interleave=12 ! rs204dec", chunks(packets(400, 3), 188 * 10), true);
    EXPECT_EQ(r.errors, 1u);
    ASSERT_FALSE(r.warnings.empty());
    EXPECT_NE(r.warnings[0].find("The input is interleaved: set interleave=12"), std::string::npos) << r.warnings[0];
}

TEST(Rs204Enc, RefusesBlocksAndTakesPacketsOfAnyPayload) {
    const run_result blocks = run("rs204enc", chunks(encoded(packets(50, 4)), 4096), true);
    ASSERT_EQ(blocks.errors, 1u);
    EXPECT_NE(blocks.warnings[0].find("did you mean rs204dec?"), std::string::npos) << blocks.warnings[0];
    EXPECT_TRUE(blocks.outputs.empty());
    // Packets without the sync byte are no 204-byte blocks: encoded as they come.
    bytes zeros(50 * RS204_PACKET_BYTES, 0);
    const run_result payload = run("rs204enc", chunks(zeros, 4096));
    EXPECT_EQ(payload.joined().size(), 50u * RS204_BLOCK_BYTES);
}

TEST(Rs204Dec, CountsEachOutcomeInPropertiesAndTheFinalMessage) {
    const bytes sent = packets(10, 2);
    bytes blocks = encoded(sent);
    const auto damage = [&](std::size_t block, std::size_t first, std::size_t count) {
        for (std::size_t k = first; k < first + count; ++k) blocks[block * RS204_BLOCK_BYTES + k] ^= 0x5A;
    };
    damage(2, 40, 3);    // 3 data bytes
    damage(5, 200, 1);   // a parity byte
    damage(7, 1, 12);    // beyond correction, the transport_error_indicator's byte among them
    // Marking is the default; mark-tei=false writes the packet as it came.
    for (const std::string marking : {"", " mark-tei=true", " mark-tei=false"}) {
        SCOPED_TRACE("rs204dec" + marking);
        const bool marked = marking != " mark-tei=false";
        const run_result r = run("rs204dec name=dec" + marking, chunks(blocks, 333));

        const stats expected{10, 2, 4, 1};
        EXPECT_EQ(r.properties, expected);
        ASSERT_EQ(r.stats_messages.size(), 1u);  // stats-interval 0: at EOS only
        EXPECT_EQ(r.stats_messages.back(), expected);
        EXPECT_TRUE(r.warnings.empty());

        const bytes out = r.joined();
        ASSERT_EQ(out.size(), sent.size());
        for (std::size_t p = 0; p < 10; ++p) {
            const auto *got = out.data() + p * RS204_PACKET_BYTES;
            const auto *want = sent.data() + p * RS204_PACKET_BYTES;
            if (p == 7) {
                EXPECT_EQ(got[0], 0x47);
                EXPECT_EQ(got[1], (blocks[7 * RS204_BLOCK_BYTES + 1] | (marked ? 0x80 : 0))) << "marked, else as received";
                EXPECT_TRUE(std::equal(got + 13, got + RS204_PACKET_BYTES, want + 13));
            } else {
                EXPECT_TRUE(std::equal(got, got + RS204_PACKET_BYTES, want)) << "packet " << p;
            }
        }
    }
}

TEST(Rs204Dec, StatsIntervalPostsCountsWhileDataFlows) {
    bytes blocks = encoded(packets(80, 3));
    for (std::size_t b = 0; b < 80; b += 3) blocks[b * RS204_BLOCK_BYTES + 100] ^= 1;  // 27 corrected
    const run_result r = run("rs204dec name=dec stats-interval=1 gather=1", chunks(blocks, 4 * RS204_BLOCK_BYTES));

    ASSERT_GE(r.stats_messages.size(), 10u);
    for (std::size_t i = 1; i < r.stats_messages.size(); ++i) {
        EXPECT_GE(r.stats_messages[i].blocks, r.stats_messages[i - 1].blocks);
        EXPECT_GE(r.stats_messages[i].corrected_blocks, r.stats_messages[i - 1].corrected_blocks);
    }
    EXPECT_LT(r.stats_messages.front().blocks, 80u);
    const stats expected{80, 27, 27, 0};
    EXPECT_EQ(r.stats_messages.back(), expected);
    EXPECT_EQ(r.properties, expected);
}

TEST(Rs204Dec, OutputOffsetsCountOutputBytesAcrossAResync) {
    // 20 blocks, 30 stray bytes, 20 more: the stray bytes are skipped, every packet comes out;
    // the stray bytes start with a sync byte, as a block hit by a slip would, so they are taken
    // for one lost packet: a marked null packet between the two halves.
    const bytes sent = packets(40, 4);
    const bytes blocks = encoded(sent);
    bytes stream(blocks.begin(), blocks.begin() + 20 * RS204_BLOCK_BYTES);
    stream.insert(stream.end(), 30, 0x47);
    stream.insert(stream.end(), blocks.begin() + 20 * RS204_BLOCK_BYTES, blocks.end());
    const run_result r = run("rs204dec name=dec", chunks(stream, 1000));

    bytes expected(sent.begin(), sent.begin() + 20 * RS204_PACKET_BYTES);
    expected.insert(expected.end(), {0x47, 0x9F, 0xFF, 0x10});
    expected.insert(expected.end(), RS204_PACKET_BYTES - 4, 0xFF);
    expected.insert(expected.end(), sent.begin() + 20 * RS204_PACKET_BYTES, sent.end());
    EXPECT_EQ(r.joined(), expected);
    guint64 next = 0;
    for (const output_buffer &o : r.outputs) {
        EXPECT_EQ(o.offset, next);
        EXPECT_EQ(o.offset_end, next + o.data.size());
        next = o.offset_end;
    }
    EXPECT_EQ(r.properties.blocks, 40u);
    EXPECT_EQ(r.properties.corrected_blocks, 0u);
}

TEST(Rs204Dec, ByteSeekIsScaledAndTheCountsRunOnAcrossTheFlush) {
    // Prerolled on the first 10 blocks, then a flushing seek to output byte 20 * 188: the input
    // is read again from block 20, and the output continues at that packet and offset.
    const std::size_t n = 60;
    const bytes sent = packets(n, 5);
    const bytes blocks = encoded(sent);
    const char *path = "seek_input.204";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(blocks.data()),
                                                static_cast<std::streamsize>(blocks.size()));
    gst_init(nullptr, nullptr);
    GstElement *pipeline = gst_parse_launch(
        ("filesrc location=" + std::string(path) + " blocksize=2040 ! rs204dec name=dec ! appsink name=out sync=false").c_str(),
        nullptr);
    ASSERT_NE(pipeline, nullptr);
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    ASSERT_EQ(gst_element_get_state(pipeline, nullptr, nullptr, 10 * GST_SECOND), GST_STATE_CHANGE_SUCCESS);
    GstSample *preroll = gst_app_sink_pull_preroll(GST_APP_SINK(sink));
    ASSERT_NE(preroll, nullptr);
    const std::size_t before = gst_buffer_get_size(gst_sample_get_buffer(preroll)) / RS204_PACKET_BYTES;
    gst_sample_unref(preroll);
    ASSERT_GT(before, 0u);

    const std::size_t target = 20;
    ASSERT_TRUE(gst_element_seek_simple(pipeline, GST_FORMAT_BYTES, GST_SEEK_FLAG_FLUSH,
                                        static_cast<gint64>(target * RS204_PACKET_BYTES)));
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    bytes after;
    guint64 first_offset = G_MAXUINT64;
    while (GstSample *sample = gst_app_sink_pull_sample(GST_APP_SINK(sink))) {
        GstBuffer *buffer = gst_sample_get_buffer(sample);
        if (first_offset == G_MAXUINT64) first_offset = GST_BUFFER_OFFSET(buffer);
        GstMapInfo map;
        gst_buffer_map(buffer, &map, GST_MAP_READ);
        after.insert(after.end(), map.data, map.data + map.size);
        gst_buffer_unmap(buffer, &map);
        gst_sample_unref(sample);
    }
    EXPECT_EQ(first_offset, target * RS204_PACKET_BYTES);
    EXPECT_TRUE(after == bytes(sent.begin() + static_cast<std::ptrdiff_t>(target * RS204_PACKET_BYTES), sent.end()));
    GstElement *dec = gst_bin_get_by_name(GST_BIN(pipeline), "dec");
    guint64 counted = 0;
    g_object_get(dec, "blocks", &counted, nullptr);
    EXPECT_EQ(counted, before + n - target);
    gst_object_unref(dec);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
}

}  // namespace
