// SPDX-License-Identifier: MIT
/* The engine's C header compiled as C. */
#include "rs204/rs204.h"

int main(void) {
    uint8_t block[RS204_BLOCK_BYTES] = {0};
    return rs204_correct(RS204_NATIVE, block);
}
