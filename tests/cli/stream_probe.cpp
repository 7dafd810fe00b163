// SPDX-License-Identifier: MIT
// Helper of the tool's shell tests.
//   stream_probe json FILE PATH          prints the JSON value at PATH (keys or array indices joined by '.')
//   stream_probe packets N SEED          writes N transport packets (0x47, then random bytes)
//   stream_probe records PACKETS SEED    writes each 188-byte packet of PACKETS followed by 16
//                                        random bytes: 204-byte records that are not blocks
//   stream_probe tei ORIGINAL PLAIN MARKED
//       ORIGINAL: 188-byte packets as sent; PLAIN: them decoded without --mark-tei; MARKED: with it.
//       Checks that MARKED differs from PLAIN only on packets that were not restored (differ from
//       ORIGINAL), and that every such packet is marked: the indicator set and the sync byte 0x47
//       (restored if it was hit); prints "packets N unrestored U marked M".  Exit 1 on any violation.
//   stream_probe deinterleave-soft IN OUT
//       De-interleaves soft bits (8 per byte, moving together) by the definition, without the
//       library: unit k of the output is unit k - 204 (11 - k mod 12) of the input; the first 2244
//       units (the fill) are dropped.
//   stream_probe lost SENT GOT
//       Each packet of GOT is the next packet of SENT, or a later one (those between were lost), or
//       marked as lost (0x47, the indicator set); prints "packets N wrong W marked M" (W: neither).
#include <cstdio>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

std::vector<unsigned char> slurp(const char *path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot open ") + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int json_value(const char *path, const std::string &keys) {
    std::ifstream in(path);
    nlohmann::json value = nlohmann::json::parse(in);
    std::stringstream parts(keys);
    for (std::string key; std::getline(parts, key, '.');) {
        if (value.is_array()) {
            const std::size_t index = std::stoul(key);
            if (index >= value.size()) {
                std::cerr << "no " << keys << " in " << path << "\n";
                return 1;
            }
            value = nlohmann::json(value[index]);
            continue;
        }
        if (!value.contains(key)) {
            std::cerr << "no " << keys << " in " << path << "\n";
            return 1;
        }
        value = value[key];
    }
    std::cout << (value.is_string() ? value.get<std::string>() : value.dump()) << "\n";
    return 0;
}

void random_fill(std::vector<unsigned char> &bytes, std::uint64_t &state) {
    for (unsigned char &b : bytes) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        b = static_cast<unsigned char>(state >> 56);
    }
}

int packets(std::size_t n, std::uint64_t seed) {
    std::vector<unsigned char> packet(188);
    for (std::size_t i = 0; i < n; ++i) {
        random_fill(packet, seed);
        packet[0] = 0x47;
        packet[1] &= 0x1F;  // indicator clear
        std::cout.write(reinterpret_cast<const char *>(packet.data()), 188);
    }
    return std::cout ? 0 : 1;
}

int records(const char *packets_path, std::uint64_t seed) {
    const auto packets = slurp(packets_path);
    std::vector<unsigned char> trailer(16);
    for (std::size_t at = 0; at + 188 <= packets.size(); at += 188) {
        random_fill(trailer, seed);
        std::cout.write(reinterpret_cast<const char *>(packets.data() + at), 188);
        std::cout.write(reinterpret_cast<const char *>(trailer.data()), 16);
    }
    return std::cout ? 0 : 1;
}

int lost(const char *sent_path, const char *got_path) {
    const auto sent = slurp(sent_path), got = slurp(got_path);
    const auto same = [&](std::size_t g, std::size_t t) {
        return std::equal(got.begin() + static_cast<long>(g), got.begin() + static_cast<long>(g + 188),
                          sent.begin() + static_cast<long>(t));
    };
    std::size_t wrong = 0, marked = 0, next = 0;  // next: the sent packet expected next
    for (std::size_t at = 0; at + 188 <= got.size(); at += 188) {
        std::size_t t = next;
        while (t + 188 <= sent.size() && !same(at, t)) t += 188;
        if (t + 188 <= sent.size()) {
            next = t + 188;
            continue;
        }
        const bool flagged = got[at] == 0x47 && (got[at + 1] & 0x80) != 0;
        marked += flagged;
        wrong += !flagged;
    }
    std::cout << "packets " << got.size() / 188 << " wrong " << wrong << " marked " << marked << "\n";
    return 0;
}

