// SPDX-License-Identifier: MIT
// rs204_bench: the codec, every engine implementation this CPU runs and memcpy over the same
// bytes, in one run.  Each line gives data bytes/s (188 per block), ns per block and the speed
// relative to the codec on the same case; a table of all of them follows at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ReedSolomon.h"
#include "awgn_channel.h"
#include "rs204/rs204.h"
#include "rs204_implementations.hpp"
#include "usable_cpus.h"

#if defined(__aarch64__)
#define RS204_BENCH_ARCHITECTURE "aarch64"
#elif defined(__x86_64__)
#define RS204_BENCH_ARCHITECTURE "x86-64"
#else
#define RS204_BENCH_ARCHITECTURE "other"
#endif

namespace {

constexpr size_t packet_bytes = 188;
constexpr size_t block_bytes = 204;
constexpr size_t batch_blocks = 4096;      // one batch call, about 0.8 MB of blocks
constexpr size_t big_batch_blocks = 65536;  // split among threads, about 13 MB
constexpr size_t dram_blocks = 5 * big_batch_blocks;  // one call, 67 MB of blocks: out of every cache
// Split among all cores, so that each core's slice (72 MB on 15 cores) is out of cache as well:
// 1.07 GB of blocks, run once.
constexpr size_t all_core_dram_blocks = 80 * big_batch_blocks;

enum class workload {
    encode,
    clean,
    one_error,
    four_errors,
    eight_errors,
    uncorrectable,
    sixteen_erasures,
    eight_erasures_four_errors
};
constexpr workload all_workloads[] = {workload::encode,           workload::clean,
                                      workload::one_error,        workload::four_errors,
                                      workload::eight_errors,     workload::uncorrectable,
                                      workload::sixteen_erasures, workload::eight_erasures_four_errors};
// The codec knows nothing of erasures: it runs the others only.
constexpr workload codec_workloads[] = {workload::encode,       workload::clean,        workload::one_error,
                                        workload::four_errors, workload::eight_errors, workload::uncorrectable};

const char *name_of(workload w) {
    switch (w) {
        case workload::encode: return "encode";
        case workload::clean: return "decode_clean";
        case workload::one_error: return "decode_1_error";
        case workload::four_errors: return "decode_4_errors";
        case workload::eight_errors: return "decode_8_errors";
        case workload::uncorrectable: return "decode_uncorrectable";
        case workload::sixteen_erasures: return "decode_16_erasures";
        case workload::eight_erasures_four_errors: return "decode_8_erasures_4_errors";
    }
    return "";
}

// Flagged bytes (each given another value) and further changed bytes, at distinct positions.
int erased_bytes(workload w) {
    switch (w) {
        case workload::sixteen_erasures: return 16;
        case workload::eight_erasures_four_errors: return 8;
        default: return 0;
    }
}

int changed_bytes(workload w) {
    switch (w) {
        case workload::one_error: return 1;
        case workload::four_errors:
        case workload::eight_erasures_four_errors: return 4;
        case workload::eight_errors: return 8;
        default: return 0;
    }
}

const rs204::implementation &portable() { return rs204::all_implementations()[0]; }

// big_batch_blocks packets and their native blocks as each workload receives them, with the
// erasure flags (none for the workloads without erasures).  The uncorrectable blocks carry the
// codec driver's damage (0..127 overwrites at random positions) and are kept only when the
// portable implementation finds them uncorrectable.
struct inputs {
    std::vector<uint8_t> packets;
    std::vector<uint8_t> blocks;
    std::vector<uint8_t> erased;
    const uint8_t *flags(size_t block) const { return erased.empty() ? nullptr : &erased[block * block_bytes]; }
};

const inputs &inputs_for(workload w) {
    static const std::map<workload, inputs> all = [] {
        std::map<workload, inputs> m;
        std::mt19937 rng(204);
        std::vector<uint8_t> scratch(packet_bytes);
        std::vector<size_t> positions(block_bytes);
        for (workload each : all_workloads) {
            inputs &in = m[each];
            in.packets.resize(big_batch_blocks * packet_bytes);
            in.blocks.resize(big_batch_blocks * block_bytes);
            if (erased_bytes(each) > 0) in.erased.resize(big_batch_blocks * block_bytes);
            for (size_t i = 0; i < big_batch_blocks; i++) {
                uint8_t *block = &in.blocks[i * block_bytes];
                do {
                    for (size_t k = 0; k < packet_bytes; k++) in.packets[i * packet_bytes + k] = static_cast<uint8_t>(rng());
                    portable().encode_many(RS204_NATIVE, block, &in.packets[i * packet_bytes], 1);
                    if (each == workload::uncorrectable) {
                        for (unsigned n = rng() % 128; n > 0; n--) block[rng() % block_bytes] = static_cast<uint8_t>(rng());
                    } else {
                        for (size_t p = 0; p < block_bytes; p++) positions[p] = p;
                        std::shuffle(positions.begin(), positions.end(), rng);
                        const int damaged = erased_bytes(each) + changed_bytes(each);
                        for (int e = 0; e < damaged; e++) {
                            const size_t at = positions[static_cast<size_t>(e)];
                            block[at] ^= static_cast<uint8_t>(1 + rng() % 255);
                            if (e < erased_bytes(each)) in.erased[i * block_bytes + at] = 1;
                        }
                    }
                } while (each == workload::uncorrectable &&
                         portable().decode_many(RS204_NATIVE, scratch.data(), block, 1, nullptr) != 1);
            }
        }
        return m;
    }();
    return all.at(w);
}

// The clean blocks and their packets repeated to Blocks.
template <size_t Blocks>
const inputs &dram_inputs() {
    static const inputs all = [] {
        const inputs &clean = inputs_for(workload::clean);
        inputs in;
        in.packets.reserve(Blocks * packet_bytes);
        in.blocks.reserve(Blocks * block_bytes);
        for (size_t copy = 0; copy < Blocks / big_batch_blocks; copy++) {
            in.packets.insert(in.packets.end(), clean.packets.begin(), clean.packets.end());
            in.blocks.insert(in.blocks.end(), clean.blocks.begin(), clean.blocks.end());
        }
        return in;
    }();
    return all;
}

// Which codec figure each benchmark is compared with.
std::map<std::string, std::string> &case_of() {
    static std::map<std::string, std::string> m;
    return m;
}

void count_blocks(benchmark::State &state, size_t blocks_per_iteration) {
    const auto blocks = static_cast<int64_t>(blocks_per_iteration) * static_cast<int64_t>(state.iterations());
    state.SetBytesProcessed(blocks * static_cast<int64_t>(packet_bytes));
    state.counters["blocks"] = benchmark::Counter(static_cast<double>(blocks));
}

void codec_benchmark(benchmark::State &state, workload w) {
    const inputs &in = inputs_for(w);
    std::vector<uint8_t> out(block_bytes);
    size_t i = 0;
    for (auto _ : state) {
        if (w == workload::encode)
            rsenc_204(out.data(), &in.packets[i * packet_bytes]);
        else
            rsdec_204(out.data(), &in.blocks[i * block_bytes]);
        benchmark::DoNotOptimize(out.data());
        if (++i == batch_blocks) i = 0;
    }
    count_blocks(state, 1);
}

void memcpy_benchmark(benchmark::State &state, bool encode_shape, size_t batch) {
    const inputs &in = inputs_for(workload::clean);
    const size_t bytes = batch * (encode_shape ? packet_bytes : block_bytes);
    const uint8_t *source = encode_shape ? in.packets.data() : in.blocks.data();
    std::vector<uint8_t> out(batch_blocks * block_bytes);
    size_t at = 0;
    for (auto _ : state) {
        std::memcpy(out.data() + at, source + at, bytes);
        benchmark::DoNotOptimize(out.data());
        at += bytes;
        if (at + bytes > out.size()) at = 0;
    }
    count_blocks(state, batch);
}

// One call of `batch` blocks per iteration, walking through the first batch_blocks blocks.
// Soft bits of blocks of random data sent over white Gaussian noise at ebn0_db (0: noise alone,
// uniform soft bits that are near no codeword, so that every block fails hard decoding and is
// searched to the end), with their hard decisions.  soft_pool blocks, 13 MB of soft bits: in the
// last-level cache, and enough for the blocks that need the search to come at their rate.
constexpr size_t soft_pool = 8192;
constexpr size_t soft_batch = 256;
struct soft_inputs {
    std::vector<int8_t> llrs;
    std::vector<uint8_t> hard;
};

const soft_inputs &soft_inputs_for(double ebn0_db) {
    static std::map<double, soft_inputs> all;
    soft_inputs &in = all[ebn0_db];
    if (!in.llrs.empty()) return in;
    std::mt19937_64 rng(1632);
    in.llrs.resize(soft_pool * RS204_SOFT_BITS);
    in.hard.resize(soft_pool * block_bytes);
    const rs204::channel::awgn_channel channel(ebn0_db > 0 ? ebn0_db : 10);
    std::vector<uint8_t> packet(packet_bytes), block(block_bytes);
    for (size_t i = 0; i < soft_pool; i++) {
        int8_t *llr = &in.llrs[i * RS204_SOFT_BITS];
        for (auto &b : packet) b = static_cast<uint8_t>(rng());
        portable().encode_many(RS204_NATIVE, block.data(), packet.data(), 1);
        if (ebn0_db > 0)
            channel.soft_bits(block.data(), llr, rng);
        else
            for (size_t k = 0; k < RS204_SOFT_BITS; k++) llr[k] = static_cast<int8_t>(static_cast<int>(rng() % 255) - 127);
    }
    rs204::channel::hard_decisions(in.llrs.data(), in.hard.data(), soft_pool);
    return in;
}

// Soft decoding of batches from the pool (soft), or hard decoding of the same blocks' hard
// decisions (not soft): their ratio at a level is what the search costs there.  sets: the
// search's effort bound.
void soft_benchmark(benchmark::State &state, const rs204::implementation *impl, double ebn0_db, bool soft, size_t batch,
                    int sets = RS204_SOFT_DEFAULT_SETS) {
    const soft_inputs &in = soft_inputs_for(ebn0_db);
    std::vector<uint8_t> out(batch * packet_bytes);
    std::vector<int8_t> status(batch);
    size_t at = 0, failed = 0, blocks = 0;
    for (auto _ : state) {
        failed += soft ? impl->decode_many_soft(RS204_NATIVE, out.data(), &in.llrs[at * RS204_SOFT_BITS], batch,
                                                status.data(), sets)
                       : impl->decode_many(RS204_NATIVE, out.data(), &in.hard[at * block_bytes], batch, status.data());
        benchmark::DoNotOptimize(out.data());
        blocks += batch;
        at += batch;
        if (at + batch > soft_pool) at = 0;
    }
    count_blocks(state, batch);
    state.counters["failed"] = benchmark::Counter(static_cast<double>(failed) / static_cast<double>(blocks));
}

// The outer coder's other steps through the C interface, per block of the stream they feed the
// decoder (or follow it): energy dispersal of the packets, the interleaver and the de-interleaver
// of the blocks' bytes, the soft de-interleaver of their soft bits.  Compared with the decode
// they go with: table and copy work should cost a small part of it.
enum class outer_step { dispersal, interleave, deinterleave, deinterleave_soft };

void outer_benchmark(benchmark::State &state, outer_step step, size_t batch) {
    const inputs &in = inputs_for(workload::clean);
    const bool soft = step == outer_step::deinterleave_soft;
    const size_t unit = soft ? RS204_UNIT_SOFT_BITS : RS204_UNIT_BYTES;
    std::vector<uint8_t> work(batch * block_bytes * unit);
    for (size_t i = 0; i < work.size(); ++i) work[i] = in.blocks[i % in.blocks.size()];
    std::vector<uint8_t> out(work.size());
    rs204_interleaver *object =
        rs204_interleaver_create(step == outer_step::interleave ? RS204_INTERLEAVER : RS204_DEINTERLEAVER, unit);
    for (auto _ : state) {
        switch (step) {
        case outer_step::dispersal: rs204_energy_dispersal(work.data(), batch, 0); break;
        case outer_step::interleave: rs204_interleave(object, out.data(), work.data(), batch * block_bytes); break;
        case outer_step::deinterleave:
        case outer_step::deinterleave_soft:
            rs204_deinterleave(object, out.data(), work.data(), batch * block_bytes);
            break;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(work.data());
    }
    rs204_interleaver_destroy(object);
    count_blocks(state, batch);
}

void engine_benchmark(benchmark::State &state, const rs204::implementation *impl, workload w, size_t batch) {
    const inputs &in = inputs_for(w);
    std::vector<uint8_t> out(batch_blocks * block_bytes);
    std::vector<int8_t> status(batch_blocks);
    size_t at = 0;
    for (auto _ : state) {
        if (w == workload::encode)
            impl->encode_many(RS204_NATIVE, &out[at * block_bytes], &in.packets[at * packet_bytes], batch);
        else if (in.erased.empty())
            impl->decode_many(RS204_NATIVE, &out[at * packet_bytes], &in.blocks[at * block_bytes], batch, &status[at]);
        else
            impl->decode_many_erasures(RS204_NATIVE, &out[at * packet_bytes], &in.blocks[at * block_bytes],
                                       in.flags(at), batch, &status[at]);
        benchmark::DoNotOptimize(out.data());
        at += batch;
        if (at + batch > batch_blocks) at = 0;
    }
    count_blocks(state, batch);
}

// Threads share one big batch: thread t decodes the t-th slice of it on each iteration.
void threaded_benchmark(benchmark::State &state, const rs204::implementation *impl, workload w) {
    const inputs &in = inputs_for(w);
    const auto threads = static_cast<size_t>(state.threads());
    const auto t = static_cast<size_t>(state.thread_index());
    const size_t first = big_batch_blocks * t / threads;
    const size_t count = big_batch_blocks * (t + 1) / threads - first;
    std::vector<uint8_t> out(count * packet_bytes);
    std::vector<int8_t> status(count);
    for (auto _ : state) {
        impl->decode_many(RS204_NATIVE, out.data(), &in.blocks[first * block_bytes], count, status.data());
        benchmark::DoNotOptimize(out.data());
    }
    count_blocks(state, count);
}

// Out of cache: threads share Blocks blocks, thread t encoding or decoding the t-th slice in one
// call on each iteration (impl null: memcpy of the same bytes).
template <size_t Blocks>
void dram_benchmark(benchmark::State &state, const rs204::implementation *impl, bool encode) {
    const inputs &in = dram_inputs<Blocks>();
    const auto threads = static_cast<size_t>(state.threads());
    const auto t = static_cast<size_t>(state.thread_index());
    const size_t first = Blocks * t / threads;
    const size_t count = Blocks * (t + 1) / threads - first;
    std::vector<uint8_t> out(count * block_bytes);  // room for any of the three, written before timing
    std::vector<int8_t> status(count);
    const uint8_t *source = encode ? &in.packets[first * packet_bytes] : &in.blocks[first * block_bytes];
    for (auto _ : state) {
        if (!impl)
            std::memcpy(out.data(), source, count * (encode ? packet_bytes : block_bytes));
        else if (encode)
            impl->encode_many(RS204_NATIVE, out.data(), source, count);
        else
            impl->decode_many(RS204_NATIVE, out.data(), source, count, status.data());
        benchmark::DoNotOptimize(out.data());
    }
    count_blocks(state, count);
}

std::string fixed(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

std::string ratio_text(double ratio) { return ratio > 0 ? fixed(ratio) : "n/a"; }

struct figures {
    std::string name;
    double data_gb_per_s;
    double ns_per_block;
    double vs_codec;
};

// The console report with ns per block (wall time over all blocks of all threads) and the ratio
// to the codec in each line's label; keeps every line's figures for the table printed at the end.
// GB/s here are 10^9 data bytes per second; Google Benchmark's own bytes_per_second uses 2^30.
class reporter : public benchmark::ConsoleReporter {
  public:
    reporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run> &runs) override {
        std::vector<Run> annotated = runs;
        for (Run &run : annotated) {
            const auto blocks = run.counters.find("blocks");
            if (run.error_occurred || blocks == run.counters.end() || blocks->second.value <= 0) continue;
            const double ns = run.real_accumulated_time * 1e9 / blocks->second.value;
            const std::string &name = run.run_name.function_name;
            const std::string &key = case_of()[name];
            if (name.rfind("codec/", 0) == 0) codec_ns_[key] = ns;
            const auto codec = codec_ns_.find(key);
            const double ratio = codec == codec_ns_.end() ? 0.0 : codec->second / ns;  // 0: codec not run
            const std::string label = "ns/block=" + fixed(ns) + " x_codec=" + ratio_text(ratio);
            run.report_label = label;
            run.counters.erase(blocks);
            const double gb_per_s = packet_bytes / ns;  // bytes per ns = GB/s
            table_.push_back({run.benchmark_name(), gb_per_s, ns, ratio});
        }
        ConsoleReporter::ReportRuns(annotated);
    }

    void print_table() const {
        std::printf("\n| benchmark | data GB/s | ns/block | x codec |\n|---|---:|---:|---:|\n");
        for (const figures &f : table_)
            std::printf("| %s | %.3f | %s | %s |\n", f.name.c_str(), f.data_gb_per_s, fixed(f.ns_per_block).c_str(),
                        ratio_text(f.vs_codec).c_str());
    }

  private:
    std::map<std::string, double> codec_ns_;
    std::vector<figures> table_;
};

template <class F>
benchmark::internal::Benchmark *add(const std::string &name, const std::string &codec_case, F &&f) {
    case_of()[name] = codec_case;
    return benchmark::RegisterBenchmark(name.c_str(), std::forward<F>(f));
}

// Every run length 1..64 of encode and clean decode, with --run_lengths (128 more cases an
// implementation): where the kernels' thresholds (padding a short run to a whole group) pay.
bool run_lengths = false;

void register_all() {
    // The codec first: every later line is compared with its figures.
    for (workload w : codec_workloads)
        add(std::string("codec/") + name_of(w), name_of(w), [w](benchmark::State &s) { codec_benchmark(s, w); });
    for (size_t batch : {size_t{1}, batch_blocks}) {
        for (bool encode_shape : {true, false})
            add(std::string("memcpy/") + (encode_shape ? "encode" : "decode") + "/batch:" + std::to_string(batch),
                encode_shape ? "encode" : "decode_clean",
                [=](benchmark::State &s) { memcpy_benchmark(s, encode_shape, batch); });
    }
    const unsigned cores = rs204::channel::usable_cpus();  // taskset -c 0-11: 12 threads
    const auto one_and_all = [cores](benchmark::internal::Benchmark *b) {
        b->UseRealTime()->Threads(1);
        if (cores > 1) b->Threads(static_cast<int>(cores));
    };
    for (bool encode : {true, false})
        one_and_all(add(std::string("memcpy/") + (encode ? "encode" : "decode") + "/dram",
                        encode ? "encode" : "decode_clean",
                        [encode](benchmark::State &s) { dram_benchmark<dram_blocks>(s, nullptr, encode); }));
    // Batch decode on every core against the copy bandwidth of the machine's memory.
    const auto all_cores_once = [cores](benchmark::internal::Benchmark *b) {
        b->UseRealTime()->Threads(static_cast<int>(cores))->Iterations(1);
    };
    all_cores_once(add("memcpy/decode/dram_all_cores", "decode_clean", [](benchmark::State &s) {
        dram_benchmark<all_core_dram_blocks>(s, nullptr, false);
    }));
    // The outer coder's steps, beside the decode they feed: bytes beside a clean decode, soft bits
    // beside a soft decode at 6.5 dB.
    add("outer/energy_dispersal/batch:4096", "decode_clean",
        [](benchmark::State &s) { outer_benchmark(s, outer_step::dispersal, batch_blocks); });
    add("outer/interleave/batch:4096", "decode_clean",
        [](benchmark::State &s) { outer_benchmark(s, outer_step::interleave, batch_blocks); });
    add("outer/deinterleave/batch:4096", "decode_clean",
        [](benchmark::State &s) { outer_benchmark(s, outer_step::deinterleave, batch_blocks); });
    add("outer/deinterleave_soft/batch:256", "decode_4_errors",
        [](benchmark::State &s) { outer_benchmark(s, outer_step::deinterleave_soft, soft_batch); });
    for (const rs204::implementation &impl : rs204::all_implementations()) {
        if (!impl.runs_here()) continue;
        const std::string prefix(impl.name());
        for (workload w : all_workloads) {
            for (size_t batch : {size_t{1}, batch_blocks})
                add(prefix + "/" + name_of(w) + "/batch:" + std::to_string(batch), name_of(w),
                    [&impl, w, batch](benchmark::State &s) { engine_benchmark(s, &impl, w, batch); });
        }
        // Runs shorter than the widest kernels' groups of 64 blocks, and the tails of longer ones.
        for (workload w : {workload::encode, workload::clean})
            for (size_t batch : {size_t{16}, size_t{32}, size_t{48}})
                add(prefix + "/" + name_of(w) + "/batch:" + std::to_string(batch), name_of(w),
                    [&impl, w, batch](benchmark::State &s) { engine_benchmark(s, &impl, w, batch); });
        if (run_lengths)
            for (workload w : {workload::encode, workload::clean})
                for (size_t batch = 1; batch <= 64; batch++)
                    if (batch != 16 && batch != 32 && batch != 48)
                        add(prefix + "/" + name_of(w) + "/batch:" + std::to_string(batch), name_of(w),
                            [&impl, w, batch](benchmark::State &s) { engine_benchmark(s, &impl, w, batch); });
        // Soft decoding at 6.5 and 7 dB, and at 6.77 dB, where hard decoding fails 1e-3 of the blocks,
        // beside hard decoding of the same blocks; and a batch of blocks that all fail (noise).
        for (const double level : {6.5, 6.77, 7.0}) {
            char name[32];
            std::snprintf(name, sizeof name, "%.2fdB", level);
            for (bool soft : {true, false})
                add(prefix + "/" + (soft ? "decode_soft_" : "decode_hard_") + name + "/batch:" + std::to_string(soft_batch),
                    "decode_4_errors", [&impl, level, soft](benchmark::State &s) {
                        soft_benchmark(s, &impl, level, soft, soft_batch);
                    });
        }
        add(prefix + "/decode_soft_all_fail/batch:64", "decode_uncorrectable",
            [&impl](benchmark::State &s) { soft_benchmark(s, &impl, 0, true, 64); });
        // Deeper efforts at 6.05 dB (where 32768 sets fail about 1e-4 of the blocks) beside hard
        // decoding of the same blocks, and their worst cases.
        add(prefix + "/decode_hard_6.05dB/batch:" + std::to_string(soft_batch), "decode_4_errors",
            [&impl](benchmark::State &s) { soft_benchmark(s, &impl, 6.05, false, soft_batch); });
        for (const int sets : {512, 4096, 32768}) {
            add(prefix + "/decode_soft_6.05dB_sets:" + std::to_string(sets) + "/batch:" + std::to_string(soft_batch),
                "decode_4_errors",
                [&impl, sets](benchmark::State &s) { soft_benchmark(s, &impl, 6.05, true, soft_batch, sets); });
            add(prefix + "/decode_soft_all_fail_sets:" + std::to_string(sets) + "/batch:16", "decode_uncorrectable",
                [&impl, sets](benchmark::State &s) { soft_benchmark(s, &impl, 0, true, 16, sets); });
        }
        for (workload w : {workload::clean, workload::eight_errors}) {
            auto *b = add(prefix + "/" + name_of(w) + "/batch:" + std::to_string(big_batch_blocks), name_of(w),
                          [&impl, w](benchmark::State &s) { threaded_benchmark(s, &impl, w); });
            b->UseRealTime()->Threads(1);
            if (cores >= 2) b->Threads(2);
            if (cores > 2) b->Threads(static_cast<int>(cores));
        }
        for (bool encode : {true, false})
            one_and_all(add(prefix + "/" + (encode ? "encode" : "decode_clean") + "/dram",
                            encode ? "encode" : "decode_clean",
                            [&impl, encode](benchmark::State &s) { dram_benchmark<dram_blocks>(s, &impl, encode); }));
        all_cores_once(add(prefix + "/decode_clean/dram_all_cores", "decode_clean", [&impl](benchmark::State &s) {
            dram_benchmark<all_core_dram_blocks>(s, &impl, false);
        }));
    }
}

}  // namespace

int main(int argc, char **argv) {
    // 0.3 s per benchmark keeps a whole run well under two minutes; the flag still overrides it.
    std::vector<char *> args(argv, argv + argc);
    std::string default_min_time = "--benchmark_min_time=0.3";
    if (std::none_of(args.begin(), args.end(),
                     [](const char *a) { return std::strncmp(a, "--benchmark_min_time", 20) == 0; }))
        args.insert(args.begin() + 1, default_min_time.data());
    const auto flag = std::find_if(args.begin() + 1, args.end(),
                                   [](const char *a) { return std::strcmp(a, "--run_lengths") == 0; });
    if (flag != args.end()) {
        run_lengths = true;
        args.erase(flag);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    argc = count;
    argv = args.data();
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::printf("engine in use by the C interface: %s\n", rs204_implementation());
    // What this machine measures (on aarch64: portable and neon), by the same list as the cases.
    std::string measured;
    for (const rs204::implementation &impl : rs204::all_implementations())
        if (impl.runs_here()) measured += (measured.empty() ? "" : ", ") + std::string(impl.name());
    std::printf("implementations measured on this %s CPU: %s\n", RS204_BENCH_ARCHITECTURE, measured.c_str());
#if defined(RS204_EMULATE_SIMD)
    std::printf(
        "THIS BUILD EMULATES THE SIMD IMPLEMENTATIONS WITH SIMDe (RS204_EMULATE_SIMD=ON): their figures\n"
        "say nothing of their speed; build without it to measure.\n");
#endif
    register_all();
    dram_inputs<dram_blocks>();  // built before any timing; the all-core case builds its own when run
    reporter r;
    benchmark::RunSpecifiedBenchmarks(&r);
    r.print_table();
    benchmark::Shutdown();
    return 0;
}
