// SPDX-License-Identifier: MIT
/*
 * The reference (204, 188) Reed-Solomon codec: plain table arithmetic over GF(2^8), no speed
 * tricks.  Every faster path of the project is checked against it, bit for bit.
 *
 * Field: GF(2^8) built from x^8 + x^4 + x^3 + x^2 + 1 (0x11D), primitive element alpha = x = 2.
 * A symbol is an int32_t in one of two forms:
 *   polynomial form  the element's 8-bit value 0..255 (block bytes are symbols in this form);
 *   index form       the exponent e with alpha^e equal to the element, and -1 for zero.
 * A sum is the XOR of polynomial forms; a product adds exponents modulo 255 after each factor
 * that may be zero has been tested for -1.
 *
 * Code: the length-255 code with 239 information symbols and generator
 * g(x) = (x + alpha^1)(x + alpha^2)...(x + alpha^16), shortened by 51 symbols that are always
 * zero and never sent.  Codeword position p is the coefficient of x^p:
 *   positions   0 ..  15  parity,     block bytes 188..203 (byte 188 + p)
 *   positions  16 ..  66  zero positions, never transmitted
 *   positions  67 .. 254  data,       bytes 0..187 (byte p - 67)
 */
#include "ReedSolomon.h"
#include "ReedSolomonInternal.h"

#ifdef RS204_REFERENCE_EXPOSE_INTERNALS
#include <cstring>
#endif

