// SPDX-License-Identifier: MIT
/*
 * rs204: the (204, 188) Reed-Solomon code of transport-stream packets, with a status per block.
 *
 * Two layouts of the same kind of code over GF(2^8) (field polynomial 0x11D, alpha = 2):
 *   RS204_NATIVE        generator roots alpha^1..alpha^16, data byte k at x^(67+k), parity byte
 *                       188+j at x^j, zero symbols at x^16..x^66.
 *   RS204_CONVENTIONAL  the conventional shortened layout: roots alpha^0..alpha^15, data byte k
 *                       at x^(203-k), parity byte 188+j at x^(15-j), zero symbols above the data.
 * A block is the 188 data bytes followed by 16 parity bytes.  Decoding corrects up to 8 changed
 * bytes anywhere in a block; a decoding that would put a correction outside the 204 transmitted
 * bytes is refused as uncorrectable.
 *
 * Erasures: a caller that knows which bytes are unreliable (flagged by an inner decoder or a
 * burst detector, or from a lost frame) passes one flag per block byte to the _erasures calls.
 * Then e flagged bytes and f further changed bytes anywhere else are corrected whenever
 * e + 2f <= 16: 16 flagged bytes alone, or 8 changed bytes without flags.  A decoding is claimed
 * only when it is a codeword that differs from the block in f' unflagged bytes and any flagged
 * ones with e + 2f' <= 16; anything else is uncorrectable.
 *
 * Every function is reentrant and thread-safe, and none allocates memory: the tables are built
 * once per process, on the first call, in static storage (the first calls of several threads at
 * once are safe and build them once).
 *
 * Arguments, for every function below:
 *   - layout: a value other than RS204_NATIVE or RS204_CONVENTIONAL is never taken for either;
 *     the function writes nothing and returns RS204_INVALID_ARGUMENT (or RS204_INVALID_COUNT).
 *   - NULL: a NULL buffer where bytes are to be read or written is RS204_INVALID_ARGUMENT, except
 *     that with n = 0 (and a known layout) the _many functions touch nothing, accept NULL and
 *     return 0.  A NULL status array is allowed: the statuses are then not stored.  A NULL
 *     erasure map means no flags: the _erasures call is then exactly the one without.
 *   - Overlap is stated per function; status arrays must not overlap the data.  The pointers
 *     need no particular alignment.
 *   - Counts: a _many call whose n records would span more bytes than a size_t holds (n greater
 *     than SIZE_MAX / 204, or SIZE_MAX / 1632 for the soft bits of rs204_decode_many_soft) is
 *     refused as an invalid argument (RS204_INVALID_ARGUMENT or RS204_INVALID_COUNT) with
 *     nothing written, not even the statuses: no buffer that long can exist.
 */
#ifndef RS204_H
#define RS204_H

#include <stddef.h>
#include <stdint.h>

#include "rs204_export.h"
#include "rs204/rs204_version.h" /* generated at build time */

