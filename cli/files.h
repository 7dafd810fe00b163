// SPDX-License-Identifier: MIT
// Opening the tool's input and output, and writing to them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "record_reader.h"

namespace rs204::cli {

// An error meant for the user: the message says what failed and why.
class usage_error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A file descriptor opened for the tool, closed on destruction unless it is stdin/stdout.  An
// output file is written to a temporary file beside its path (unnamed where the file system has
// O_TMPFILE, so that a killed run leaves nothing visible), which close() puts in place; a file
// destroyed without close() removes its temporary file, leaving the path as it was.
class file {
  public:
    file() = default;
    file(int fd, std::string name, bool owned) : fd_(fd), name_(std::move(name)), owned_(owned) {}
    // An owned descriptor on a temporary file that close() puts at `destination`: `temporary` is
    // its name, or empty for an unnamed (O_TMPFILE) one; `replaces` says a file is there now.
    file(int fd, std::string name, std::string temporary, std::string destination, bool replaces)
        : fd_(fd), name_(std::move(name)), owned_(true), temporary_(std::move(temporary)),
          destination_(std::move(destination)), pending_(true), replaces_(replaces) {}
    file(file &&other) noexcept { *this = std::move(other); }
    file &operator=(file &&other) noexcept;
    file(const file &) = delete;
    file &operator=(const file &) = delete;
    ~file();

    int fd() const { return fd_; }
    bool replaces_a_file() const { return pending_ && replaces_; }  // closing it puts it over one
    const std::string &name() const { return name_; }  // for messages: the path, or "standard input"/"standard output"
    bool is_terminal() const;
    // Closes an owned descriptor now; returns 0 or the errno (for example a full disk).  An output
    // written to a temporary file goes over its path, unless `failed` (an error or a signal): then
    // a file at the path stays as it was, and what was written, if anything, goes to NAME.partial
    // beside it (unless a file of that name exists: then it is dropped), or to the path when there
    // was no file there; partial_note() says which.
    int close(bool failed = false);
    // After close(true): what became of the partial output, for the run's message ("" if none),
    // handed over once.
    std::string take_partial_note() { return std::exchange(partial_note_, {}); }

  private:
    void discard();
    int place_at(const std::string &path, bool replace);

    int fd_ = -1;
    std::string name_;
    bool owned_ = false;
    std::string temporary_, destination_;  // the temporary file's name (empty: unnamed) and its path
    bool pending_ = false;                 // a temporary file not yet put in place or removed
    bool replaces_ = false;                // a file was at destination_ when it was opened
    std::string partial_note_;
};

// Opens /dev/null on whichever of descriptors 0, 1 and 2 are closed, so that no file the tool
// opens takes their place; "-" for a standard stream that was closed is then refused.  Call first.
void hold_standard_descriptors();

// One path a run reads or writes: "-" is stdin or stdout; role names it in messages ("the input", "--json").
struct path_use {
    std::string path;
    std::string role;
    bool written = false;
};

// Before anything is opened for writing: refuses (usage_error) two uses of one file, compared by
// device and inode whatever their names (a path still to be created by its directory and name),
// one of them written; then an existing regular file to be written, unless force.
// Devices, pipes and terminals are not files that writing destroys: they are not compared.
void check_paths(const std::vector<path_use> &uses, bool force);

// "-" or "" is stdin.  Refuses what cannot be opened and directories.
file open_input(const std::string &path);

// "-" or "" is stdout.  Refuses a terminal.  A regular file, or a path that does not exist yet, is
// written to a temporary file beside it (beside the file a symbolic link names, a dangling one
// too: the link stays), which takes the old file's permissions; a device or a pipe is written
// directly, and a path that names one of the run's own descriptors (/dev/stdout, /proc/self/fd/N,
// /dev/fd/N, or a link to one) is written in place through that descriptor, as a shell's
// redirection left it (appending after >>).
file open_output(const std::string &path);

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

// "-" is stdout; anything else is opened as open_output does, now, before any input is read, so
// that an unwritable summary or log stops the run before it starts.
file open_report(const std::string &path, const char *what);

// Cuts a regular file back to `bytes` (after a failed write or an interruption, so that it holds
// the whole records the summary reports); does nothing to pipes and devices.  Returns 0 or errno.
int truncate_regular(const file &output, std::uint64_t bytes);

// The size of a regular file, for progress; nothing for pipes and devices.
std::optional<std::uint64_t> regular_size(const file &input);

// Writes every byte, retrying short writes and interrupted calls; returns 0 or the errno.
int write_all(int fd, const std::uint8_t *bytes, std::size_t length);
int write_all(int fd, std::string_view text);

}  // namespace rs204::cli
