// SPDX-License-Identifier: MIT
/* Calls with a layout value as a C caller may pass it: any int.  (C++ cannot hold a value
 * outside the range of the C enumeration, so the tests make these calls from C.) */
#include "raw_layout.h"

void call_with_raw_layout(int value, uint8_t *buffer, int8_t *status, const uint8_t *map,
                          struct raw_layout_results *r) {
    const rs204_layout layout = (rs204_layout)value;
    if (map) {
        r->decode_erasures = rs204_decode_erasures(layout, buffer, buffer, map);
        r->correct_erasures = rs204_correct_erasures(layout, buffer, map);
        r->decode_many_erasures = rs204_decode_many_erasures(layout, buffer, buffer, map, 3, status);
        return;
    }
    r->encode = rs204_encode(layout, buffer, buffer + 300);
    r->decode = rs204_decode(layout, buffer, buffer + 300);
    r->correct = rs204_correct(layout, buffer);
    r->encode_many = rs204_encode_many(layout, buffer, buffer, 2);
    r->encode_none = rs204_encode_many(layout, NULL, NULL, 0);
    r->decode_many = rs204_decode_many(layout, buffer, buffer, 4, status);
    r->correct_many = rs204_correct_many(layout, buffer, 4, NULL);
}

void call_soft_with_raw_layout(int value, uint8_t *packets, const int8_t *llrs, int8_t *status, int *single,
                               size_t *many) {
    const rs204_layout layout = (rs204_layout)value;
    *single = rs204_decode_soft(layout, packets, llrs);
    *many = rs204_decode_many_soft(layout, packets, llrs, 2, status);
}

int interleaver_created_with_raw_kind(int kind) {
    rs204_interleaver *made = rs204_interleaver_create((rs204_interleaver_kind)kind, RS204_UNIT_BYTES);
    rs204_interleaver_destroy(made);
    return made != NULL;
}

int flush_with_raw_layout(rs204_interleaver *interleaver, void *out, int value) {
    return rs204_interleaver_flush(interleaver, out, (rs204_layout)value);
}
