// SPDX-License-Identifier: MIT
// The max-log-MAP decoder of the inner code (conv_channel.h).  A step from state s (the last 6
// input bits, the newest at bit 0) with input u reaches ((s << 1) | u) & 63 and sends the
// parities of that register under the taps; its branch metric is half the sum of the received
// L of each sent bit, signed + for a 0 and - for a 1 (punctured bits have L = 0).  alpha runs
// forward over the stream, beta backward over each window from LOOKAHEAD steps past its end
// (all states equal there), and the bit's LLR is max over u = 0 branches of alpha + gamma + beta
// minus the same over u = 1.
#include "conv_channel.h"

#include <algorithm>

namespace rs204::channel {

const puncturing *code_rate_named(std::string_view name) {
    for (const puncturing &p : CODE_RATES)
        if (p.name == name) return &p;
    return nullptr;
}

conv_channel::conv_channel(const puncturing &rate, double ebn0_db) : rate_(rate) {
    const double r = static_cast<double>(rate.input_bits) / rate.sent_bits;
    sigma_ = std::sqrt(1 / (2 * r * std::pow(10.0, ebn0_db / 10)));
    alpha_[0] = 0;
    for (int s = 1; s < STATES; s++) alpha_[s] = -1e9f;  // the encoder starts in state 0
}

namespace {

// The signs of the two outputs of each (register) value, +1 for a 0.
struct branch_signs {
    float x[128], y[128];
    branch_signs() {
        for (unsigned reg = 0; reg < 128; reg++) {
            x[reg] = parity7(reg & TAPS_X) ? -0.5f : 0.5f;
            y[reg] = parity7(reg & TAPS_Y) ? -0.5f : 0.5f;
        }
    }
};
const branch_signs signs;

}  // namespace

void conv_channel::decode(std::size_t steps, int8_t *llr) {
    constexpr int S = STATES;
    alphas_.resize(WINDOW * S);
    for (std::size_t first = 0; first < steps; first += WINDOW) {
        const std::size_t count = std::min(WINDOW, steps - first);
        // Forward through the window, keeping alpha at each step.
        for (std::size_t k = 0; k < count; k++) {
            float *kept = &alphas_[k * S];
            std::copy(alpha_, alpha_ + S, kept);
            const float lx = channel_x_[first + k], ly = channel_y_[first + k];
            float next[S];
            for (int n = 0; n < S; n++) {
                const unsigned u = static_cast<unsigned>(n) & 1u;
                const unsigned s0 = static_cast<unsigned>(n) >> 1, s1 = s0 | 32u;
                const unsigned r0 = s0 << 1 | u, r1 = s1 << 1 | u;
                const float m0 = kept[s0] + signs.x[r0] * lx + signs.y[r0] * ly;
                const float m1 = kept[s1] + signs.x[r1] * lx + signs.y[r1] * ly;
                next[n] = std::max(m0, m1);
            }
            const float top = *std::max_element(next, next + S);
            for (int n = 0; n < S; n++) alpha_[n] = next[n] - top;
        }
        // Backward from LOOKAHEAD steps past the window (or the call's end), then the LLRs.
        const std::size_t end = std::min(steps, first + count + LOOKAHEAD);
        float beta[S];
        std::fill(beta, beta + S, 0.f);
        for (std::size_t t = end; t-- > first;) {
            const float lx = channel_x_[t], ly = channel_y_[t];
            float before[S];
            float best[2] = {-1e30f, -1e30f};
            const bool in_window = t < first + count;
            const float *a = in_window ? &alphas_[(t - first) * S] : nullptr;
            for (int s = 0; s < S; s++) {
                float m[2];
                for (unsigned u = 0; u < 2; u++) {
                    const unsigned reg = (static_cast<unsigned>(s) << 1 | u) & 0x7F;
                    m[u] = signs.x[reg] * lx + signs.y[reg] * ly + beta[reg & 0x3F];
                    if (in_window) best[u] = std::max(best[u], a[s] + m[u]);
                }
                before[s] = std::max(m[0], m[1]);
            }
            const float top = *std::max_element(before, before + S);
            for (int s = 0; s < S; s++) beta[s] = before[s] - top;
            if (in_window) {
                const std::size_t bit = t;
                const int8_t v = soft_bit_of(best[0] - best[1]);
                llr[bit] = v;
            }
        }
    }
}

}  // namespace rs204::channel
