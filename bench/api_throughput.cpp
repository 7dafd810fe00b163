// rs204_api_throughput: the C API's encode and decode throughput on one large array, the
// yardstick of the Python module (bench/python_bench.py runs both on the same data).
//
//   rs204_api_throughput PACKETS_FILE [REPEATS]
//
// PACKETS_FILE holds n * 188 bytes.  Each case runs one call over the whole array REPEATS times;
// the line gives the best run as data bytes (188 per block) per second.  "fresh" allocates the
// output of every call as a caller returning new arrays does; "reused" writes into one output.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ios>
#include <memory>
#include <vector>

#include "rs204/rs204.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Uninitialised bytes, as numpy.empty gives them: the first writes fault the pages in.
std::unique_ptr<uint8_t[]> fresh_bytes(size_t n) { return std::unique_ptr<uint8_t[]>(new uint8_t[n]); }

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
    std::vector<uint8_t> packets(file ? static_cast<size_t>(file.tellg()) : 0);
    file.seekg(0).read(reinterpret_cast<char *>(packets.data()), static_cast<std::streamsize>(packets.size()));
    if (!file || packets.size() % RS204_PACKET_BYTES != 0 || repeats < 1) {
        std::fprintf(stderr, "%s: %s is not readable as whole 188-byte packets, or REPEATS < 1\n", argv[0], argv[1]);
        return 1;
    }
    const size_t n = packets.size() / RS204_PACKET_BYTES;
    std::vector<uint8_t> blocks(n * RS204_BLOCK_BYTES);
    std::vector<uint8_t> decoded(n * RS204_PACKET_BYTES);
    std::vector<int8_t> status(n);
    if (rs204_encode_many(RS204_NATIVE, blocks.data(), packets.data(), n) != 0) return 1;

    report("encode fresh", n, best_seconds(repeats, [&] {
               auto out = fresh_bytes(n * RS204_BLOCK_BYTES);
               rs204_encode_many(RS204_NATIVE, out.get(), packets.data(), n);
           }));
    report("encode reused", n, best_seconds(repeats, [&] { rs204_encode_many(RS204_NATIVE, blocks.data(), packets.data(), n); }));
    report("decode fresh", n, best_seconds(repeats, [&] {
               auto out = fresh_bytes(n * RS204_PACKET_BYTES);
               auto statuses = std::unique_ptr<int8_t[]>(new int8_t[n]);
               rs204_decode_many(RS204_NATIVE, out.get(), blocks.data(), n, statuses.get());
           }));
    report("decode reused", n, best_seconds(repeats, [&] {
               rs204_decode_many(RS204_NATIVE, decoded.data(), blocks.data(), n, status.data());
           }));
    // The last decode must give the packets back, or the figures mean nothing.
    if (std::memcmp(decoded.data(), packets.data(), packets.size()) != 0 ||
        std::any_of(status.begin(), status.end(), [](int8_t s) { return s != 0; })) {
        std::fprintf(stderr, "%s: the blocks did not decode to the packets\n", argv[0]);
        return 1;
    }
    std::printf("C API   implementation %s\n", rs204_implementation());
    return 0;
}
