// SPDX-License-Identifier: MIT
// The inner code of the broadcast chains as a test channel: a stream of bytes (RS blocks, perhaps
// interleaved) sent through the rate-1/2 convolutional code of constraint length 7, generators
// 171 and 133 (octal), X first, punctured to the higher rates, over BPSK and white Gaussian
// noise, and decoded by a max-log-MAP decoder written here, whose bit log-likelihood ratios come
// out in the soft-bit format (8 a byte, the first-sent bit first, positive for 0, 4 L rounded
// with the sign kept).  Continuous: the encoder, the noise and the decoder's forward state go on
// from one call to the next as one stream; the decoder's backward pass of each window of
// WINDOW steps warms up on the LOOKAHEAD steps after it, which within a call are the stream's own
// (only a call's last LOOKAHEAD steps start from no knowledge of what follows).
//
// Eb/N0 is per RS-coded bit (per bit into the inner code): each transmitted bit carries R of
// them, so Es/N0 = R Eb/N0, sigma^2 = 1 / (2 R Eb/N0) and the channel's L = 2 y / sigma^2.
#pragma once

#include <cmath>
#include <numbers>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace rs204::channel {

// A puncturing pattern of the chains: over each period, X is sent where x is 1 and Y where y is
// 1, X before Y at each step.
struct puncturing {
    std::string_view name;  // "1/2", "2/3", ...
    int input_bits, sent_bits;
    std::string_view x, y;
};
inline constexpr puncturing CODE_RATES[] = {
    {"1/2", 1, 2, "1", "1"},         {"2/3", 2, 3, "10", "11"},           {"3/4", 3, 4, "101", "110"},
    {"5/6", 5, 6, "10101", "11010"}, {"7/8", 7, 8, "1000101", "1111010"},
};
// The pattern of a rate's name, or nullptr.
const puncturing *code_rate_named(std::string_view name);

// The two outputs of the encoder at a step: register (the 6 bits before, the newest at bit 1, and
// the step's input at bit 0) against the taps of 171 (delays 0, 1, 2, 3, 6) and 133 (0, 2, 3, 5, 6).
constexpr unsigned TAPS_X = 0x4F, TAPS_Y = 0x6D;
inline unsigned parity7(unsigned v) { return static_cast<unsigned>(__builtin_parity(v)); }

class conv_channel {
  public:
    static constexpr int STATES = 64;
    static constexpr std::size_t WINDOW = 2048, LOOKAHEAD = 96;

    conv_channel(const puncturing &rate, double ebn0_db);

    double sigma() const { return sigma_; }
    const puncturing &rate() const { return rate_; }

    // Sends bytes[0..n) through the code, the noise (64-bit uniforms from random()) and the
    // decoder, writing 8 soft bits a byte to llr.
    template <class Random>
    void transmit(const uint8_t *bytes, std::size_t n, int8_t *llr, Random &random) {
        const std::size_t steps = 8 * n;
        channel_x_.assign(steps, 0.f);
        channel_y_.assign(steps, 0.f);
        for (std::size_t t = 0; t < steps; t++) {
            const unsigned bit = (bytes[t / 8] >> (7 - t % 8)) & 1u;
            const unsigned reg = (state_ << 1 | bit) & 0x7F;
            state_ = reg & 0x3F;
            const int p = phase_;
            phase_ = (phase_ + 1) % rate_.input_bits;
            if (rate_.x[static_cast<std::size_t>(p)] == '1') channel_x_[t] = received(parity7(reg & TAPS_X), random);
            if (rate_.y[static_cast<std::size_t>(p)] == '1') channel_y_[t] = received(parity7(reg & TAPS_Y), random);
        }
        decode(steps, llr);
    }

  private:
    // The channel's L of one sent bit: BPSK (0 as +1), Gaussian noise by Box-Muller.
    template <class Random>
    float received(unsigned bit, Random &random) {
        if (!spare_ready_) {
            const double u1 = (static_cast<double>(random() >> 11) + 0.5) * 0x1.0p-53;
            const double u2 = static_cast<double>(random() >> 11) * 0x1.0p-53;
            const double radius = std::sqrt(-2 * std::log(u1));
            spare_ = radius * std::sin(2 * std::numbers::pi * u2);
            spare_ready_ = true;
            return llr_of(bit, radius * std::cos(2 * std::numbers::pi * u2));
        }
        spare_ready_ = false;
        return llr_of(bit, spare_);
    }
    float llr_of(unsigned bit, double noise) const {
        return static_cast<float>(2 * ((bit ? -1.0 : 1.0) + sigma_ * noise) / (sigma_ * sigma_));
    }
    void decode(std::size_t steps, int8_t *llr);

    puncturing rate_;
    double sigma_;
    unsigned state_ = 0;  // the encoder's
    int phase_ = 0;       // the step's place in the puncturing period
    bool spare_ready_ = false;
    double spare_ = 0;
    float alpha_[STATES];  // the decoder's forward metrics at the next step
    std::vector<float> channel_x_, channel_y_, alphas_;
};

// A decoder's LLR in the soft-bit format: round(4 L), saturated at -127..127, and never 0 unless
// L is: a small negative value stays -1 (a 1), as the sign is the hard decision.
inline int8_t soft_bit_of(float l) {
    const float scaled = 4 * l;
    if (scaled >= 127) return 127;
    if (scaled <= -127) return -127;
    const auto q = static_cast<int>(std::lround(scaled));
    if (q == 0 && l != 0) return l < 0 ? -1 : 1;
    return static_cast<int8_t>(q);
}

}  // namespace rs204::channel
