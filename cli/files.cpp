// SPDX-License-Identifier: MIT
#include "files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace rs204::cli {

namespace {

bool standard(const std::string &path) { return path.empty() || path == "-"; }

std::string reason(int error) { return std::strerror(error); }

bool standard_closed[3] = {false, false, false};

// The directory a path is in and its last name: "a/b" is "a" and "b", "b" is "." and "b".
std::pair<std::string, std::string> split_path(const std::string &path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The descriptor of this process a path names, through any symbolic links: /proc/self/fd/N,
// /proc/PID/fd/N with this PID, /dev/fd/N (/dev/stdout and /dev/stderr are links to these).
std::optional<int> own_descriptor(const std::string &path) {
    std::string at = path;
    const std::string own[] = {"/proc/self/fd/", "/proc/" + std::to_string(::getpid()) + "/fd/", "/dev/fd/"};
    for (int hops = 0; hops < 40; ++hops) {
        for (const std::string &prefix : own) {
            if (at.compare(0, prefix.size(), prefix) != 0 || at.size() == prefix.size()) continue;
            const std::string number = at.substr(prefix.size());
            if (number.find_first_not_of("0123456789") != std::string::npos || number.size() > 9) continue;
            return std::stoi(number);
        }
        struct stat info {};
        if (::lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return std::nullopt;
        std::string target(4096, '\0');
        const ssize_t length = ::readlink(at.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return std::nullopt;
        target.resize(static_cast<std::size_t>(length));
        at = target.front() == '/' ? target : split_path(at).first + "/" + target;
    }
    return std::nullopt;
}

// The path a chain of symbolic links ending nowhere names (a dangling link's file to be), or the
// path itself when it is no link.
std::string dangling_target(const std::string &path) {
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return at;
        std::string target(4096, '\0');
        const ssize_t length = ::readlink(at.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return at;
        target.resize(static_cast<std::size_t>(length));
        at = target.front() == '/' ? target : split_path(at).first + "/" + target;
    }
    return at;
}

// What a path will be written to or read from: an existing regular file by its device and inode;
// a path still to be created by its directory's device and inode and its name; nothing for
// devices, pipes and terminals, or a path whose directory does not exist either.
struct file_identity {
    dev_t device;
    ino_t inode;
    std::string name;
    bool operator==(const file_identity &) const = default;
};

std::optional<file_identity> identity_of(const path_use &use) {
    struct stat info {};
    if (standard(use.path)) {
        const int fd = use.written ? STDOUT_FILENO : STDIN_FILENO;
        if (standard_closed[fd] || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
        return file_identity{info.st_dev, info.st_ino, ""};
    }
    if (::stat(use.path.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) return std::nullopt;
        return file_identity{info.st_dev, info.st_ino, ""};
    }
    const auto [directory, name] = split_path(use.path);
    if (::stat(directory.c_str(), &info) != 0) return std::nullopt;
    return file_identity{info.st_dev, info.st_ino, name};
}

std::string described(const path_use &use) {
    const std::string shown = standard(use.path) ? (use.written ? "standard output" : "standard input") : "'" + use.path + "'";
    return shown + " (" + use.role + ")";
}

mode_t current_umask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// A name for a temporary file beside `destination`: .NAME.XXXXXX in its directory (mkostemp's pattern).
std::string temporary_pattern(const std::string &destination) {
    const auto [directory, name] = split_path(destination);
    return directory + (directory.back() == '/' ? "." : "/.") + name + ".XXXXXX";
}

// The output file of open_output and open_report; `failure` begins the message of a refusal.
file create_output(const std::string &path, const std::string &failure) {
    if (const std::optional<int> own = own_descriptor(path)) {
        // Written in place through the descriptor, as the shell's redirection set it up.
        if (*own <= STDERR_FILENO && standard_closed[*own]) throw usage_error(failure + ": the descriptor is closed");
        const int fd = ::fcntl(*own, F_DUPFD_CLOEXEC, 3);
        if (fd < 0) throw usage_error(failure + ": " + reason(errno));
        return file(fd, path, true);
    }
    struct stat info {};
    const bool exists = ::stat(path.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode)) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) throw usage_error(failure + ": " + reason(errno));
        return file(fd, path, true);
    }
    // Through a symbolic link, the file it names is replaced (or made, for a dangling link), and
    // the link stays.
    std::string destination = dangling_target(path);
    if (exists) {
        if (char *real = ::realpath(path.c_str(), nullptr)) {
            destination = real;
            std::free(real);
        }
    }
    const mode_t mode = exists ? info.st_mode & 0777 : 0666 & ~current_umask();
    // Unnamed where the file system can (and /proc can name it at the end); else named beside it.
    std::string temporary;
    int fd = ::access("/proc/self/fd", X_OK) == 0
                 ? ::open(split_path(destination).first.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600)
                 : -1;
    if (fd < 0) {
        temporary = temporary_pattern(destination);
        fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    }
    if (fd < 0) throw usage_error(failure + ": " + reason(errno));
    file opened(fd, path, temporary, destination, exists);
    if (exists) {
        // Root replacing another user's file keeps its owner; anyone else cannot, and need not.
        [[maybe_unused]] const int ignored = ::fchown(fd, info.st_uid, info.st_gid);
    }
    if (::fchmod(fd, mode) != 0) throw usage_error(failure + ": " + reason(errno));
    return opened;
}

}  // namespace

file &file::operator=(file &&other) noexcept {
    if (this != &other) {
        if (pending_)
            discard();
        else if (owned_ && fd_ >= 0)
            ::close(fd_);
        fd_ = other.fd_;
        name_ = std::move(other.name_);
        owned_ = other.owned_;
        temporary_ = std::move(other.temporary_);
        destination_ = std::move(other.destination_);
        pending_ = other.pending_;
        replaces_ = other.replaces_;
        partial_note_ = std::move(other.partial_note_);
        other.fd_ = -1;
        other.owned_ = false;
        other.pending_ = false;
        other.temporary_.clear();
    }
    return *this;
}

file::~file() {
    if (pending_)
        discard();
    else if (owned_ && fd_ >= 0)
        ::close(fd_);
}

void file::discard() {
    if (fd_ >= 0) ::close(fd_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    fd_ = -1;
    owned_ = false;
    pending_ = false;
    temporary_.clear();
}

// Gives the temporary file the name `path` (over a file there when `replace`, else failing with
// EEXIST); the descriptor is still open.  Returns 0 or the errno.
int file::place_at(const std::string &path, bool replace) {
    if (temporary_.empty()) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        if (!replace) return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
        // A link cannot replace: a named temporary first, renamed over the path at once.
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = temporary_pattern(path);
            for (std::size_t i = name.size() - 6; i < name.size(); ++i)
                name[i] = "abcdefghijklmnopqrstuvwxyz0123456789"[static_cast<unsigned>(std::rand()) % 36];
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
                if (errno == EEXIST) continue;
                return errno;
            }
            if (::rename(name.c_str(), path.c_str()) == 0) return 0;
            const int error = errno;
            ::unlink(name.c_str());
            return error;
        }
        return EEXIST;
    }
    if (replace) {
        if (::rename(temporary_.c_str(), path.c_str()) != 0) return errno;
        temporary_.clear();
        return 0;
    }
    if (::link(temporary_.c_str(), path.c_str()) != 0) return errno;
    ::unlink(temporary_.c_str());
    temporary_.clear();
    return 0;
}