int deinterleave_soft(const char *in_path, const char *out_path) {
    const auto in = slurp(in_path);
    const std::size_t units = in.size() / 8, fill = 2244;
    std::vector<char> out;
    for (std::size_t k = fill; k < units; ++k) {
        const std::size_t delay = 204 * (11 - k % 12);
        for (std::size_t bit = 0; bit < 8; ++bit) out.push_back(static_cast<char>(in[(k - delay) * 8 + bit]));
    }
    std::ofstream(out_path, std::ios::binary).write(out.data(), static_cast<std::streamsize>(out.size()));
    return 0;
}

int tei(const char *original_path, const char *plain_path, const char *marked_path) {
    const auto original = slurp(original_path), plain = slurp(plain_path), marked = slurp(marked_path);
    if (original.size() % 188 != 0 || plain.size() != original.size() || marked.size() != original.size()) {
        std::cerr << "sizes differ or are not whole packets\n";
        return 1;
    }
    std::size_t unrestored = 0, marked_count = 0, faults = 0;
    for (std::size_t at = 0; at < original.size(); at += 188) {
        const std::size_t index = at / 188;
        if (original[at] != 0x47 || (original[at + 1] & 0x80) != 0) {
            std::cerr << "original packet " << index << " is not a clean transport packet\n";
            return 1;
        }
        const bool restored = std::equal(original.begin() + static_cast<long>(at), original.begin() + static_cast<long>(at + 188),
                                         plain.begin() + static_cast<long>(at));
        const bool synced = plain[at] == 0x47;
        const bool flagged = marked[at] == 0x47 && (marked[at + 1] & 0x80) != 0;
        unrestored += !restored;
        marked_count += flagged;
        std::vector<unsigned char> expected(plain.begin() + static_cast<long>(at), plain.begin() + static_cast<long>(at + 188));
        if (!restored) {
            expected[0] = 0x47;
            expected[1] = static_cast<unsigned char>(expected[1] | 0x80);
        }
        if (!std::equal(expected.begin(), expected.end(), marked.begin() + static_cast<long>(at))) {
            std::cerr << "packet " << index << (restored ? " (restored)" : " (not restored)")
                      << (synced ? "" : " without sync") << " is not marked as it should be\n";
            ++faults;
        }
        if (flagged && restored) {
            std::cerr << "packet " << index << " carries the indicator but was restored\n";
            ++faults;
        }
    }
    std::cout << "packets " << original.size() / 188 << " unrestored " << unrestored << " marked " << marked_count
              << "\n";
    return faults == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
    try {
        const std::string what = argc > 1 ? argv[1] : "";
        if (what == "json" && argc == 4) return json_value(argv[2], argv[3]);
        if (what == "tei" && argc == 5) return tei(argv[2], argv[3], argv[4]);
        if (what == "lost" && argc == 4) return lost(argv[2], argv[3]);
        if (what == "deinterleave-soft" && argc == 4) return deinterleave_soft(argv[2], argv[3]);
        if (what == "packets" && argc == 4) return packets(std::stoul(argv[2]), std::stoull(argv[3]));
        if (what == "records" && argc == 4) return records(argv[2], std::stoull(argv[3]));
    } catch (const std::exception &e) {
        std::cerr << "stream_probe: " << e.what() << "\n";
        return 1;
    }
    std::cerr << "usage: stream_probe json FILE PATH | tei ORIGINAL PLAIN MARKED | lost SENT GOT | deinterleave-soft IN OUT | packets N SEED | records PACKETS SEED\n";
    return 1;
}
