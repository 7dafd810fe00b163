/*
 * rs204 engine: the (204, 188) Reed-Solomon code at memory speed, with a status per block.
 *
 * Two layouts of the same kind of code over GF(2^8) (field polynomial 0x11D, alpha = 2):
 *   RS204_NATIVE        the reference codec's own blocks (generator roots alpha^1..alpha^16,
 *                       data byte k at x^(67+k), parity byte 188+j at x^j, zero symbols at
 *                       x^16..x^66); bit-identical to rsenc_204 / rsdec_204.
 *   RS204_CONVENTIONAL  the conventional shortened layout (roots alpha^0..alpha^15, data byte k
 *                       at x^(203-k), parity byte 188+j at x^(15-j), zero symbols above the data).
 *
 * Every function is reentrant and thread-safe and allocates nothing.  Decoding corrects up to 8
 * changed bytes; a decoding that would put a correction outside the 204 transmitted bytes is
 * refused as uncorrectable.  Buffers may be the same (in place).
 *
 * Erasures: a caller that knows which bytes are unreliable (flagged by an inner decoder, a burst
 * detector, a lost frame) passes one flag per block byte.  Then e flagged bytes and f further
 * changed bytes anywhere else are corrected whenever e + 2f <= 16 (16 flagged bytes alone).  A
 * decoding is claimed only when it is a codeword that differs from the block in f' unflagged
 * bytes and any flagged ones with e + 2f' <= 16; anything else is uncorrectable.
 */
#ifndef RS204_ENGINE_RS204_H
#define RS204_ENGINE_RS204_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum rs204_layout { RS204_NATIVE = 0, RS204_CONVENTIONAL = 1 } rs204_layout;

enum { RS204_PACKET_BYTES = 188, RS204_BLOCK_BYTES = 204, RS204_PARITY_BYTES = 16,
       RS204_MAX_CORRECTIONS = 8, RS204_MAX_ERASURES = 16, RS204_UNCORRECTABLE = -1 };

/* block[0..203] = packet[0..187] followed by 16 parity bytes.  block may equal packet. */
void rs204_encode(rs204_layout layout, uint8_t block[204], const uint8_t packet[188]);

/* Writes the 188 data bytes of block to packet, corrected where possible.  Returns the number of
 * bytes corrected (0..8, parity bytes included), or RS204_UNCORRECTABLE (-1), in which case the
 * data bytes are written as received.  The buffers may overlap in any way. */
int rs204_decode(rs204_layout layout, uint8_t packet[188], const uint8_t block[204]);

/* Corrects the whole 204-byte block in place, parity included.  Returns as rs204_decode; on -1
 * the block is left untouched. */
int rs204_correct(rs204_layout layout, uint8_t block[204]);

/* n packets of 188 bytes (contiguous) to n blocks of 204 bytes.  blocks may equal packets. */
void rs204_encode_many(rs204_layout layout, uint8_t *blocks, const uint8_t *packets, size_t n);

/* n blocks of 204 bytes to n packets of 188 bytes; status[i] (when status is not NULL) receives
 * block i's result as rs204_decode returns it.  Returns the number of uncorrectable blocks.
 * packets may equal blocks. */
size_t rs204_decode_many(rs204_layout layout, uint8_t *packets, const uint8_t *blocks, size_t n,
                         int8_t *status);

/* As rs204_correct on n blocks of 204 bytes in place; status as for rs204_decode_many.  Returns
 * the number of uncorrectable blocks. */
size_t rs204_correct_many(rs204_layout layout, uint8_t *blocks, size_t n, int8_t *status);

/* As rs204_decode, with erasures.  erased: 204 flags, one per block byte; nonzero marks that
 * byte as an erasure.  Returns the number of bytes whose value was changed (0..16, parity bytes
 * included; a flagged byte that already held the right value is not counted), or
 * RS204_UNCORRECTABLE with the data bytes written as received.  More than RS204_MAX_ERASURES
 * flags: RS204_UNCORRECTABLE, even for a clean block.  With no flag set, or erased NULL, the
 * result is exactly that of rs204_decode.  packet and block may overlap in any way; erased is
 * read before anything is written. */
int rs204_decode_erasures(rs204_layout layout, uint8_t packet[188], const uint8_t block[204],
                          const uint8_t erased[204]);

/* As rs204_decode_erasures, correcting the whole block in place, parity included; on
 * RS204_UNCORRECTABLE the block is left untouched.  erased may be NULL (rs204_correct) and may
 * not overlap block. */
int rs204_correct_erasures(rs204_layout layout, uint8_t block[204], const uint8_t erased[204]);

/* As rs204_decode_many, with n * 204 flags in erased (block i's at erased + 204 i), or NULL for
 * none: then exactly rs204_decode_many.  erased may not overlap packets. */
size_t rs204_decode_many_erasures(rs204_layout layout, uint8_t *packets, const uint8_t *blocks,
                                  const uint8_t *erased, size_t n, int8_t *status);

/* As rs204_correct_many, with n * 204 flags in erased, or NULL (then exactly rs204_correct_many).
 * erased may not overlap blocks. */
size_t rs204_correct_many_erasures(rs204_layout layout, uint8_t *blocks, const uint8_t *erased,
                                   size_t n, int8_t *status);

/* The implementation in use: "portable", "avx2" or "avx512", chosen once per process from the
 * CPU's features or forced with the environment variable RS204_IMPL=portable|avx2|avx512.  A forced
 * choice the CPU lacks falls back to the best available one and says so, for example
 * "portable (RS204_IMPL=avx512 unavailable)". */
const char *rs204_implementation(void);

#ifdef __cplusplus
}
#endif

#endif
