// SPDX-License-Identifier: MIT
/* A C program using librs204 as any application would: encodes packets, changes up to 8 bytes
 * of each block, decodes, and checks that the packets came back with the right statuses. */
#include <stdio.h>
#include <string.h>

#include <rs204/rs204.h>

enum { BLOCKS = 9 };

static int fail(const char *what) {
    fprintf(stderr, "roundtrip.c: %s\n", what);
    return 1;
}

/* Changes `count` distinct bytes of a block, each to another value. */
static void change_bytes(uint8_t *block, int count) {
    int j;
    for (j = 0; j < count; ++j) block[(23 * j + count) % RS204_BLOCK_BYTES] ^= (uint8_t)(0x5b + j);
}

int main(void) {
    static uint8_t packets[BLOCKS][RS204_PACKET_BYTES], blocks[BLOCKS][RS204_BLOCK_BYTES];
    static uint8_t decoded[BLOCKS][RS204_PACKET_BYTES];
    int8_t status[BLOCKS];
    uint8_t block[RS204_BLOCK_BYTES];
    int i, k;

    if (strcmp(rs204_version(), RS204_VERSION_STRING) != 0) return fail("library and header versions differ");
    for (i = 0; i < BLOCKS; ++i)
        for (k = 0; k < RS204_PACKET_BYTES; ++k) packets[i][k] = (uint8_t)(31 * i + 7 * k + 0x47);

    if (rs204_encode_many(RS204_NATIVE, blocks[0], packets[0], BLOCKS) != 0) return fail("encode_many");
    for (i = 0; i < BLOCKS; ++i) change_bytes(blocks[i], i); /* block i gets i changed bytes */
    if (rs204_decode_many(RS204_NATIVE, decoded[0], blocks[0], BLOCKS, status) != 0) return fail("decode_many");
    for (i = 0; i < BLOCKS; ++i)
        if (status[i] != i || memcmp(decoded[i], packets[i], RS204_PACKET_BYTES) != 0) return fail("a packet");

    if (rs204_encode(RS204_CONVENTIONAL, block, packets[1]) != 0) return fail("encode");
    change_bytes(block, RS204_MAX_CORRECTIONS);
    if (rs204_correct(RS204_CONVENTIONAL, block) != RS204_MAX_CORRECTIONS ||
        memcmp(block, packets[1], RS204_PACKET_BYTES) != 0)
        return fail("correct");
    if (rs204_correct((rs204_layout)7, block) != RS204_INVALID_ARGUMENT) return fail("an unknown layout");

    printf("roundtrip.c: rs204 %s (%s): %d blocks with 0..8 changed bytes corrected\n", rs204_version(),
           rs204_implementation(), BLOCKS);
    return 0;
}
