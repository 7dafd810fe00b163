/* The C calls of raw_layout.c: each entry point once with a raw layout value, over a buffer of
 * 4 blocks and 4 statuses. */
#ifndef RS204_TEST_RAW_LAYOUT_H
#define RS204_TEST_RAW_LAYOUT_H

#include "rs204/rs204.h"

#ifdef __cplusplus
extern "C" {
#endif

struct raw_layout_results {
    int encode, decode, correct, encode_many, encode_none;
    size_t decode_many, correct_many;
};

void call_with_raw_layout(int value, uint8_t *buffer, int8_t *status, struct raw_layout_results *r);

#ifdef __cplusplus
}
#endif

#endif
