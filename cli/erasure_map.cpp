// SPDX-License-Identifier: MIT
#include "erasure_map.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "bus_guard.h"
#include "files.h"
#include "interleaved_position.h"

namespace rs204::cli {

// Maps a file of erasure flags read-only, once it proves to be a regular file exactly as long as
// the input, and serves flags by offset. The constructor counts the nonzero flags once; lookups
// then read the map directly and check no bounds. The descriptor stays open beside the map so that
// cut_to() can compare the file's present length with the mapped one.
erasure_map::erasure_map(const std::string &path, std::uint64_t input_bytes) : path_(path) {
    // Without waiting: a named pipe would block open() until a writer came, and is refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw usage_error("cannot open the erasure map '" + path + "': " + std::strerror(errno));
    struct stat about {};
    // The destructor does not run when a constructor throws, so each failing path closes fd
    // itself.
    if (::fstat(fd, &about) != 0 || !S_ISREG(about.st_mode)) {
        ::close(fd);
        throw usage_error("the erasure map '" + path + "' is not a regular file (it is read by offset, not as a stream)");
    }
    size_ = static_cast<std::uint64_t>(about.st_size);
    if (size_ != input_bytes) {
        ::close(fd);
        throw usage_error("the erasure map '" + path + "' holds " + std::to_string(size_) +
                          " flags but the input has " + std::to_string(input_bytes) +
                          " bytes: the map needs one flag per input byte");
    }
    // mmap refuses a length of zero, so an empty map keeps map_ null and fd_ at -1, which cut_to()
    // and the destructor test.
    if (size_ != 0) {
        void *map = size_ <= SIZE_MAX ? ::mmap(nullptr, static_cast<std::size_t>(size_), PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
        // Kept before close(), which may change errno.
        const int error = errno;
        if (map == MAP_FAILED) {
            ::close(fd);
            throw usage_error("cannot map the erasure map '" + path + "': " + std::strerror(error));
        }
        map_ = static_cast<const std::uint8_t *>(map);
        fd_ = fd;  // kept, to see the file cut short
        // Guarded before the count below, which already reads every page and could meet a cut
        // file.
        guard_mapping(map_, static_cast<std::size_t>(size_));
        flags_set_ = static_cast<std::uint64_t>(
            std::count_if(map_, map_ + size_, [](std::uint8_t flag) { return flag != 0; }));
    } else {
        ::close(fd);
    }
}

std::optional<std::uint64_t> erasure_map::cut_to() const {
    struct stat about {};
    // With 4080 flags mapped, a file now of 2040 bytes gives 2040; an equal or longer file, or a
    // failed fstat, gives nothing.
    if (fd_ < 0 || ::fstat(fd_, &about) != 0 || static_cast<std::uint64_t>(about.st_size) >= size_) return std::nullopt;
    return static_cast<std::uint64_t>(about.st_size);
}

erasure_map::~erasure_map() {
    if (map_ == nullptr) return;
    // Unguarded while the range is still mapped; afterwards another mapping could take the address
    // and its faults be mistaken for this one's.
    unguard_mapping(map_);
    ::munmap(const_cast<std::uint8_t *>(map_), static_cast<std::size_t>(size_));
    ::close(fd_);
}

std::span<const std::uint8_t> erasure_map::at(std::uint64_t offset, std::size_t bytes) const {
    return {map_ + offset, bytes};
}

void erasure_map::block_flags(std::uint64_t offset, bool deinterleaved,
                              std::span<std::uint8_t, RS204_BLOCK_BYTES> flags) const {
    if (!deinterleaved) {
        std::memcpy(flags.data(), map_ + offset, flags.size());
        return;
    }
    // Takes the whole map, as a de-interleaved block's bytes lie scattered through the input, not
    // in 204 consecutive places.
    rs204::stream::gather_deinterleaved(std::span(map_, static_cast<std::size_t>(size_)), offset, flags);
}

}  // namespace rs204::cli
