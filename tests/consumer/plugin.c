// SPDX-License-Identifier: MIT
/* A shared library of another project with the static librs204 inside it, which needs the
 * archive to be position-independent. */
#include <string.h>

#include <rs204/rs204.h>

int plugin_corrects_eight_bytes(void);

/* Returns 0 when a block with 8 changed bytes comes back corrected. */
int plugin_corrects_eight_bytes(void) {
    uint8_t packet[RS204_PACKET_BYTES], block[RS204_BLOCK_BYTES];
    int k;
    for (k = 0; k < RS204_PACKET_BYTES; ++k) packet[k] = (uint8_t)(k * 5 + 3);
    if (rs204_encode(RS204_NATIVE, block, packet) != 0) return 1;
    for (k = 0; k < RS204_MAX_CORRECTIONS; ++k) block[k * 25] ^= 0x3c;
    if (rs204_correct(RS204_NATIVE, block) != RS204_MAX_CORRECTIONS) return 1;
    return memcmp(block, packet, RS204_PACKET_BYTES) != 0;
}
