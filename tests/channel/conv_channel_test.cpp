// SPDX-License-Identifier: MIT
// The inner code's channel: the generators' taps, every rate's puncturing, the decoder's output
// on a channel without noise to speak of, the bit error rate at the chains' quasi-error-free
// point, and the quantizer that keeps the sign.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "conv_channel.h"

namespace {

using rs204::channel::conv_channel;

// An input 1 and then zeros: X and Y follow the generators 171 and 133 (octal) from the top bit.
TEST(ConvChannel, ImpulseResponseIsTheGenerators) {
    unsigned x = 0, y = 0;
    for (unsigned delay = 0; delay < 7; delay++) {
        x = x << 1 | rs204::channel::parity7((1u << delay) & rs204::channel::TAPS_X);
        y = y << 1 | rs204::channel::parity7((1u << delay) & rs204::channel::TAPS_Y);
    }
    EXPECT_EQ(x, 0171u);
    EXPECT_EQ(y, 0133u);
}

TEST(ConvChannel, RatesAndTheirPatterns) {
    for (const auto &rate : rs204::channel::CODE_RATES) {
        SCOPED_TRACE(rate.name);
        EXPECT_EQ(rs204::channel::code_rate_named(rate.name), &rate);
        ASSERT_EQ(rate.x.size(), static_cast<std::size_t>(rate.input_bits));
        ASSERT_EQ(rate.y.size(), static_cast<std::size_t>(rate.input_bits));
        int sent = 0;
        for (std::size_t i = 0; i < rate.x.size(); i++) sent += (rate.x[i] == '1') + (rate.y[i] == '1');
        EXPECT_EQ(sent, rate.sent_bits);
    }
    EXPECT_EQ(rs204::channel::code_rate_named("4/5"), nullptr);
}

// At 30 dB every rate gives back every bit, confidently, across calls of odd sizes (the code runs
// on from one call to the next).
TEST(ConvChannel, DecodesWithoutErrorsWhereThereIsNoNoise) {
    std::mt19937_64 random(7);
    for (const auto &rate : rs204::channel::CODE_RATES) {
        SCOPED_TRACE(rate.name);
        conv_channel channel(rate, 30);
        for (const std::size_t n : {std::size_t{1}, std::size_t{204}, std::size_t{3001}, std::size_t{5}}) {
            std::vector<uint8_t> bytes(n);
            for (auto &b : bytes) b = static_cast<uint8_t>(random());
            std::vector<int8_t> llr(8 * n);
            channel.transmit(bytes.data(), n, llr.data(), random);
            for (std::size_t i = 0; i < 8 * n; i++) {
                const bool one = (bytes[i / 8] >> (7 - i % 8)) & 1;
                ASSERT_EQ(llr[i] < 0, one) << n << " bit " << i;
                // Only a call's last steps are decoded without what follows.
                if (i + 64 < 8 * n) {
                    ASSERT_GE(std::abs(int{llr[i]}), 100) << n << " bit " << i;
                }
            }
        }
    }
}

// Rate 1/2 at 3.2 dB: bit error rate about 2e-4 after the decoder (the chains' quasi-error-free
// point), measured 2.3e-4 over 1.3 x 10^7 bits here; 400 blocks give about 150 errors, so 1e-4..4e-4.
TEST(ConvChannel, BitErrorRateAtTheQuasiErrorFreePoint) {
    std::mt19937_64 random(1632);
    conv_channel channel(*rs204::channel::code_rate_named("1/2"), 3.2);
    const std::size_t n = 400 * 204;
    std::vector<uint8_t> bytes(n);
    for (auto &b : bytes) b = static_cast<uint8_t>(random());
    std::vector<int8_t> llr(8 * n);
    channel.transmit(bytes.data(), n, llr.data(), random);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < 8 * n; i++) wrong += (llr[i] < 0) != (((bytes[i / 8] >> (7 - i % 8)) & 1) != 0);
    const double rate = static_cast<double>(wrong) / static_cast<double>(8 * n);
    std::printf("  bit error rate %.3e over %zu bits\n", rate, 8 * n);
    EXPECT_GT(rate, 1e-4);
    EXPECT_LT(rate, 4e-4);
}

TEST(ConvChannel, QuantizerKeepsTheSign) {
    using rs204::channel::soft_bit_of;
    EXPECT_EQ(soft_bit_of(-0.01f), -1);
    EXPECT_EQ(soft_bit_of(0.01f), 1);
    EXPECT_EQ(soft_bit_of(0.f), 0);
    EXPECT_EQ(soft_bit_of(-1.f), -4);
    EXPECT_EQ(soft_bit_of(1000.f), 127);
    EXPECT_EQ(soft_bit_of(-1000.f), -127);
}

}  // namespace
