// SPDX-License-Identifier: MIT
#include "progress.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace rs204::cli {

// Turns the running totals into a status line on stderr, in a form that suits where stderr goes.
// choose_progress_style picks the form, and update() and clear() branch on the one their object
// holds. The two share shown_length_: update() records how much text stands on the terminal, and
// clear() erases that much and resets it to 0.
progress_style choose_progress_style(std::optional<bool> asked, bool quiet, bool stderr_is_terminal, const char *term) {
    // An explicit true overrides quiet; `asked == false` does not match an unset optional.
    if (asked == false || (!asked && (quiet || !stderr_is_terminal))) return progress_style::none;
    if (!stderr_is_terminal) return progress_style::lines;
    const bool dumb = term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0;
    return dumb ? progress_style::plain : progress_style::ansi;
}

void progress_line::update(const tally &totals, std::uint64_t bytes_in) {
    const clock::time_point now = clock::now();
    // last_ starts equal to start_, so nothing is drawn in the first 500 ms and seconds below
    // cannot be 0.
    if (style_ == progress_style::none || now - last_ < std::chrono::milliseconds(500)) return;
    last_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = static_cast<double>(bytes_in) / seconds;
    char text[200];
    int length = std::snprintf(text, sizeof text, "  %llu %s, %llu uncorrectable, %.1f MB/s",
                               static_cast<unsigned long long>(totals.records), record_name(what_),
                               static_cast<unsigned long long>(totals.uncorrectable), rate / 1e6);
    if (input_bytes_ && *input_bytes_ > 0 && rate > 0 && length > 0) {
        // The subtraction is unsigned, so input that outgrew its stated size counts as 0 left
        // instead of wrapping.
        const double left = static_cast<double>(*input_bytes_ > bytes_in ? *input_bytes_ - bytes_in : 0) / rate;
        length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), ", %.1f%%, %.0f s left",
                                100.0 * static_cast<double>(bytes_in) / static_cast<double>(*input_bytes_), left);
    }
    const std::string line(text, static_cast<std::size_t>(std::max(length, 0)));
    switch (style_) {
    case progress_style::ansi:
        std::fprintf(stderr, "\r\033[K%s", line.c_str());
        break;
    case progress_style::plain: {
        // After 60 characters, a line of 52 needs 8 spaces to hide the old tail.
        const std::size_t cover = shown_length_ > line.size() ? shown_length_ - line.size() : 0;
        std::fprintf(stderr, "\r%s%s", line.c_str(), std::string(cover, ' ').c_str());
        break;
    }
    case progress_style::lines:
        std::fprintf(stderr, "%s\n", line.c_str());
        // Skips recording the length, so clear() leaves finished log lines alone.
        return;
    case progress_style::none:
        return;
    }
    shown_length_ = line.size();
}

void progress_line::clear() {
    if (shown_length_ == 0) return;
    if (style_ == progress_style::ansi) std::fprintf(stderr, "\r\033[K");
    if (style_ == progress_style::plain) std::fprintf(stderr, "\r%s\r", std::string(shown_length_, ' ').c_str());
    shown_length_ = 0;
}

}  // namespace rs204::cli