int file::close(bool failed) {
    if (!owned_ || fd_ < 0) return 0;
    partial_note_.clear();
    if (!pending_) {
        const int error = ::close(fd_) == 0 ? 0 : errno;
        fd_ = -1;
        owned_ = false;
        return error;
    }
    struct stat info {};
    const bool empty = ::fstat(fd_, &info) == 0 && info.st_size == 0;
    if (failed && empty) {
        discard();
        return 0;
    }
    int error = 0;
    if (failed && replaces_) {
        const std::string partial = destination_ + ".partial";
        const int placed = place_at(partial, false);
        partial_note_ = placed == 0 ? "the partial output is in '" + partial + "'; '" + name_ + "' is as it was"
                                    : "the partial output was dropped ('" + partial + "' " +
                                          (placed == EEXIST ? "exists" : "cannot be made: " + reason(placed)) +
                                          "); '" + name_ + "' is as it was";
    } else {
        error = place_at(destination_, true);
    }
    // What a failed close leaves is not known to be written: the old file comes back instead.
    if (::close(fd_) != 0 && error == 0) error = errno;
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());  // (still named: not placed)
    temporary_.clear();
    owned_ = false;
    pending_ = false;
    return error;
}

bool file::is_terminal() const { return fd_ >= 0 && ::isatty(fd_) == 1; }

