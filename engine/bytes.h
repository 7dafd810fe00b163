// SPDX-License-Identifier: MIT
// Little-endian loads and stores of 64- and 32-bit words: the register and the tables are defined
// on values, so byte order never leaks into the results.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace rs204::detail {
namespace {

inline uint64_t load_le64(const uint8_t *p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

inline uint32_t load_le32(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    return v;
}

inline void store_le64(uint8_t *p, uint64_t v) {
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}

}  // namespace
}  // namespace rs204::detail
