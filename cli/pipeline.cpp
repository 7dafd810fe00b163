// SPDX-License-Identifier: MIT
#include "pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace rs204::cli {

namespace {

// Everything the threads share, under one mutex; each kind of waiter has its own condition so
// that an event wakes only a thread that can act on it.
struct shared_state {
    std::mutex mutex;
    // A batch wakes one worker through queued, a returned batch wakes the reader through freed,
    // and a processed batch wakes the delivering thread through finished.
    std::condition_variable freed, queued, finished;  // reader, workers, writer wait on these
    std::vector<batch> batches;
    std::vector<batch *> free;
    std::deque<batch *> work;
    // Slots cannot collide: undelivered sequence numbers are consecutive and each holds its own
    // batch, so at most batches.size() are pending at once.
    std::vector<batch *> done;  // by sequence modulo the number of batches
    std::uint64_t batches_read = 0;
    bool input_finished = false;
    bool stop = false;
};

}  // namespace

// Finds the last run starting at or before record i and counts on from its offset. The runs must
// be sorted by first, and the first run must not start after i. With 204-byte records and runs
// {first 0, offset 0} and {first 5, offset 1021}, record 7 lies at 1021 + 2 * 204 = 1429.
std::uint64_t record_offset(const batch &b, std::size_t i, std::size_t record_bytes) {
    if (b.runs.empty()) return (b.first_record + i) * record_bytes;
    const auto after = std::upper_bound(b.runs.begin(), b.runs.end(), i,
                                        [](std::size_t index, const rs204::stream::block_run &run) { return index < run.first; });
    const rs204::stream::block_run &run = *std::prev(after);
    return run.offset + (i - run.first) * record_bytes;
}

// False covers a read error as well as the end of input, and b.records may be nonzero in both
// cases.
bool read_records(record_reader &reader, batch &b) {
    const record_reader::result got = reader.next(std::span(b.in.data(), b.capacity_records * reader.record_bytes()));
    b.records = got.records;
    return got.after == record_reader::state::more;
}

// The returned function holds a reference, so the reader must outlive it.
fill_function fill_from(record_reader &reader) {
    return [&reader](batch &b) { return read_records(reader, b); };
}