void hold_standard_descriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        standard_closed[fd] = true;
        // The lowest free descriptor: this one, as those below it are open by now.
        ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    }
}

void check_paths(const std::vector<path_use> &uses, bool force) {
    std::vector<std::optional<file_identity>> identities;
    for (const path_use &use : uses) identities.push_back(identity_of(use));
    for (std::size_t i = 0; i < uses.size(); ++i)
        for (std::size_t j = i + 1; j < uses.size(); ++j) {
            const path_use &a = uses[i], &b = uses[j];
            if (!a.written && !b.written) continue;
            if (a.written && b.written && standard(a.path) && standard(b.path)) continue;  // one descriptor, said elsewhere
            if (identities[i] && identities[j] && *identities[i] == *identities[j])
                throw usage_error(described(a) + " and " + described(b) +
                                  " are the same file: writing one would destroy the other");
        }
    if (force) return;
    for (const path_use &use : uses) {
        struct stat info {};
        if (use.written && !standard(use.path) && !own_descriptor(use.path) && ::stat(use.path.c_str(), &info) == 0 &&
            S_ISREG(info.st_mode))
            throw usage_error("'" + use.path + "' exists; use --force to replace it");
    }
}

file open_input(const std::string &path) {
    if (standard(path)) {
        if (standard_closed[STDIN_FILENO]) throw usage_error("standard input is closed: name the input file");
        // Packets typed at a console are never what was meant: the run would wait for them.
        if (::isatty(STDIN_FILENO) == 1)
            throw usage_error("refusing to read binary input from a terminal; redirect it or name an input file");
        return file(STDIN_FILENO, "standard input", false);
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw usage_error("cannot open '" + path + "': " + reason(errno));
    file opened(fd, path, true);
    if (opened.is_terminal()) throw usage_error("refusing to read binary input from a terminal ('" + path + "')");
    struct stat info {};
    if (::fstat(fd, &info) != 0) throw usage_error("cannot examine '" + path + "': " + reason(errno));
    if (S_ISDIR(info.st_mode)) throw usage_error("cannot read '" + path + "': " + reason(EISDIR));
    return opened;
}

file open_output(const std::string &path) {
    if (standard(path)) {
        if (standard_closed[STDOUT_FILENO]) throw usage_error("standard output is closed: name the output file");
        if (::isatty(STDOUT_FILENO) == 1)
            throw usage_error("refusing to write binary output to a terminal; redirect it or name an output file");
        return file(STDOUT_FILENO, "standard output", false);
    }
    file opened = create_output(path, "cannot open '" + path + "' for writing");
    if (opened.is_terminal())
        throw usage_error("refusing to write binary output to a terminal ('" + path + "')");
    return opened;
}

file open_report(const std::string &path, const char *what) {
    if (path == "-") {
        if (standard_closed[STDOUT_FILENO])
            throw usage_error("standard output is closed: name a file for the " + std::string(what));
        return file(STDOUT_FILENO, "standard output", false);
    }
    return create_output(path, "cannot open the " + std::string(what) + " '" + path + "' for writing");
}

int truncate_regular(const file &output, std::uint64_t bytes) {
    struct stat info {};
    if (output.fd() < 0 || ::fstat(output.fd(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    if (static_cast<std::uint64_t>(info.st_size) <= bytes) return 0;
    return ::ftruncate(output.fd(), static_cast<off_t>(bytes)) == 0 ? 0 : errno;
}

std::optional<std::uint64_t> regular_size(const file &input) {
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
            const int ready = ::poll(waiting, 2, filled == 0 ? -1 : 0);
            if (ready < 0) return filled != 0 ? static_cast<std::ptrdiff_t>(filled) : -errno;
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

int write_all(int fd, std::string_view text) {
    return write_all(fd, reinterpret_cast<const std::uint8_t *>(text.data()), text.size());
}

int write_all(int fd, const std::uint8_t *bytes, std::size_t length) {
    while (length != 0) {
        const ssize_t written = ::write(fd, bytes, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
    return 0;
}

}  // namespace rs204::cli
