// SPDX-License-Identifier: MIT
#include "head_first.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace rs204::cli {

// Reads the start of the input into head_, then replays it through source() before passing reads
// on to the rest. read_head has to run before the source is read, since it overwrites head_.
int head_first::read_head(std::size_t bytes) {
    head_.resize(bytes);
    std::size_t filled = 0;
    while (filled < bytes) {
        const std::ptrdiff_t got = rest_(head_.data() + filled, bytes - filled);
        if (got == -EINTR || got == -EAGAIN) continue;
        if (got <= 0) {
            // Cut to what arrived, so that source() does not replay the zero fill.
            head_.resize(filled);
            return got < 0 ? static_cast<int>(-got) : 0;
        }
        filled += static_cast<std::size_t>(got);
    }
    return 0;
}

read_function head_first::source() {
    return [this](std::uint8_t *buffer, std::size_t capacity) -> std::ptrdiff_t {
        if (given_ < head_.size()) {
            const std::size_t n = std::min(capacity, head_.size() - given_);
            std::memcpy(buffer, head_.data() + given_, n);
            given_ += n;
            return static_cast<std::ptrdiff_t>(n);
        }
        return rest_(buffer, capacity);
    };
}

}  // namespace rs204::cli