namespace {

// The reader thread: fills free batches until the input ends or the run stops.
void read_batches(shared_state &state, const fill_function &fill) {
    std::uint64_t first_record = 0;
    for (bool more = true; more;) {
        batch *b;
        {
            std::unique_lock lock(state.mutex);
            state.freed.wait(lock, [&] { return state.stop || !state.free.empty(); });
            if (state.stop) break;
            b = state.free.back();
            state.free.pop_back();
        }
        // Batches come back with the previous round's contents, so these fields are reset before
        // the source sees them. The fill may point data elsewhere.
        b->data = b->in.data();
        b->records = 0;
        b->runs.clear();
        b->events.clear();
        b->lost.clear();
        // Runs without the lock, so a slow read does not hold up the workers or delivery.
        more = fill(*b);
        std::lock_guard lock(state.mutex);
        // A batch without records still goes through if it carries events or lost runs, so that
        // these are delivered in their place in the stream.
        if (b->records != 0 || !b->events.empty() || !b->lost.empty()) {
            b->first_record = first_record;
            // Only queued batches take a number. Delivery waits for each number in turn, so a gap
            // would stall it.
            b->sequence = state.batches_read++;
            first_record += b->records;
            state.work.push_back(b);
            state.queued.notify_one();
        } else {
            state.free.push_back(b);
        }
    }
    // Set only after the last batch is queued, which makes batches_read final. Every worker must
    // wake to see that no more work comes, and the delivering thread may already have delivered
    // everything.
    std::lock_guard lock(state.mutex);
    state.input_finished = true;
    state.queued.notify_all();
    state.finished.notify_all();
}

// A worker thread: processes queued batches, in any order, into their slot by sequence.
void work_on_batches(shared_state &state, const process_function &process) {
    const std::size_t count = state.batches.size();
    for (;;) {
        batch *b;
        {
            std::unique_lock lock(state.mutex);
            state.queued.wait(lock, [&] { return state.stop || !state.work.empty() || state.input_finished; });
            // A stop abandons queued work, whereas the end of input lets the workers drain the
            // queue first.
            if (state.stop || state.work.empty()) return;
            b = state.work.front();
            state.work.pop_front();
        }
        b->counts = tally{};
        b->counts.records = b->records;
        for (const rs204::stream::lost_run &r : b->lost) b->counts.lost_packets += r.count;
        // Batches holding only events or lost runs skip processing but still reach their slot
        // below, since delivery waits for their sequence number.
        if (b->records != 0) process(*b);
        std::lock_guard lock(state.mutex);
        state.done[static_cast<std::size_t>(b->sequence % count)] = b;
        state.finished.notify_one();
    }
}

// The calling thread: delivers the processed batches in sequence until the input is done or a
// delivery fails, reporting progress while it waits.
pipeline_result deliver_batches(shared_state &state, std::size_t output_record_bytes, const deliver_function &deliver,
                                const pipeline_hooks &hooks) {
    const std::size_t count = state.batches.size();
    pipeline_result result;
    for (std::uint64_t next = 0;;) {
        batch *b = nullptr;
        const std::size_t slot = static_cast<std::size_t>(next % count);
        {
            std::unique_lock lock(state.mutex);
            // The second condition ends the run: with empty input, next and batches_read are both
            // 0 once the reader finishes.
            const auto ready = [&] {
                return state.done[slot] != nullptr || (state.input_finished && next == state.batches_read);
            };
            while (!ready()) {
                if (state.finished.wait_for(lock, hooks.tick, ready)) break;
                if (hooks.progress) {
                    // The progress hook runs unlocked so that the other threads can go on; ready
                    // is then checked again, as a batch may have arrived meanwhile.
                    lock.unlock();
                    hooks.progress(result.totals);
                    lock.lock();
                }
            }
            b = state.done[slot];
            // An empty slot after the wait means that the input is finished and everything read
            // has been delivered.
            if (b == nullptr) break;
            state.done[slot] = nullptr;
        }
        ++next;
        if (deliver) result.write_error = deliver(*b);
        // Leaves before the counts are added, so the totals and bytes_out exclude the failed
        // batch.
        if (result.write_error != 0) break;
        // Lost packets count as output too: 1000 records and 3 lost packets at 188 bytes make
        // 188564.
        result.bytes_out += (b->records + b->counts.lost_packets) * output_record_bytes;
        result.totals.add(b->counts);
        {
            // Only now may the reader refill the batch, as delivery has finished with its buffers.
            // With none free the reader waits, which bounds its lead.
            std::lock_guard lock(state.mutex);
            state.free.push_back(b);
            state.freed.notify_one();
        }
        if (hooks.progress) hooks.progress(result.totals);
    }
    return result;
}

}  // namespace

pipeline_result run_pipeline(const pipeline_shape &shape, const fill_function &fill, const process_function &process,
                             const deliver_function &deliver, const pipeline_hooks &hooks) {
    const std::size_t workers = shape.workers == 0 ? 1 : shape.workers;
    // One worker gets 4 batches by default, four workers get 10.
    const std::size_t count = shape.batches != 0 ? shape.batches : 2 * workers + 2;
    const std::size_t per_batch = shape.records_per_batch == 0 ? 1 : shape.records_per_batch;

    shared_state state;
    state.batches.resize(count);
    state.done.assign(count, nullptr);
    for (batch &b : state.batches) {
        b.capacity_records = per_batch;
        b.in = byte_buffer(per_batch * shape.input_record_bytes + shape.input_slack_bytes);
        b.out = byte_buffer(per_batch * shape.output_record_bytes);
        // The queues and slots hold pointers into state.batches, so that vector must not be
        // resized from here on.
        state.free.push_back(&b);
    }

    std::thread reading([&] { read_batches(state, fill); });
    std::vector<std::thread> pool;
    for (std::size_t i = 0; i < workers; ++i) pool.emplace_back([&] { work_on_batches(state, process); });
    const pipeline_result result = deliver_batches(state, shape.output_record_bytes, deliver, hooks);

    {
        // After a failed delivery the reader may be waiting for a free batch and the workers for
        // work; both must wake to see stop.
        std::lock_guard lock(state.mutex);
        state.stop = true;
        state.freed.notify_all();
        state.queued.notify_all();
    }
    // The reader may be blocked inside fill, where no condition reaches it. Setting stop first
    // ensures that it does not start another fill once this one returns.
    if (result.write_error != 0 && hooks.cancel_read) hooks.cancel_read();
    // The threads use state and the arguments by reference, so they must end before this function
    // returns.
    for (std::thread &t : pool) t.join();
    reading.join();
    return result;
}

}  // namespace rs204::cli
