// SPDX-License-Identifier: MIT
// rs204_api_throughput: the C API's encode and decode throughput on one large array, the
// yardstick of the Python module (bench/python_bench.py runs both on the same data).
//
//   rs204_api_throughput PACKETS_FILE [REPEATS]
//
// PACKETS_FILE holds n * 188 bytes.  Each case runs one call over the whole array REPEATS times;
// the line gives the best run as data bytes (188 per block) per second.  "fresh" allocates the
// output of every call as a caller returning new arrays does; "reused" writes into one output.
// Every buffer is allocated as numpy allocates large arrays (transparent huge pages asked for
// with madvise), so that the figures differ from the module's only by what the module adds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <ios>
#include <memory>
#include <sys/mman.h>

#include "rs204/rs204.h"

namespace {

using clock_type = std::chrono::steady_clock;

struct free_bytes {
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using buffer = std::unique_ptr<T[], free_bytes>;

// n uninitialised elements, as numpy.empty gives them: the first writes fault the pages in.
template <typename T>
buffer<T> fresh(size_t n) {
    constexpr size_t huge_page = size_t{1} << 21;
    const size_t bytes = (n * sizeof(T) + huge_page - 1) / huge_page * huge_page;
    void *p = std::aligned_alloc(huge_page, bytes == 0 ? huge_page : bytes);
    if (p == nullptr) throw std::bad_alloc();
    madvise(p, bytes, MADV_HUGEPAGE);  // advice only: no huge pages is no error
    return buffer<T>(static_cast<T *>(p));
}

template <typename Run>
double best_seconds(int repeats, Run &&run) {
    double best = 1e30;
    for (int r = 0; r < repeats; r++) {
        const auto start = clock_type::now();
        run();
        best = std::min(best, std::chrono::duration<double>(clock_type::now() - start).count());
    }
    return best;
}

void report(const char *name, size_t n, double seconds) {
    std::printf("C API   %-14s %8.3f GB/s  (%zu blocks, best %.4f s)\n", name,
                static_cast<double>(n * RS204_PACKET_BYTES) / seconds / 1e9, n, seconds);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s PACKETS_FILE [REPEATS]\n", argv[0]);
        return 1;
    }
    const int repeats = argc == 3 ? std::atoi(argv[2]) : 5;
    std::ifstream file(argv[1], std::ios::binary | std::ios::ate);
    const size_t size = file ? static_cast<size_t>(file.tellg()) : 0;
    buffer<uint8_t> packets = fresh<uint8_t>(size);
    file.seekg(0).read(reinterpret_cast<char *>(packets.get()), static_cast<std::streamsize>(size));
    if (!file || size % RS204_PACKET_BYTES != 0 || repeats < 1) {
        std::fprintf(stderr, "%s: %s is not readable as whole 188-byte packets, or REPEATS < 1\n", argv[0], argv[1]);
        return 1;
    }
    const size_t n = size / RS204_PACKET_BYTES;
    buffer<uint8_t> blocks = fresh<uint8_t>(n * RS204_BLOCK_BYTES);
    buffer<uint8_t> decoded = fresh<uint8_t>(size);
    buffer<int8_t> status = fresh<int8_t>(n);
    if (rs204_encode_many(RS204_NATIVE, blocks.get(), packets.get(), n) != 0) return 1;

    report("encode fresh", n, best_seconds(repeats, [&] {
               rs204_encode_many(RS204_NATIVE, fresh<uint8_t>(n * RS204_BLOCK_BYTES).get(), packets.get(), n);
           }));
    report("encode reused", n,
           best_seconds(repeats, [&] { rs204_encode_many(RS204_NATIVE, blocks.get(), packets.get(), n); }));
    report("decode fresh", n, best_seconds(repeats, [&] {
               rs204_decode_many(RS204_NATIVE, fresh<uint8_t>(size).get(), blocks.get(), n, fresh<int8_t>(n).get());
           }));
    report("decode reused", n, best_seconds(repeats, [&] {
               rs204_decode_many(RS204_NATIVE, decoded.get(), blocks.get(), n, status.get());
           }));
    // The last decode must give the packets back, or the figures mean nothing.
    if (std::memcmp(decoded.get(), packets.get(), size) != 0 ||
        std::any_of(status.get(), status.get() + n, [](int8_t s) { return s != 0; })) {
        std::fprintf(stderr, "%s: the blocks did not decode to the packets\n", argv[0]);
        return 1;
    }
    std::printf("C API   implementation %s\n", rs204_implementation());
    return 0;
}
