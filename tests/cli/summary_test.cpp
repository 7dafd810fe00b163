// SPDX-License-Identifier: MIT
// The summary: exit status rules and the JSON fields scripts rely on.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "summary.h"

namespace {

using namespace rs204::cli;

// Fills run_report objects by hand, without running the tool, and checks what status(),
// summary_json and summary_text derive from them. The tests cover the exit status, a decode and a
// corrupt report, and what an erasure map changes; the expected figures follow from the few counts
// each test sets.
TEST(RunReport, ExitStatusIsOneOnAnyErrorElseTwoOnAnUncorrectableBlock) {
    struct case_ {
        std::uint64_t uncorrectable;
        bool partial;
        const char *error;
        int status;
    };
    // A partial block gives 1 even with no error text, and both it and an error text outrank the 3
    // uncorrectable blocks that alone give 2.
    for (const case_ &c : {case_{0, false, "", 0}, case_{3, false, "", 2}, case_{0, true, "", 1},
                           case_{3, true, "", 1}, case_{3, false, "cannot write", 1}}) {
        run_report report;
        report.totals.uncorrectable = c.uncorrectable;
        if (c.partial) report.partial = partial_record{408, 10};
        report.error = c.error;
        EXPECT_EQ(report.status(), c.status);
        EXPECT_EQ(summary_json(report)["exit_status"], c.status);
    }
}

TEST(SummaryJson, HoldsTheOutcomesTheInjectionAndThePartialBlock) {
    run_report report;
    report.what = command::decode;
    report.layout = "native";
    report.mark_tei = true;
    report.totals.records = 10;
    // The index is the number of bytes corrected in a block: 5 blocks needed none, 1 needed one, 2
    // needed three and 1 needed eight. These 9 and the uncorrectable one make up the 10 records.
    report.totals.by_corrections = {5, 1, 0, 2, 0, 0, 0, 0, 1};
    report.totals.uncorrectable = 1;
    report.totals.marked = 1;
    report.bytes_in = 2040 + 7;
    report.partial = partial_record{2040, 7};
    report.error = "input ends with a partial block";
    const nlohmann::ordered_json j = summary_json(report);
    EXPECT_EQ(j["blocks"], 10);
    EXPECT_EQ(j["clean"], 5);
    EXPECT_EQ(j["corrected"], 4);
    EXPECT_EQ(j["corrected_by_count"]["3"], 2);
    EXPECT_EQ(j["corrected_by_count"]["8"], 1);
    // Each count is weighted by its index: 1 x 1 + 2 x 3 + 1 x 8 = 15.
    EXPECT_EQ(j["bytes_corrected"], 1 + 6 + 8);
    EXPECT_EQ(j["uncorrectable"], 1);
    EXPECT_EQ(j["marked"], 1);
    EXPECT_TRUE(j["estimated_byte_error_rate"].is_number());
    EXPECT_EQ(j["partial"]["offset"], 2040);
    EXPECT_EQ(j["partial"]["length"], 7);
    EXPECT_EQ(j["exit_status"], 1);
    EXPECT_FALSE(j.contains("injected"));

    run_report corrupt;
    corrupt.what = command::corrupt;
    corrupt.channel = rs204::channel::channel_config{rs204::channel::channel_config::mode::per_block, 0, 9, 3, 12345};
    corrupt.totals.records = 4;
    corrupt.totals.injected = {36, 12, 4};
    const nlohmann::ordered_json c = summary_json(corrupt);
    EXPECT_EQ(c["injected"]["seed"], 12345);
    EXPECT_EQ(c["injected"]["per_block"], 9);
    EXPECT_EQ(c["injected"]["burst"], 3);
    EXPECT_EQ(c["injected"]["bytes"], 36);
    // The divisor is whole 204-byte blocks, parity included: 36 / 816, about 0.044.
    EXPECT_DOUBLE_EQ(c["injected"]["byte_error_rate"].get<double>(), 36.0 / (4 * 204));
    // A corrupt report omits this key altogether, while partial and error stay present as null.
    EXPECT_FALSE(c.contains("uncorrectable"));
    EXPECT_TRUE(c["partial"].is_null());
    EXPECT_TRUE(c["error"].is_null());
    EXPECT_EQ(c["exit_status"], 0);
}

TEST(Summary, CountsErasureFlagsApartFromCorrectionsAndDoesNotEstimateTheRateWithThem) {
    run_report plain;
    plain.what = command::check;
    plain.totals.records = 2;
    plain.totals.by_corrections[2] = 2;
    const nlohmann::ordered_json p = summary_json(plain);
    EXPECT_TRUE(p["erasures"].is_null());
    EXPECT_FALSE(p["corrected_by_count"].contains("9"));
    EXPECT_TRUE(p["estimated_byte_error_rate"].is_number());

    // Keeps the two blocks with 2 corrections each; the lines below add a third with 16, beyond
    // the 8 that decoding without flags can reach.
    run_report flagged = plain;
    flagged.erasure_map = "lost.map";
    // The map holds 40 flags but decoded blocks only 30, so a report that mixed up the two totals
    // would fail.
    flagged.erasure_flags = 40;
    flagged.totals.by_corrections[16] = 1;
    flagged.totals.records = 3;
    flagged.totals.erased_bytes = 30;
    flagged.totals.erased_blocks = 2;
    const nlohmann::ordered_json f = summary_json(flagged);
    EXPECT_EQ(f["erasures"]["map"], "lost.map");
    EXPECT_EQ(f["erasures"]["flags"], 40);
    EXPECT_EQ(f["erasures"]["flags_in_decoded_blocks"], 30);
    EXPECT_EQ(f["erasures"]["blocks_with_flags"], 2);
    EXPECT_EQ(f["corrected_by_count"]["16"], 1);
    EXPECT_EQ(f["corrected"], 3);
    EXPECT_EQ(f["bytes_corrected"], 2 * 2 + 16);
    EXPECT_TRUE(f["estimated_byte_error_rate"].is_null());
    const std::string text = summary_text(flagged);
    EXPECT_NE(text.find("16:1"), std::string::npos) << text;
    EXPECT_NE(text.find("30 in 2 decoded blocks"), std::string::npos) << text;
    EXPECT_NE(text.find("not estimated"), std::string::npos) << text;
}

}  // namespace
