#include "pipeline.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace rs204::cli {

namespace {

struct batch {
    std::vector<std::uint8_t> in, out;
    std::size_t records = 0;
    std::uint64_t sequence = 0, first_record = 0;
    tally counts;
};

// Everything the threads share, under one mutex; each kind of waiter has its own condition so
// that an event wakes only a thread that can act on it.
struct shared_state {
    std::mutex mutex;
    std::condition_variable freed, queued, finished;  // reader, workers, writer wait on these
    std::vector<batch> batches;
    std::vector<batch *> free;
    std::deque<batch *> work;
    std::vector<batch *> done;  // by sequence modulo the number of batches
    std::uint64_t batches_read = 0;
    bool input_finished = false;
    bool stop = false;
};

}  // namespace

pipeline_result run_pipeline(const pipeline_shape &shape, record_reader &reader, const process_function &process,
                             const write_function &write, const progress_function &progress,
                             const cancel_function &cancel_read) {
    const std::size_t workers = shape.workers == 0 ? 1 : shape.workers;
    const std::size_t count = shape.batches != 0 ? shape.batches : 2 * workers + 2;
    const std::size_t per_batch = shape.records_per_batch == 0 ? 1 : shape.records_per_batch;
    const std::size_t in_record = reader.record_bytes(), out_record = shape.output_record_bytes;

    shared_state state;
    state.batches.resize(count);
    state.done.assign(count, nullptr);
    for (batch &b : state.batches) {
        b.in.resize(per_batch * in_record);
        b.out.resize(per_batch * out_record);
        state.free.push_back(&b);
    }

    std::thread reading([&state, &reader] {
        std::uint64_t first_record = 0;
        for (;;) {
            batch *b;
            {
                std::unique_lock lock(state.mutex);
                state.freed.wait(lock, [&] { return state.stop || !state.free.empty(); });
                if (state.stop) break;
                b = state.free.back();
                state.free.pop_back();
            }
            const record_reader::result got = reader.next(b->in);
            std::lock_guard lock(state.mutex);
            if (got.records != 0) {
                b->records = got.records;
                b->first_record = first_record;
                b->sequence = state.batches_read++;
                first_record += got.records;
                state.work.push_back(b);
                state.queued.notify_one();
            } else {
                state.free.push_back(b);
            }
            if (got.after != record_reader::state::more) break;
        }
        std::lock_guard lock(state.mutex);
        state.input_finished = true;
        state.queued.notify_all();
        state.finished.notify_all();
    });

    std::vector<std::thread> pool;
    for (std::size_t i = 0; i < workers; ++i) {
        pool.emplace_back([&] {
            for (;;) {
                batch *b;
                {
                    std::unique_lock lock(state.mutex);
                    state.queued.wait(lock, [&] { return state.stop || !state.work.empty() || state.input_finished; });
                    if (state.stop || state.work.empty()) return;
                    b = state.work.front();
                    state.work.pop_front();
                }
                b->counts = tally{};
                b->counts.records = b->records;
                process(std::span(b->in.data(), b->records * in_record), std::span(b->out.data(), b->records * out_record),
                        b->records, b->first_record, b->counts);
                std::lock_guard lock(state.mutex);
                state.done[b->sequence % count] = b;
                state.finished.notify_one();
            }
        });
    }

    pipeline_result result;
    for (std::uint64_t next = 0;; ++next) {
        batch *b;
        {
            std::unique_lock lock(state.mutex);
            state.finished.wait(lock, [&] {
                return state.done[next % count] != nullptr || (state.input_finished && next == state.batches_read);
            });
            b = state.done[next % count];
            if (b == nullptr) break;
            state.done[next % count] = nullptr;
        }
        const std::size_t bytes = b->records * out_record;
        if (bytes != 0 && write) result.write_error = write(b->out.data(), bytes);
        if (result.write_error != 0) break;
        result.bytes_out += bytes;
        result.totals.add(b->counts);
        {
            std::lock_guard lock(state.mutex);
            state.free.push_back(b);
            state.freed.notify_one();
        }
        if (progress) progress(result.totals);
    }

    {
        std::lock_guard lock(state.mutex);
        state.stop = true;
        state.freed.notify_all();
        state.queued.notify_all();
    }
    if (result.write_error != 0 && cancel_read) cancel_read();
    for (std::thread &t : pool) t.join();
    reading.join();
    return result;
}

}  // namespace rs204::cli
