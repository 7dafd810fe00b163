// SPDX-License-Identifier: MIT
// Writes the fuzz targets' seed corpora: codec blocks with 0, 1, 8, 9 and many changed bytes (a
// mutator that changes a few bytes of these reaches every outcome of the decoder), change lists
// of every length, and the same with erasures: flagged codec blocks within reach and just beyond,
// and lists of erasures and changes; record reader scripts and runs of blocks.  Deterministic: the
// same files on every run.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ReedSolomon.h"

namespace {

constexpr int PACKET = 188;
constexpr int BLOCK = 204;

struct generator {
    uint64_t state;
    uint32_t next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>(state >> 33);
    }
    uint8_t byte() { return static_cast<uint8_t>(next()); }
};

bool write(const std::filesystem::path &file, const std::vector<uint8_t> &bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) std::fprintf(stderr, "make_seeds: cannot write %s\n", file.c_str());
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_ROOT\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root(argv[1]);
    std::filesystem::create_directories(root / "decode_block");
    std::filesystem::create_directories(root / "correct_changes");
    generator random{204188};
    bool ok = true;

    const int changed_bytes[] = {0, 1, 2, 8, 9, 17, 204};
    for (const int changes : changed_bytes) {
        std::vector<uint8_t> block(BLOCK);
        std::vector<uint8_t> packet(PACKET);
        for (auto &b : packet) b = random.byte();
        rsenc_204(block.data(), packet.data());
        for (int c = 0; c < changes; c++) block[(static_cast<unsigned>(c) * 61u) % BLOCK] ^= static_cast<uint8_t>(1 + random.next() % 255);
        ok &= write(root / "decode_block" / ("codeword_" + std::to_string(changes) + "_changed"), block);
    }
    ok &= write(root / "decode_block" / "zero_block", std::vector<uint8_t>(BLOCK));
    ok &= write(root / "decode_block" / "short_input", std::vector<uint8_t>{0x47, 0x1f, 0xff});

    for (int changes = 0; changes <= 8; changes++) {
        std::vector<uint8_t> input{static_cast<uint8_t>(changes)};
        for (int c = 0; c < changes; c++) {
            input.push_back(static_cast<uint8_t>(changes % 2 ? 188 + 2 * c : 23 * c)); /* parity and data */
            input.push_back(static_cast<uint8_t>(1 + random.next() % 255));
        }
        for (int k = 0; k < PACKET; k++) input.push_back(random.byte());
        ok &= write(root / "correct_changes" / ("changes_" + std::to_string(changes)), input);
    }
    ok &= write(root / "correct_changes" / "repeated_position",
                std::vector<uint8_t>{3, 5, 0x10, 5, 0x10, 7, 0xff, 0x47});

    // Record reader scripts: a header byte, then reads (control byte, data bytes); see
    // fuzz_record_reader.cpp.
    std::filesystem::create_directories(root / "record_reader");
    struct script {
        const char *name;
        uint8_t header;
        std::vector<int> reads;  // > 0: a chunk of that many data bytes; otherwise the control byte -c
    };
    const script scripts[] = {
        {"two_packets_in_odd_chunks", 0, {200, 176}},
        {"blocks_byte_by_byte_then_big", 1 | 2, {1, 1, 1, 0, 201, 204, 252}},
        {"retries_between_chunks", 4, {100, 0, -255, 88, -255, 188}},
        {"error_mid_record", 1, {204, 100, -254, 50}},
        {"source_returns_too_much", 0, {150, -253}},
        {"trailing_partial_record", 6, {188, 188, 37}},
    };
    for (const script &sc : scripts) {
        std::vector<uint8_t> input{sc.header};
        for (const int r : sc.reads) {
            if (r <= 0) {
                input.push_back(static_cast<uint8_t>(-r));
                continue;
            }
            input.push_back(static_cast<uint8_t>(r));
            for (int k = 0; k < r; k++) input.push_back(random.byte());
        }
        ok &= write(root / "record_reader" / sc.name, input);
    }

    // Erasures: (flags, changes) within reach, just beyond it, and 17 flags.
    std::filesystem::create_directories(root / "decode_erasures");
    std::filesystem::create_directories(root / "correct_erasures");
    const int erasure_cases[][2] = {{0, 0}, {1, 0}, {16, 0}, {8, 4}, {2, 7}, {15, 1}, {9, 4}, {17, 0}};
    for (const auto &c : erasure_cases) {
        const int erased = c[0], changes = c[1];
        std::vector<uint8_t> packet(PACKET), block(BLOCK);
        for (auto &b : packet) b = random.byte();
        rsenc_204(block.data(), packet.data());
        std::vector<uint8_t> input{static_cast<uint8_t>(erased)};
        for (int k = 0; k < erased + changes; k++) {
            const auto at = static_cast<unsigned>(k) * 13u % BLOCK;
            if (k < erased) input.push_back(static_cast<uint8_t>(at));
            block[at] ^= static_cast<uint8_t>(1 + random.next() % 255);
        }
        input.insert(input.end(), block.begin(), block.end());
        const std::string name = std::to_string(erased) + "_flagged_" + std::to_string(changes) + "_changed";
        ok &= write(root / "decode_erasures" / name, input);
    }
    for (const auto &c : erasure_cases) {
        const int erased = c[0], changes = c[1];
        if (erased + 2 * changes > 16) continue;
        std::vector<uint8_t> input{static_cast<uint8_t>(erased), static_cast<uint8_t>(changes)};
        for (int k = 0; k < erased + changes; k++) {
            input.push_back(static_cast<uint8_t>(k % 2 ? 203 - 5 * k : 7 * k));  // both ends, data and parity
            input.push_back(static_cast<uint8_t>(k < erased ? random.byte() : 1 + random.next() % 255));
        }
        for (int k = 0; k < PACKET; k++) input.push_back(random.byte());
        ok &= write(root / "correct_erasures" / (std::to_string(erased) + "_erased_" + std::to_string(changes) + "_changed"),
                    input);
    }

    // Runs of blocks (fuzz_decode_batch.cpp): n - 1, the mode, then material.  Runs of 64 and more
    // reach the wide kernels; with codewords, the damage bytes of random material mix clean,
    // corrected and uncorrectable blocks.
    std::filesystem::create_directories(root / "decode_batch");
    struct run {
        const char *name;
        int blocks;
        uint8_t mode;  // bit 0 in place too, bit 1 codewords
        int material;  // bytes of random material; 0 for one zero byte (every block clean)
    };
    const run runs[] = {
        {"one_raw_block", 1, 0, BLOCK},          {"four_codewords", 4, 2, 4 * BLOCK},
        {"64_codewords_in_place", 64, 3, 64 * BLOCK}, {"65_codewords", 65, 2, 65 * BLOCK},
        {"129_raw_in_place", 129, 1, 500},        {"200_codewords", 200, 2, 2000},
        {"127_clean_blocks", 127, 3, 0},
    };
    for (const run &r : runs) {
        std::vector<uint8_t> input{static_cast<uint8_t>(r.blocks - 1), r.mode};
        for (int k = 0; k < r.material; k++) input.push_back(random.byte());
        if (r.material == 0) input.push_back(0);
        ok &= write(root / "decode_batch" / r.name, input);
    }

    // Soft bits (fuzz_decode_soft.cpp): the mode byte, then raw soft bits, or a packet sent at
    // confidence 40 and (index, value) triples.  Near a codeword, each damaged byte has one bit
    // turned to the wrong sign at a low confidence, and weak right bits are spread among the
    // others, so that the search has reliabilities to order: up to 8 damaged bytes decode hard, 9
    // to about 14 need the search, 24 are beyond it.  The conventional seed damages data bytes
    // only, whose bits are the same in both layouts.
    std::filesystem::create_directories(root / "decode_soft");
    ok &= write(root / "decode_soft" / "no_information", {0});
    {
        std::vector<uint8_t> input{0};
        for (int k = 0; k < 8 * BLOCK; k++) input.push_back(random.byte());
        ok &= write(root / "decode_soft" / "raw_soft_bits", input);
    }
    const auto soft_bit = [](std::vector<uint8_t> &input, int index, int value) {
        input.push_back(static_cast<uint8_t>(index >> 8));
        input.push_back(static_cast<uint8_t>(index));
        input.push_back(static_cast<uint8_t>(value));
    };
    const int damaged_bytes[] = {0, 3, 8, 9, 10, 12, 14, 24};
    for (const bool conventional : {false, true}) {
        for (const int damaged : damaged_bytes) {
            if (conventional && damaged != 10) continue;
            std::vector<uint8_t> input{static_cast<uint8_t>(conventional ? 3 : 2)};
            std::vector<uint8_t> packet(PACKET), block(BLOCK);
            for (auto &b : packet) b = random.byte();
            rsenc_204(block.data(), packet.data());
            input.insert(input.end(), packet.begin(), packet.end());
            const int bytes = conventional ? PACKET : BLOCK;
            for (int d = 0; d < damaged; d++) {
                const int byte = (d * 37 + 11) % bytes, bit = static_cast<int>(random.next() % 8);
                const int sent_one = (block[static_cast<std::size_t>(byte)] >> (7 - bit)) & 1;
                const int magnitude = 1 + static_cast<int>(random.next() % 12);
                soft_bit(input, 8 * byte + bit, sent_one ? magnitude : -magnitude);
            }
            for (int w = 0; w < 30; w++) {
                const int index = static_cast<int>(random.next() % static_cast<uint32_t>(8 * bytes));
                const int sent_one = (block[static_cast<std::size_t>(index / 8)] >> (7 - index % 8)) & 1;
                const int magnitude = 2 + static_cast<int>(random.next() % 14);
                soft_bit(input, index, sent_one ? -magnitude : magnitude);
            }
            ok &= write(root / "decode_soft" /
                            ((conventional ? "conventional_" : "") + std::string("near_codeword_") +
                             std::to_string(damaged) + "_damaged"),
                        input);
        }
    }
    return ok ? 0 : 1;
}