#ifdef __cplusplus
extern "C" {
#endif

typedef enum rs204_layout { RS204_NATIVE = 0, RS204_CONVENTIONAL = 1 } rs204_layout;

enum {
    RS204_PACKET_BYTES = 188,
    RS204_BLOCK_BYTES = 204,
    RS204_PARITY_BYTES = 16,
    RS204_MAX_CORRECTIONS = 8,      /* changed bytes corrected without erasures */
    RS204_MAX_ERASURES = 16,        /* flagged bytes a block may have and still be decoded */
    RS204_SOFT_BITS = 1632,         /* soft bits of a block: 8 per byte */
    RS204_SOFT_DEFAULT_SETS = 4096, /* flip sets rs204_decode_many_soft searches in a failed block */
    RS204_SOFT_MOST_SETS = 65535,   /* all non-empty sets of the 16 candidates */
    RS204_UNCORRECTABLE = -1,       /* the block could not be decoded */
    RS204_INVALID_ARGUMENT = -2     /* an unknown layout, a NULL buffer or an overlap not allowed */
};

/* What the _many decoders return, instead of a count, for an invalid argument. */
#define RS204_INVALID_COUNT ((size_t)-1)

/* The library's own version, "MAJOR.MINOR.PATCH": RS204_VERSION_STRING of the headers it was
 * built with (compare with this header's RS204_VERSION_STRING to detect a mismatch). */
RS204_API const char *rs204_version(void);

/* Encodes one packet: block[0..187] = packet[0..187], block[188..203] = its parity.  block and
 * packet may overlap in any way.  Returns 0, or RS204_INVALID_ARGUMENT (nothing written). */
RS204_API int rs204_encode(rs204_layout layout, uint8_t block[204], const uint8_t packet[188]);

/* Decodes one block: writes its 188 data bytes to packet, corrected where possible.  Returns the
 * number of bytes corrected (0..8, parity bytes included), RS204_UNCORRECTABLE (the data bytes
 * are written as received), or RS204_INVALID_ARGUMENT (nothing written).  The buffers may overlap
 * in any way. */
RS204_API int rs204_decode(rs204_layout layout, uint8_t packet[188], const uint8_t block[204]);

/* Corrects one whole block in place, parity included.  Returns as rs204_decode; on
 * RS204_UNCORRECTABLE or RS204_INVALID_ARGUMENT the block is left untouched. */
RS204_API int rs204_correct(rs204_layout layout, uint8_t block[204]);

/* Encodes n packets (188 bytes each, contiguous) into n blocks (204 bytes each, contiguous).
 * blocks may equal packets (in place: the blocks take the place of the packets and the 16 n bytes
 * after them); otherwise the two regions must not overlap at all.  Returns 0, or
 * RS204_INVALID_ARGUMENT with nothing written (an unknown layout, a NULL buffer with n > 0, or a
 * partial overlap). */
RS204_API int rs204_encode_many(rs204_layout layout, uint8_t *blocks, const uint8_t *packets, size_t n);

/* Decodes n blocks (204 bytes each, contiguous) into n packets (188 bytes each, contiguous), each
 * as rs204_decode does; status[i], when status is not NULL, receives block i's result.  packets
 * may equal blocks (in place: the packets take the first 188 n bytes); otherwise the two regions
 * must not overlap at all.  Returns the number of uncorrectable blocks, or RS204_INVALID_COUNT
 * with no packet written (an unknown layout, a NULL buffer with n > 0, or a partial overlap; the
 * statuses, when stored, are then all RS204_INVALID_ARGUMENT). */
RS204_API size_t rs204_decode_many(rs204_layout layout, uint8_t *packets, const uint8_t *blocks, size_t n,
                                   int8_t *status);

/* Corrects n whole blocks (204 bytes each, contiguous) in place, each as rs204_correct does (an
 * uncorrectable block is left untouched); status as for rs204_decode_many.  Returns the number of
 * uncorrectable blocks, or RS204_INVALID_COUNT with nothing written (an unknown layout, or NULL
 * blocks with n > 0; the statuses, when stored, are then all RS204_INVALID_ARGUMENT). */
RS204_API size_t rs204_correct_many(rs204_layout layout, uint8_t *blocks, size_t n, int8_t *status);

/* Decodes one block as rs204_decode does, with erasures.  erased: 204 flags, one per block byte;
 * nonzero marks that byte as an erasure.  Returns the number of bytes whose value was changed
 * (0..16, parity bytes included; a flagged byte that already held the right value is not
 * counted), RS204_UNCORRECTABLE (the data bytes are written as received), or
 * RS204_INVALID_ARGUMENT (nothing written).  More than RS204_MAX_ERASURES flags are
 * RS204_UNCORRECTABLE, even on a clean block.  With no flag set the result is exactly that of
 * rs204_decode.  The three buffers may overlap in any way (the flags are read before anything is
 * written). */
RS204_API int rs204_decode_erasures(rs204_layout layout, uint8_t packet[188], const uint8_t block[204],
                                    const uint8_t erased[204]);

/* Corrects one whole block in place as rs204_correct does, with erasures: returns as
 * rs204_decode_erasures; on RS204_UNCORRECTABLE or RS204_INVALID_ARGUMENT the block is left
 * untouched.  erased may overlap block. */
RS204_API int rs204_correct_erasures(rs204_layout layout, uint8_t block[204], const uint8_t erased[204]);

/* Decodes n blocks as rs204_decode_many does, block i with the 204 flags at erased + 204 i, each
 * as rs204_decode_erasures does; erased NULL: exactly rs204_decode_many.  The flags must not
 * overlap the packets written (RS204_INVALID_COUNT, nothing written); they may overlap blocks. */
RS204_API size_t rs204_decode_many_erasures(rs204_layout layout, uint8_t *packets, const uint8_t *blocks,
                                            const uint8_t *erased, size_t n, int8_t *status);

/* Corrects n whole blocks in place as rs204_correct_many does, block i with the 204 flags at
 * erased + 204 i; erased NULL: exactly rs204_correct_many.  The flags must not overlap the blocks
 * (RS204_INVALID_COUNT, nothing written). */
RS204_API size_t rs204_correct_many_erasures(rs204_layout layout, uint8_t *blocks, const uint8_t *erased, size_t n,
                                             int8_t *status);

/* Erasure decoding with a margin of checks.  A block with e flags has 16 - e checks left for
 * the unflagged bytes, and a decoding that finds f further errors uses 2f of them: at e = 16 every
 * block "decodes", and with many flags a block damaged beyond reach (a map that missed errors) is
 * often taken for a wrong codeword.  These calls accept a decoding with flags only when
 * e + 2f <= 16 - margin, leaving `margin` checks unused to confirm it; any other is
 * RS204_UNCORRECTABLE.  Each unused check divides the chance of a wrong decoding by about 255.
 * Measured fraction of blocks beyond reach that decode to a wrong packet (random data, 0 to 16
 * flags on random bytes; scripts/erasure_margin.py):
 *                                             margin 0   1        2        3
 *     a map that misses 1..8 errors (10^6)    0.21       7.0e-4   3.8e-6   none seen
 *     a block of random bytes (2 x 10^6)      0.12       4.9e-4   1.5e-6   none seen
 * (a block of random bytes with 16 flags always decodes at margin 0).  A block without flags is
 * decoded as rs204_decode does (up to 8 errors) whatever the margin, and a block that is already
 * a codeword gets status 0 with up to 16 flags.
 * margin: 0..16 (0 is exactly rs204_decode_many_erasures / rs204_correct_many_erasures; 2 is what
 * the rs204 tool uses unless told otherwise); another value is RS204_INVALID_COUNT with nothing
 * written and the statuses, when stored, RS204_INVALID_ARGUMENT.  Everything else (arguments,
 * overlap, NULL, n = 0, statuses) as for rs204_decode_many_erasures and
 * rs204_correct_many_erasures; for one block, pass n = 1. */
RS204_API size_t rs204_decode_many_erasures_margin(rs204_layout layout, uint8_t *packets, const uint8_t *blocks,
                                                   const uint8_t *erased, size_t n, int margin, int8_t *status);
RS204_API size_t rs204_correct_many_erasures_margin(rs204_layout layout, uint8_t *blocks, const uint8_t *erased,
                                                    size_t n, int margin, int8_t *status);

/* Soft-decision decoding, for a decoder behind an inner one (a demapper, Viterbi, SOVA, LDPC) that
 * knows how sure it is of each bit.  llr: 8 soft bits per block byte, 1632 in all: byte i's
 * first-sent bit (its most significant) at llr[8 i], its least significant at llr[8 i + 7]; a
 * positive value says the bit is more likely 0, a negative one 1, the magnitude is the confidence
 * (0: no information).  Any scale proportional to the bit's log-likelihood ratio ln(P(0) / P(1))
 * serves, saturated at -128..127: the search depends on the order and the sums of the magnitudes,
 * and its acceptance on their ratios (up to the rounding of its bound).
 *
 * The hard decision of the soft bits (a bit is 1 where its value is negative) is decoded first,
 * exactly as rs204_decode decodes it.  Only a block that fails is searched: its 16 least reliable
 * bytes (a byte's reliability: the least magnitude among its bits; ties by byte index) are
 * flipped at every bit whose magnitude equals that least one (behind a max-log-MAP or SOVA inner
 * decoder the bits of one error event share it), in sets taken in order of their total
 * reliability (ties by the set's bit mask over the 16), each set's block decoded with all 16
 * checks.  The first
 * decoding found is claimed if it changes at most 16 bytes of the hard decision and is likely
 * enough: with M the sum of the magnitudes of the bits it changes, fewer than
 * W = sum_(i <= 9) C(1632, i) (about 2^77.6) sets of bits have magnitudes summing to at most M, as
 * bounded by min over beta = k / 64 (k in 1, 2, 3, 4, 5, 6, 8, 10, 12, 16, 20, 24, 32, 40, 48, 64,
 * 80, 96, 128, 160, 192, 256, 320, 384, 512) of beta M + sum over the 1632 bits of
 * ln(1 + e^(-beta |llr|)), each term rounded up to a multiple of 2^-16, against ln W.  A codeword
 * other than the one sent lies among N such words with a chance of about N / 2^128.  A decoding
 * is also claimed when the same test passes on bytes, a byte's change costing the largest
 * magnitude among the bits it changes (as an inner decoder's error events cost), M_B the sum of
 * those costs and the count bounded by beta M_B + sum over the 204 bytes of
 * ln(1 + sum_(j = 1..8) 2^(j-1) e^(-beta a_j)), a_1 <= ... <= a_8 the byte's magnitudes, e^(-x)
 * rounded up to a multiple of 2^-32 and the logarithm up from the top 13 bits of its argument.  So
 * a wrong claim is rarer than 2^-49 a searched block on any input; with every magnitude equal
 * nothing is claimed that hard decoding does not claim (any decoding it missed changes 9 bytes
 * or more, so 9 bits or more, and on bytes 9 or more at the one magnitude).
 * After RS204_SOFT_DEFAULT_SETS (4096) sets the block is uncorrectable (rs204_decode_many_soft_effort
 * sets another bound).  Every decoding claimed is a codeword; a block's work is at most one hard
 * decoding and 4096 searched sets (about 0.7 ms with AVX2 and 2.1 ms with the portable
 * implementation on a Zen 3 core, about 170 and 520 ns a set); only blocks whose hard decision
 * fails are searched.
 *
 * rs204_decode_soft decodes one block into packet.  Returns the number of bytes whose value differs
 * from the hard decision of the soft bits (0..16, parity bytes included), RS204_UNCORRECTABLE (the
 * hard decision's data bytes are written), or RS204_INVALID_ARGUMENT (nothing written).  The
 * buffers may overlap in any way (the soft bits are read before anything is written). */
RS204_API int rs204_decode_soft(rs204_layout layout, uint8_t packet[188], const int8_t llr[1632]);

/* Decodes n blocks of soft bits (1632 each, contiguous) into n packets (188 bytes each,
 * contiguous), each as rs204_decode_soft does; status as for rs204_decode_many.  packets may equal
 * llrs (in place: the packets take the first 188 n bytes); otherwise the two regions must not
 * overlap at all.  Returns the number of uncorrectable blocks, or RS204_INVALID_COUNT with no
 * packet written (an unknown layout, a NULL buffer with n > 0, or a partial overlap; the statuses,
 * when stored, are then all RS204_INVALID_ARGUMENT). */
RS204_API size_t rs204_decode_many_soft(rs204_layout layout, uint8_t *packets, const int8_t *llrs, size_t n,
                                        int8_t *status);

/* As rs204_decode_many_soft, searching at most `sets` flip sets (0..RS204_SOFT_MOST_SETS) in each
 * block whose hard decision fails, instead of RS204_SOFT_DEFAULT_SETS: the effort bound, which
 * trades gain for a block's worst case (sets 0: hard decoding of the soft bits' hard decisions).
 * A search with more sets claims every block a search with fewer claims, with the same bytes (the
 * sets come in one order, and the acceptance does not depend on the bound).  Above 4096 sets the
 * call takes 4 (sets + 8) bytes of working memory from malloc for its duration.  Returns as
 * rs204_decode_many_soft; also RS204_INVALID_COUNT with no packet written (statuses, when stored,
 * all RS204_INVALID_ARGUMENT) for sets outside 0..RS204_SOFT_MOST_SETS or working memory that
 * could not be had. */
RS204_API size_t rs204_decode_many_soft_effort(rs204_layout layout, uint8_t *packets, const int8_t *llrs, size_t n,
                                               int sets, int8_t *status);

/* The outer coder's other two steps, as a broadcast chain applies them around the code:
 *   sender:    energy dispersal of the packets, encoding, convolutional interleaving;
 *   receiver:  de-interleaving, decoding, energy dispersal again (it is its own inverse).
 * (Since 1.1.) */

/* Energy dispersal: the packets scrambled with a pseudo-random sequence, in groups of 8.  The
 * sequence is that of the generator 1 + X^14 + X^15, its 15-stage register loaded with
 * 100101010000000 at the start of every group; its first bytes are 03 F6 08 34 30 B8.  The first
 * packet of a group has its sync byte inverted (0x47 becomes 0xB8); the sequence is applied, most
 * significant bit first, to every byte after that, and keeps running but is not applied over the
 * sync bytes of the other seven packets, which keep 0x47: a group uses 8 * 187 + 7 = 1503 bytes of
 * it.  Applying it twice gives back the packets (0xB8 becomes 0x47 again): the same call
 * scrambles before encoding and descrambles after decoding.
 * A receiver finds the group's first packet by its sync byte 0xB8. */
enum {
    RS204_DISPERSAL_GROUP = 8,         /* packets per group */
    RS204_DISPERSAL_SYNC_BYTE = 0xB8   /* the sync byte of a group's first packet, scrambled */
};

/* Scrambles (or descrambles) n packets (188 bytes each, contiguous) in place; packets[0] is
 * packet `position` (0..7) of its group, the next ones follow it in the group and in those after.
 * Byte 0 of every packet at position 0 is inverted whatever it holds, the other sync bytes are left
 * as they are.  Returns 0, or RS204_INVALID_ARGUMENT with nothing written (position above 7,
 * whatever n, packets NULL with n > 0, or n * 188 past SIZE_MAX); n = 0 with a position 0..7
 * writes nothing and returns 0 (packets may then be NULL). */
RS204_API int rs204_energy_dispersal(uint8_t *packets, size_t n, unsigned position);

/* The convolutional interleaver of depth 12 with 17-byte cells, and its de-interleaver, as a
 * stateful object carried from call to call.  Byte k of the stream goes through branch k mod 12;
 * branch j of the interleaver delays it by 204 j bytes of the stream, branch j of the
 * de-interleaver by 204 (11 - j): through both, every byte is delayed by the same latency,
 * RS204_INTERLEAVE_LATENCY = 2244 bytes (11 blocks).  A stream of whole blocks from its first byte
 * keeps its sync bytes on branch 0, which has no delay, at their 204-byte cadence.
 *
 * Units: an object made for bytes moves bytes; one made for soft bits moves the 8 soft bits
 * (int8_t) of a byte together as one unit of 8, so soft bits de-interleave exactly as the bytes
 * they stand for.  Counts and sizes below are in units.
 *
 * Start and end.  The memories start filled with zero units.  rs204_deinterleave drops the first
 * 2244 units that come out (that fill, not data) and gives back the data sent, from its first
 * unit; block-aligned input gives block-aligned data, the fill being 11 whole blocks.  At the end,
 * the interleaver still holds the last 2244 units: rs204_interleaver_flush feeds 2244 units of
 * padding (null packets, PID 0x1FFF, encoded in the given layout, in the 204-byte cadence of the
 * stream so far, which every demultiplexer drops) and writes what comes out.  So interleave +
 * flush, then de-interleave, gives back exactly the stream; a stream cut without the flush loses
 * its last 2244 units in the de-interleaver.
 *
 * An object is used by one thread at a time; different objects are independent.  Only
 * rs204_interleaver_create allocates memory (about 36 KB), and no call does I/O. */
typedef struct rs204_interleaver rs204_interleaver;

typedef enum rs204_interleaver_kind { RS204_INTERLEAVER = 0, RS204_DEINTERLEAVER = 1 } rs204_interleaver_kind;

enum {
    RS204_INTERLEAVE_DEPTH = 12,        /* branches */
    RS204_INTERLEAVE_CELL_BYTES = 17,   /* the delay step of a branch, in cells of one unit */
    RS204_INTERLEAVE_LATENCY = 2244,    /* units through interleaver and de-interleaver: 11 blocks */
    RS204_UNIT_BYTES = 1,               /* unit_bytes of an object for bytes */
    RS204_UNIT_SOFT_BITS = 8            /* unit_bytes of an object for soft bits (int8_t) */
};

/* A new interleaver or de-interleaver at the start of a stream; unit_bytes is RS204_UNIT_BYTES or
 * RS204_UNIT_SOFT_BITS.  Returns NULL for another kind or unit, or when memory is short. */
RS204_API rs204_interleaver *rs204_interleaver_create(rs204_interleaver_kind kind, size_t unit_bytes);

/* Frees the object; NULL does nothing. */
RS204_API void rs204_interleaver_destroy(rs204_interleaver *interleaver);

/* Interleaves the next n units of the stream: out[i] is the unit that leaves while in[i] enters.
 * out and in are the same memory (in place) or do not overlap.  Returns n, or RS204_INVALID_COUNT
 * with nothing written and the state unchanged (a NULL object, a de-interleaver, NULL buffers with
 * n > 0, or a partial overlap); n = 0 does nothing. */
RS204_API size_t rs204_interleave(rs204_interleaver *interleaver, void *out, const void *in, size_t n);

/* De-interleaves the next n units of the stream and writes the data among them to the start of
 * out: n units, less those of the start-up fill still being dropped (all n after the first 2244
 * units of the stream).  out must have room for n units (it serves as scratch space); out and in
 * are the same memory (in place) or do not overlap.  Returns the number of units written, or
 * RS204_INVALID_COUNT with nothing written and the state unchanged (a NULL object, an interleaver,
 * NULL buffers with n > 0, or a partial overlap); n = 0 does nothing and returns 0. */
RS204_API size_t rs204_deinterleave(rs204_interleaver *interleaver, void *out, const void *in, size_t n);

/* Ends an interleaved stream: writes the 2244 units (bytes, or soft bits of full confidence,
 * +127 for a 0 bit and -127 for a 1) that let every unit given before out of the interleaver,
 * padding entering behind them; the object is then as if 2244 more units had passed.  out: room
 * for 2244 units.  Returns 0, or RS204_INVALID_ARGUMENT with nothing written and the state
 * unchanged (a NULL object or buffer, a de-interleaver, or an unknown layout). */
RS204_API int rs204_interleaver_flush(rs204_interleaver *interleaver, void *out, rs204_layout layout);

/* The units the object has taken since it was created, flushed units included (0 for NULL). */
RS204_API uint64_t rs204_interleaver_position(const rs204_interleaver *interleaver);

/* The implementation in use, chosen once per process: the best this CPU runs of "gfni" (AVX-512BW
 * with GFNI), "avx512" (AVX-512BW), "avx2" (AVX2 with BMI2) and "portable", in that order, unless
 * the environment variable RS204_IMPL names one of them.  A forced choice the CPU lacks (or this
 * build leaves out) falls back to the best available one and says so, for example
 * "avx2 (RS204_IMPL=gfni unavailable)".  Every implementation gives the same results. */
RS204_API const char *rs204_implementation(void);

#ifdef __cplusplus
}
#endif

#endif
