// SPDX-License-Identifier: MIT
// A fixed-size, page-aligned byte buffer, allocated once and reused (reads and writes of whole
// pages copy fastest, and nothing is zeroed that is about to be overwritten).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>

namespace rs204::cli {

class byte_buffer {
  public:
    static constexpr std::size_t alignment = 4096;

    byte_buffer() = default;
    explicit byte_buffer(std::size_t size) : size_(size) {
        if (size == 0) return;
        const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
        bytes_.reset(static_cast<std::uint8_t *>(std::aligned_alloc(alignment, rounded)));
        if (!bytes_) throw std::bad_alloc();
    }

    std::uint8_t *data() { return bytes_.get(); }
    const std::uint8_t *data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }
    std::span<std::uint8_t> span() { return {bytes_.get(), size_}; }

  private:
    struct release {
        void operator()(std::uint8_t *p) const { std::free(p); }
    };
    std::unique_ptr<std::uint8_t, release> bytes_;
    std::size_t size_ = 0;
};

}  // namespace rs204::cli
