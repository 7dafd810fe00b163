// SPDX-License-Identifier: MIT
// Opening the tool's input and output, and writing to them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "record_reader.h"

namespace rs204::cli {

// An error meant for the user: the message says what failed and why.
class usage_error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A file descriptor opened for the tool, closed on destruction unless it is stdin/stdout.
class stream {
  public:
    stream() = default;
    stream(int fd, std::string name, bool owned) : fd_(fd), name_(std::move(name)), owned_(owned) {}
    stream(stream &&other) noexcept { *this = std::move(other); }
    stream &operator=(stream &&other) noexcept;
    stream(const stream &) = delete;
    stream &operator=(const stream &) = delete;
    ~stream();

    int fd() const { return fd_; }
    const std::string &name() const { return name_; }  // for messages: the path, or "standard input"/"standard output"
    bool is_terminal() const;
    int close();  // closes an owned descriptor now; returns 0 or the errno (for example a full disk)

  private:
    int fd_ = -1;
    std::string name_;
    bool owned_ = false;
};

// "-" or "" is stdin.  Refuses what cannot be opened and directories.
stream open_input(const std::string &path);

// "-" or "" is stdout.  Refuses a terminal and the input file itself (which truncating would
// destroy); creates or truncates a file only after these checks.
stream open_output(const std::string &path, const stream &input);

// Reads a descriptor for a record_reader; cancel(), from any thread, makes a read that waits for
// input (an idle pipe or terminal) return -ECANCELED at once, and every later one too.
class cancellable_reader {
  public:
    explicit cancellable_reader(int fd);
    cancellable_reader(const cancellable_reader &) = delete;
    cancellable_reader &operator=(const cancellable_reader &) = delete;
    ~cancellable_reader();

    read_function source();
    void cancel();
    int wake_fd() const { return wake_[1]; }  // writing a byte here is cancel(), from a signal handler too

  private:
    int fd_;
    int wake_[2] = {-1, -1};
};

// "-" is stdout; anything else is created or truncated now, before any input is read, so that an
// unwritable summary or log stops the run before it starts.
stream open_report(const std::string &path, const char *what);

// Cuts a regular file back to `bytes` (after a failed write or an interruption, so that it holds
// the whole records the summary reports); does nothing to pipes and devices.  Returns 0 or errno.
int truncate_regular(const stream &output, std::uint64_t bytes);

// The size of a regular file, for progress; nothing for pipes and devices.
std::optional<std::uint64_t> regular_size(const stream &input);

// Writes every byte, retrying short writes and interrupted calls; returns 0 or the errno.
int write_all(int fd, const std::uint8_t *bytes, std::size_t length);

}  // namespace rs204::cli
