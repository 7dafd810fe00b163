// SPDX-License-Identifier: MIT
/* The C calls of raw_layout.c: each entry point once with a raw layout value, over a buffer of
 * at least 3 blocks (4 for the plain calls), as many statuses, and an erasure map of 3 blocks'
 * flags (the erasure calls are made only when a map is given). */
#ifndef RS204_TEST_RAW_LAYOUT_H
#define RS204_TEST_RAW_LAYOUT_H

#include "rs204/rs204.h"

#ifdef __cplusplus
extern "C" {
#endif

struct raw_layout_results {
    int encode, decode, correct, encode_many, encode_none, decode_erasures, correct_erasures;
    size_t decode_many, correct_many, decode_many_erasures;
};

void call_with_raw_layout(int value, uint8_t *buffer, int8_t *status, const uint8_t *map,
                          struct raw_layout_results *r);

/* The soft calls with a raw layout value: one block into packets, then 2 blocks of llrs. */
void call_soft_with_raw_layout(int value, uint8_t *packets, const int8_t *llrs, int8_t *status, int *single,
                               size_t *many);

/* The interleaver's calls with a raw kind or layout value: whether an object of that kind was
 * made, and the flush's result. */
int interleaver_created_with_raw_kind(int kind);
int flush_with_raw_layout(rs204_interleaver *interleaver, void *out, int value);

#ifdef __cplusplus
}
#endif

#endif
