// SPDX-License-Identifier: MIT
// Fuzz target: the tool's record reader over a source that returns chunks of any length, retries
// and errors as the input says.  Input: byte 0 picks the record size (bit 0: 188 or 204 bytes) and
// the output capacity (bits 1-2: 1..4 records); then a script of reads, each a control byte c:
//   c = 0    the read fails with EINTR (retried by the reader)   c = 255  EAGAIN (retried)
//   c = 254  the read fails with EIO (ends the stream)           c = 253  returns capacity + 1
//   else     returns the next min(c, capacity, bytes left) script bytes, as data
// and the end of the script is the end of the input.  Whatever the chunking, the records must be
// the stream's bytes in order, the leftover must be reported with its offset, an error must carry
// its errno, and every buffer is allocated to its exact size.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "fuzz_check.h"
#include "record_reader.h"

using rs204::cli::record_reader;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const std::size_t record = data[0] & 1 ? 204 : 188;
    const std::size_t capacity_records = 1 + ((data[0] >> 1) & 3);
    std::size_t cursor = 1;
    std::vector<uint8_t> stream;  // every data byte the source delivered, in order
    bool failed = false, overran = false;

    record_reader reader(record, [&](uint8_t *buffer, std::size_t capacity) -> std::ptrdiff_t {
        FUZZ_REQUIRE(capacity > 0, "read asked for 0 bytes");
        if (cursor >= size) return 0;
        const uint8_t control = data[cursor++];
        if (control == 0) return -EINTR;
        if (control == 255) return -EAGAIN;
        if (control == 254) return failed = true, -EIO;
        if (control == 253) return overran = true, static_cast<std::ptrdiff_t>(capacity + 1);
        std::size_t n = control;
        if (n > capacity) n = capacity;
        if (n > size - cursor) n = size - cursor;
        if (n == 0) return 0;
        std::memcpy(buffer, data + cursor, n);  // the whole of buffer[0, capacity) must be writable
        std::memset(buffer + n, 0xA5, capacity - n);
        stream.insert(stream.end(), data + cursor, data + cursor + n);
        cursor += n;
        return static_cast<std::ptrdiff_t>(n);
    });

    const std::size_t out_bytes = capacity_records * record;
    const auto out = std::make_unique<uint8_t[]>(out_bytes);
    std::vector<uint8_t> records;  // everything the reader returned
    record_reader::state after = record_reader::state::more;
    for (std::size_t calls = 0; after == record_reader::state::more; calls++) {
        FUZZ_REQUIRE(calls <= size + 1, "the reader does not make progress");
        record_reader::result r{};
        try {
            r = reader.next({out.get(), out_bytes});
        } catch (const std::logic_error &) {
            FUZZ_REQUIRE(overran, "logic_error without a read returning too much");
            return 0;
        }
        FUZZ_REQUIRE(!overran, "a read returning more than asked was accepted");
        FUZZ_REQUIRE(r.records <= capacity_records, "%zu records for room of %zu", r.records, capacity_records);
        FUZZ_REQUIRE(r.records > 0 || r.after != record_reader::state::more, "no records, yet more to come");
        records.insert(records.end(), out.get(), out.get() + r.records * record);
        after = r.after;
    }

    FUZZ_REQUIRE(records.size() <= stream.size() && std::equal(records.begin(), records.end(), stream.begin()),
                 "the records are not the stream's bytes in order");
    FUZZ_REQUIRE(reader.bytes_consumed() == stream.size(), "consumed %llu of %zu bytes",
                 static_cast<unsigned long long>(reader.bytes_consumed()), stream.size());
    FUZZ_REQUIRE(reader.records_returned() * record == records.size(), "records_returned is off");
    if (after == record_reader::state::error) {
        FUZZ_REQUIRE(failed && reader.error_code() == EIO, "error %d without the EIO read", reader.error_code());
        FUZZ_REQUIRE(!reader.trailing_partial(), "a trailing partial record reported after an error");
    } else {
        FUZZ_REQUIRE(!failed && reader.error_code() == 0, "the EIO read did not end the stream as an error");
        FUZZ_REQUIRE(records.size() == stream.size() / record * record, "whole records lost at the end");
        const std::size_t rest = stream.size() % record;
        const auto partial = reader.trailing_partial();
        FUZZ_REQUIRE(rest == 0 ? !partial : partial && partial->offset == records.size() && partial->length == rest,
                     "trailing partial record misreported (%zu bytes left)", rest);
    }
    const record_reader::result again = reader.next({out.get(), out_bytes});
    FUZZ_REQUIRE(again.records == 0 && again.after == after, "the reader did not stay finished");
    return 0;
}