namespace rs204::reference {

#ifdef RS204_REFERENCE_EXPOSE_INTERNALS
#define CODEC_STATE /* external linkage, declared in ReedSolomonInternal.h */
#else
#define CODEC_STATE static
#endif

/* The codec state.  All of it starts zeroed but for the field polynomial. */
CODEC_STATE const int32_t pp[RS_SYMBOL_BITS + 1] = {1, 0, 1, 1, 1, 0, 0, 0, 1};
CODEC_STATE int32_t alpha_to[RS_N + 1];
CODEC_STATE int32_t index_of[RS_N + 1];
CODEC_STATE int32_t gg[RS_PARITY + 1];
CODEC_STATE int32_t recd[RS_N];
CODEC_STATE int32_t data[RS_K];
CODEC_STATE int32_t bb[RS_PARITY];
CODEC_STATE int32_t inited;

#ifdef RS204_REFERENCE_EXPOSE_INTERNALS
decode_trace last_decode;
int32_t initialisation_count;
#endif

/* Builds alpha_to (index form to polynomial form) and index_of (the reverse) from pp.
 * alpha_to[8] first collects x^8 reduced by the field polynomial (0x1D); every later power is the
 * previous one times x, with that reduction value added when bit 7 leaves the symbol. */
static void generate_gf() {
    int32_t mask = 1;
    alpha_to[RS_SYMBOL_BITS] = 0;
    for (int32_t i = 0; i < RS_SYMBOL_BITS; i++) {
        alpha_to[i] = mask;
        index_of[alpha_to[i]] = i;
        if (pp[i] != 0) alpha_to[RS_SYMBOL_BITS] ^= mask;
        mask <<= 1;
    }
    index_of[alpha_to[RS_SYMBOL_BITS]] = RS_SYMBOL_BITS;
    mask >>= 1;
    for (int32_t i = RS_SYMBOL_BITS + 1; i < RS_N; i++) {
        if (alpha_to[i - 1] >= mask)
            alpha_to[i] = alpha_to[RS_SYMBOL_BITS] ^ ((alpha_to[i - 1] ^ mask) << 1);
        else
            alpha_to[i] = alpha_to[i - 1] << 1;
        index_of[alpha_to[i]] = i;
    }
    index_of[0] = -1;
}

/* Builds g(x) = product of (x + alpha^i), i = 1..16, in polynomial form, then turns it into
 * index form.  gg[j] is the coefficient of x^j. */
static void gen_poly() {
    gg[0] = 2; /* alpha^1 */
    gg[1] = 1;
    for (int32_t i = 2; i <= RS_PARITY; i++) {
        gg[i] = 1;
        for (int32_t j = i - 1; j > 0; j--) {
            if (gg[j] != 0)
                gg[j] = gg[j - 1] ^ alpha_to[(index_of[gg[j]] + i) % RS_N];
            else
                gg[j] = gg[j - 1];
        }
        gg[0] = alpha_to[(index_of[gg[0]] + i) % RS_N];
    }
    for (int32_t j = 0; j <= RS_PARITY; j++) gg[j] = index_of[gg[j]];
}

/* Divides x^16 d(x) by g(x) in a 16-stage shift register; bb ends as the remainder b(x).
 * The information symbols go in from the highest degree down, so the 51 zero symbols of
 * data[0..50] are fed last, and they still move the register. */
static void encode_rs() {
    for (int32_t j = 0; j < RS_PARITY; j++) bb[j] = 0;
    for (int32_t i = RS_K - 1; i >= 0; i--) {
        const int32_t feedback = index_of[data[i] ^ bb[RS_PARITY - 1]];
        if (feedback != -1) {
            for (int32_t j = RS_PARITY - 1; j > 0; j--) {
                if (gg[j] != -1)
                    bb[j] = bb[j - 1] ^ alpha_to[(gg[j] + feedback) % RS_N];
                else
                    bb[j] = bb[j - 1];
            }
            bb[0] = alpha_to[(gg[0] + feedback) % RS_N];
        } else {
            for (int32_t j = RS_PARITY - 1; j > 0; j--) bb[j] = bb[j - 1];
            bb[0] = 0;
        }
    }
}

static void recd_to_polynomial_form() {
    for (int32_t p = 0; p < RS_N; p++) recd[p] = recd[p] == -1 ? 0 : alpha_to[recd[p]];
}

/* S_k = r(alpha^k), k = 1..16, from recd in index form. */
static void compute_syndromes(decoder_work &w) {
    for (int32_t k = 1; k <= RS_PARITY; k++) {
        int32_t acc = 0;
        for (int32_t j = 0; j < RS_N; j++)
            if (recd[j] != -1) acc ^= alpha_to[(recd[j] + k * j) % RS_N];
        if (acc != 0) w.has_syndrome = 1;
        w.syndrome[k] = index_of[acc];
    }
}

/* Berlekamp's iteration in tabular form.  Row r of locator is the locator polynomial after step
 * r - 1; step u builds row u + 1 from row u and the earlier row q with a non-zero discrepancy and
 * the largest step_minus_degree (on a tie the higher row).  Rows below the current one are kept in
 * index form, the current one in polynomial form.  Returns the final row f: 17 when every degree
 * stayed at RS_T or below, otherwise the first row whose degree exceeds it. */
static int32_t build_locator(decoder_work &w) {
    auto &loc = w.locator;
    w.discrepancy[0] = 0;
    w.discrepancy[1] = w.syndrome[1];
    loc[0][0] = 0;
    loc[1][0] = 1;
    for (int32_t i = 1; i < RS_PARITY; i++) {
        loc[0][i] = -1;
        loc[1][i] = 0;
    }
    w.degree[0] = 0;
    w.degree[1] = 0;
    w.step_minus_degree[0] = -1;
    w.step_minus_degree[1] = 0;

    int32_t u = 1;
    for (;;) {
        if (w.discrepancy[u] == -1) {
            w.degree[u + 1] = w.degree[u];
            for (int32_t i = 0; i <= w.degree[u]; i++) {
                loc[u + 1][i] = loc[u][i];
                loc[u][i] = index_of[loc[u][i]];
            }
        } else {
            int32_t q = u - 1;
            while (w.discrepancy[q] == -1 && q > 0) q--;
            if (q > 0) {
                for (int32_t j = q - 1; j >= 0; j--)
                    if (w.discrepancy[j] != -1 && w.step_minus_degree[j] > w.step_minus_degree[q])
                        q = j;
            }
            w.degree[u + 1] = w.degree[q] + u - q;
            if (w.degree[u + 1] < w.degree[u]) w.degree[u + 1] = w.degree[u];
            for (int32_t i = 0; i < RS_PARITY; i++) loc[u + 1][i] = 0;
            for (int32_t i = 0; i <= w.degree[q]; i++) {
                /* Only q = 0 in the last step reaches slot 16: that row has degree 16, ends the
                 * decoding as uncorrectable, and its x^16 term is never stored. */
                if (loc[q][i] != -1 && i + u - q < RS_PARITY)
                    loc[u + 1][i + u - q] =
                        alpha_to[(w.discrepancy[u] + RS_N - w.discrepancy[q] + loc[q][i]) % RS_N];
            }
            for (int32_t i = 0; i <= w.degree[u]; i++) {
                loc[u + 1][i] ^= loc[u][i];
                loc[u][i] = index_of[loc[u][i]];
            }
        }
        w.step_minus_degree[u + 1] = u - w.degree[u + 1];

        if (u < RS_PARITY) {
            int32_t acc = w.syndrome[u + 1] == -1 ? 0 : alpha_to[w.syndrome[u + 1]];
            for (int32_t i = 1; i <= w.degree[u + 1]; i++)
                if (w.syndrome[u + 1 - i] != -1 && loc[u + 1][i] != 0)
                    acc ^= alpha_to[(w.syndrome[u + 1 - i] + index_of[loc[u + 1][i]]) % RS_N];
            w.discrepancy[u + 1] = index_of[acc];
        }
        if (u < RS_PARITY && w.degree[u + 1] <= RS_T)
            u++;
        else
            break;
    }
    return u + 1;
}

/* Chien search over all 255 non-zero elements: alpha^k is a root of sigma exactly when position
 * 255 - k is in error.  Works on the final row, already in index form. */
static void find_roots(decoder_work &w, const int32_t *sigma, int32_t L) {
    for (int32_t j = 1; j <= L; j++) w.chien_reg[j] = sigma[j];
    w.root_count = 0;
    for (int32_t k = 1; k <= RS_N; k++) {
        int32_t sum = 1;
        for (int32_t j = 1; j <= L; j++) {
            if (w.chien_reg[j] != -1) {
                w.chien_reg[j] = (w.chien_reg[j] + j) % RS_N;
                sum ^= alpha_to[w.chien_reg[j]];
            }
        }
        if (sum == 0) {
            w.root_exp[w.root_count] = k;
            w.location[w.root_count] = RS_N - k;
            w.root_count++;
        }
    }
}

/* Z(x) = (1 + S(x)) sigma(x) cut off above x^L, with S(x) = S_1 x + S_2 x^2 + ...;
 * z_1..z_L go to evaluator[1..L] in index form, the constant 1 is implied. */
static void build_evaluator(decoder_work &w, const int32_t *sigma, int32_t L) {
    for (int32_t i = 1; i <= L; i++) {
        int32_t acc = (w.syndrome[i] != -1 ? alpha_to[w.syndrome[i]] : 0) ^
                      (sigma[i] != -1 ? alpha_to[sigma[i]] : 0);
        for (int32_t j = 1; j < i; j++)
            if (w.syndrome[j] != -1 && sigma[i - j] != -1)
                acc ^= alpha_to[(sigma[i - j] + w.syndrome[j]) % RS_N];
        w.evaluator[i] = index_of[acc];
    }
}

/* Error value at position p = location[n], with X_n^-1 = alpha^k:
 *   Z(alpha^k) / product over m != n of (1 + X_m alpha^k),
 * the product taken as a plain sum of exponents.  A zero numerator leaves the position as it is. */
static void correct_errors(decoder_work &w, int32_t L) {
    for (int32_t n = 0; n < L; n++) {
        const int32_t p = w.location[n];
        const int32_t k = w.root_exp[n];
        int32_t numerator = 1;
        for (int32_t j = 1; j <= L; j++)
            if (w.evaluator[j] != -1) numerator ^= alpha_to[(w.evaluator[j] + k * j) % RS_N];
        w.err_value[p] = numerator;
        if (numerator == 0) continue;
        w.err_value[p] = index_of[numerator];
        int32_t denominator = 0;
        for (int32_t m = 0; m < L; m++)
            if (m != n) denominator += index_of[alpha_to[(w.location[m] + k) % RS_N] ^ 1];
        w.err_value[p] = alpha_to[(w.err_value[p] - denominator % RS_N + RS_N) % RS_N];
        recd[p] ^= w.err_value[p];
    }
}

/* Decodes recd (index form on entry, polynomial form on return).  A root among the zero
 * positions proves that the word found is not the one sent, so such a decoding is refused like
 * the other uncorrectable ones. */
static void decode_rs() {
    decoder_work w;
    decode_outcome outcome = decode_outcome::no_error;
    int32_t final_row = 0;

    w.has_syndrome = 0;
    compute_syndromes(w);
    if (w.has_syndrome) {
        final_row = build_locator(w);
        const int32_t L = w.degree[final_row];
        int32_t *sigma = w.locator[final_row];
        if (L > RS_T) {
            outcome = decode_outcome::uncorrectable_degree;
        } else {
            for (int32_t i = 0; i <= L; i++) sigma[i] = index_of[sigma[i]];
            find_roots(w, sigma, L);
            bool zero_position = false;
            for (int32_t n = 0; n < w.root_count; n++)
                if (w.location[n] >= FIRST_ZERO_POSITION && w.location[n] < FIRST_DATA_POSITION)
                    zero_position = true;
            if (w.root_count != L) {
                outcome = decode_outcome::uncorrectable_root_count;
            } else if (zero_position) {
                outcome = decode_outcome::uncorrectable_zero_position;
            } else {
                build_evaluator(w, sigma, L);
                for (int32_t p = 0; p < RS_N; p++) w.err_value[p] = 0;
                recd_to_polynomial_form();
                correct_errors(w, L);
                outcome = decode_outcome::corrected;
            }
        }
    }
    if (outcome != decode_outcome::corrected) recd_to_polynomial_form();

#ifdef RS204_REFERENCE_EXPOSE_INTERNALS
    std::memcpy(&last_decode.work, &w, sizeof w); /* parts of w are unwritten: copy bytes */
    last_decode.final_row = final_row;
    last_decode.outcome = outcome;
#else
    (void)final_row;
#endif
}

static void initialise_once() {
    if (inited) return;
    generate_gf();
    gen_poly();
    inited = 1;
#ifdef RS204_REFERENCE_EXPOSE_INTERNALS
    initialisation_count++;
#endif
}

}  // namespace rs204::reference

