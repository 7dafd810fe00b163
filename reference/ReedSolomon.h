// SPDX-License-Identifier: MIT
/*
 * rs204 reference codec: the (204, 188) shortened Reed-Solomon code over GF(2^8).
 *
 * A 188-byte packet becomes a 204-byte block: the 188 data bytes unchanged, then 16 parity
 * bytes.  Decoding corrects up to 8 changed bytes anywhere in the block and writes the 188 data
 * bytes; it reports no outcome, and a block it cannot correct comes back as received.
 *
 * The codec keeps its tables in module state built on the first call of either function.  It is
 * not reentrant: calls must not overlap, the first one included.
 */
#ifndef RS204_REFERENCE_REEDSOLOMON_H
#define RS204_REFERENCE_REEDSOLOMON_H

#ifdef __cplusplus
extern "C" {
#endif

/* Encodes packet[0..187] into block[0..203].  block may be the very buffer packet points to. */
void rsenc_204(unsigned char *block, const unsigned char *packet);

/* Decodes block[0..203] into packet[0..187].  The buffers may overlap in any way. */
void rsdec_204(unsigned char *packet, const unsigned char *block);

#ifdef __cplusplus
}
#endif

#endif
