// SPDX-License-Identifier: MIT
#include "streams.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace rs204::cli {

namespace {

// Opens the descriptors a run reads and writes, and moves bytes through them. The open functions
// return a stream that closes its descriptor only if it owns it; standard input and output are
// borrowed and stay open. open_output needs the input stream already open, because it compares the
// two files before truncating. Failures to open or set up throw usage_error, while later calls
// report errno values: positive from close, truncate_regular and write_all, negative from the
// reader's function.
bool standard(const std::string &path) { return path.empty() || path == "-"; }

std::string reason(int error) { return std::strerror(error); }

}  // namespace

stream &stream::operator=(stream &&other) noexcept {
    if (this != &other) {
        // Releases the descriptor held so far before taking the other's. The move constructor also
        // comes through here, with fd_ still -1, so nothing is closed then.
        if (owned_ && fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        name_ = std::move(other.name_);
        owned_ = other.owned_;
        other.fd_ = -1;
        other.owned_ = false;
    }
    return *this;
}

stream::~stream() {
    if (owned_ && fd_ >= 0) ::close(fd_);
}

int stream::close() {
    if (!owned_ || fd_ < 0) return 0;
    const int result = ::close(fd_);
    // Forgetting the descriptor even when close failed keeps the destructor from closing the same
    // number again, which by then may belong to another file.
    fd_ = -1;
    owned_ = false;
    return result == 0 ? 0 : errno;
}

bool stream::is_terminal() const { return fd_ >= 0 && ::isatty(fd_) == 1; }

stream open_input(const std::string &path) {
    if (standard(path)) return stream(STDIN_FILENO, "standard input", false);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw usage_error("cannot open '" + path + "': " + reason(errno));
    // Ownership passes to the stream before the checks, so a throw below closes the descriptor.
    // The message is built first, while errno still holds the cause.
    stream opened(fd, path, true);
    struct stat info {};
    if (::fstat(fd, &info) != 0) throw usage_error("cannot examine '" + path + "': " + reason(errno));
    // Opening a directory read-only succeeds and only reading it fails, so it has to be turned
    // away here.
    if (S_ISDIR(info.st_mode)) throw usage_error("cannot read '" + path + "': " + reason(EISDIR));
    return opened;
}

stream open_output(const std::string &path, const stream &input) {
    if (standard(path)) {
        if (::isatty(STDOUT_FILENO) == 1)
            throw usage_error("refusing to write binary output to a terminal; redirect it or name an output file");
        return stream(STDOUT_FILENO, "standard output", false);
    }
    struct stat in_info {}, out_info {};
    // Must come before the open below, whose O_TRUNC would empty the input. Device and inode are
    // compared because links and different spellings can lead to one file. If the output does not
    // exist yet, stat fails and the check passes.
    if (::fstat(input.fd(), &in_info) == 0 && S_ISREG(in_info.st_mode) && ::stat(path.c_str(), &out_info) == 0 &&
        in_info.st_dev == out_info.st_dev && in_info.st_ino == out_info.st_ino)
        throw usage_error("'" + path + "' is the input file; writing it would destroy the input");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw usage_error("cannot open '" + path + "' for writing: " + reason(errno));
    stream opened(fd, path, true);
    // A path can name a terminal too, such as /dev/tty, which isatty can tell only from an open
    // descriptor.
    if (opened.is_terminal())
        throw usage_error("refusing to write binary output to a terminal ('" + path + "')");
    return opened;
}

stream open_report(const std::string &path, const char *what) {
    if (path == "-") return stream(STDOUT_FILENO, "standard output", false);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw usage_error("cannot open the " + std::string(what) + " '" + path + "' for writing: " + reason(errno));
    return stream(fd, path, true);
}

int truncate_regular(const stream &output, std::uint64_t bytes) {
    struct stat info {};
    if (output.fd() < 0 || ::fstat(output.fd(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    // Only ever shrinks: with bytes at 1000, a file of 1500 is cut to 1000, while one of 800 is
    // left alone, since ftruncate would pad it with zeros.
    if (static_cast<std::uint64_t>(info.st_size) <= bytes) return 0;
    return ::ftruncate(output.fd(), static_cast<off_t>(bytes)) == 0 ? 0 : errno;
}

std::optional<std::uint64_t> regular_size(const stream &input) {
    struct stat info {};
    if (input.fd() < 0 || ::fstat(input.fd(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

cancellable_reader::cancellable_reader(int fd) : fd_(fd) {
    if (::pipe2(wake_, O_CLOEXEC) != 0) throw usage_error(std::string("cannot create a pipe: ") + reason(errno));
}

cancellable_reader::~cancellable_reader() {
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void cancellable_reader::cancel() {
    const char byte = 0;
    // The byte is never read back, so the pipe stays readable and every later poll sees the
    // cancellation.
    while (::write(wake_[1], &byte, 1) < 0 && errno == EINTR) {
    }
}

read_function cancellable_reader::source() {
    return [this](std::uint8_t *buffer, std::size_t capacity) -> std::ptrdiff_t {
        // Waits for the first bytes; then takes whatever more is there at once (a pipe hands
        // out 64 KB at a time), so a fast pipe fills whole batches and a slow feed is not held.
        std::size_t filled = 0;
        while (filled < capacity) {
            pollfd waiting[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            // Blocks without limit only for the first byte. Once something is in the buffer, the
            // timeout of 0 just asks whether more is ready.
            const int ready = ::poll(waiting, 2, filled == 0 ? -1 : 0);
            if (ready < 0) return filled != 0 ? static_cast<std::ptrdiff_t>(filled) : -errno;
            // Tested before the input, so cancelling wins even when data is waiting. Bytes already
            // taken are delivered first, and the next call returns -ECANCELED.
            if (waiting[1].revents != 0) return filled != 0 ? static_cast<std::ptrdiff_t>(filled) : -ECANCELED;
            if (ready == 0) break;
            const ssize_t got = ::read(fd_, buffer + filled, capacity - filled);
            if (got <= 0) {
                if (filled != 0) break;  // the end or the error shows again on the next call
                return got < 0 ? -errno : 0;
            }
            filled += static_cast<std::size_t>(got);
        }
        return static_cast<std::ptrdiff_t>(filled);
    };
}

int write_all(int fd, const std::uint8_t *bytes, std::size_t length) {
    while (length != 0) {
        const ssize_t written = ::write(fd, bytes, length);
        if (written < 0) {
            // Nothing was written by an interrupted call, so the same bytes are tried again. Any
            // other error returns at once, possibly after part of the data has gone out.
            if (errno == EINTR) continue;
            return errno;
        }
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
    return 0;
}

}  // namespace rs204::cli