using namespace rs204::reference;

extern "C" void rsenc_204(unsigned char *block, const unsigned char *packet) {
    initialise_once();
    for (int32_t i = 0; i < PAD_SYMBOLS; i++) data[i] = 0;
    for (int32_t k = 0; k < PACKET_BYTES; k++) data[PAD_SYMBOLS + k] = packet[k];
    encode_rs();
    for (int32_t k = 0; k < PACKET_BYTES; k++) block[k] = packet[k];
    for (int32_t j = 0; j < RS_PARITY; j++)
        block[PACKET_BYTES + j] = static_cast<unsigned char>(bb[j] & 0xFF);
}

extern "C" void rsdec_204(unsigned char *packet, const unsigned char *block) {
    initialise_once();
    for (int32_t p = 0; p < RS_PARITY; p++) recd[p] = block[PACKET_BYTES + p];
    for (int32_t p = FIRST_ZERO_POSITION; p < FIRST_DATA_POSITION; p++) recd[p] = 0;
    for (int32_t k = 0; k < PACKET_BYTES; k++) recd[FIRST_DATA_POSITION + k] = block[k];
    for (int32_t p = 0; p < RS_N; p++) recd[p] = index_of[recd[p]];
    decode_rs();
    for (int32_t k = 0; k < PACKET_BYTES; k++)
        packet[k] = static_cast<unsigned char>(recd[FIRST_DATA_POSITION + k] & 0xFF);
}
