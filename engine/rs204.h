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
       RS204_MAX_CORRECTIONS = 8, RS204_UNCORRECTABLE = -1 };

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

/* The implementation in use: "portable", "avx2" or "avx512", chosen once per process from the
 * CPU's features or forced with the environment variable RS204_IMPL=portable|avx2|avx512.  A forced
 * choice the CPU lacks falls back to the best available one and says so, for example
 * "portable (RS204_IMPL=avx512 unavailable)". */
const char *rs204_implementation(void);

#ifdef __cplusplus
}
#endif

#endif
