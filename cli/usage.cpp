// SPDX-License-Identifier: MIT
#include "usage.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <vector>

#include <CLI/CLI.hpp>

#include "summary.h"

namespace rs204::cli {

namespace {

// Breaks help text into lines that fit a width, rewrites the parser's exceptions as one-line
// refusals and writes text to stdout with an exit status. wrapped picks an indent for each
// overlong line and leaves the breaking to wrap_line. refusal_message first finds the command the
// parse reached, then tries the exception types and the message's shape from the most specific to
// a plain fallback. It reads the parser's state, so it needs the same CLI::App that failed.
// Nothing is kept between calls.
constexpr std::size_t narrowest_help = 40;  // below it, descriptions would be a word a line

// The line's words after `indent`, laid out from `indent` on lines of at most `width` columns.
void wrap_line(const std::string &line, std::size_t indent, std::size_t width, std::string &out) {
    // The first `indent` characters are kept as they are, so an option's name and its padding
    // survive; after them, runs of spaces shrink to one.
    std::string current = line.substr(0, indent);
    std::istringstream words(line.substr(indent));
    bool first = true;
    for (std::string word; words >> word;) {
        // `first` lets a word longer than the line go out whole instead of leaving an empty line
        // before it. At width 40, a line of 35 takes a word of 4 (35 + 1 + 4 = 40) but not one of
        // 5.
        if (!first && current.size() + 1 + word.size() > width) {
            out += current + "\n";
            current = std::string(indent, ' ');
            first = true;
        }
        current += (first ? "" : " ") + word;
        first = false;
    }
    out += current + "\n";
}

// A message of CLI11's about one option: "--rate: '2' is outside 0 .. 1".
struct option_message {
    std::string option, message;
};

// Splits at the first ": ", provided the text starts with a dash and has no space before that
// colon; a sentence that merely contains a colon gives none.
std::optional<option_message> about_option(const std::string &what) {
    const std::size_t colon = what.find(": ");
    if (colon == std::string::npos || !what.starts_with('-') || what.find(' ') < colon) return std::nullopt;
    return option_message{what.substr(0, colon), what.substr(colon + 2)};
}

// The subcommand the parse got to, or the tool itself.
const CLI::App &command_of(const CLI::App &app) {
    // Without a filter, CLI11 returns just the subcommands that were parsed, so the list is empty
    // when no command was recognised.
    const std::vector<CLI::App *> chosen = app.get_subcommands();
    return chosen.empty() ? app : *chosen.front();
}

std::string command_names(const CLI::App &app) {
    // An empty filter selects every subcommand defined, parsed or not.
    const std::vector<const CLI::App *> subs = app.get_subcommands(std::function<bool(const CLI::App *)>{});
    std::string names;
    for (std::size_t i = 0; i < subs.size(); ++i)
        names += (i == 0 ? "" : i + 1 == subs.size() ? " or " : ", ") + subs[i]->get_name();
    return names;
}

// "rs204 decode" for decode, "rs204" for the tool.
std::string invocation(const CLI::App &app, const CLI::App &command) {
    // Compares addresses: command_of returns a reference to `app` itself when there is no
    // subcommand, so neither may be a copy.
    return &command == &app ? app.get_name() : app.get_name() + " " + command.get_name();
}

}  // namespace

std::size_t help_width() {
    winsize size{};
    // A terminal may report 0 columns when its size is unknown; that falls through to 80.
    if (isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return std::max<std::size_t>(size.ws_col, narrowest_help);
    return 80;
}

std::string wrapped(const std::string &text, std::size_t width, std::size_t column) {
    std::string out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.size() <= width) {
            out += line + "\n";
            continue;
        }
        // A line of spaces alone gives npos, which min turns into the line's length.
        const std::size_t leading = std::min(line.find_first_not_of(' '), line.size());
        // An option's line: its name padded to the column, then its description.
        const bool option = leading > 0 && line.size() > column && line[column - 1] == ' ' && line[column] != ' ' &&
                            column + narrowest_help / 2 <= width;
        // The description needs at least 20 columns: with column 30 and width 40, 30 + 20 > 40, so
        // the line wraps under its first word instead.
        const std::size_t indent = option ? column : leading;
        wrap_line(line, indent, width, out);
    }
    // Every line was given a newline above; the last one goes when the text had none.
    if (!text.empty() && text.back() != '\n') out.pop_back();
    return out;
}

std::string refusal_message(const CLI::Error &error, const CLI::App &app, int argc, const char *const *argv) {
    const CLI::App &command = command_of(app);
    const std::string help = "(" + invocation(app, command) + " --help lists " +
                             (&command == &app ? "the commands" : "its options") + ")";
    const std::string what = error.what();
    if (dynamic_cast<const CLI::ExtrasError *>(&error) != nullptr) {
        // "The following argument(s) was/were not expected: A B"
        const std::string extras = what.substr(what.find(": ") + 2);
        const std::string first = extras.substr(0, extras.find(' '));
        if (first.starts_with('-'))
            return "rs204: unknown option " + first + (&command == &app ? "" : " for " + command.get_name()) + " " + help;
        if (&command == &app) return "rs204: '" + first + "' is not a command: give " + command_names(app);
        std::string files;
        for (const CLI::Option *file : command.get_options([](const CLI::Option *o) { return o->get_positional(); }))
            files += (files.empty() ? "" : " and ") + file->get_name();
        return "rs204: '" + first + "' is one argument too many: " + command.get_name() + " takes " + files + " " + help;
    }
    // A command's own missing argument raises the same type, hence the test that no command was
    // reached.
    if (dynamic_cast<const CLI::RequiredError *>(&error) != nullptr && &command == &app) {
        // No command: none given, or an unknown word where it should be.
        if (argc > 1) {
            const std::string first = argv[1];
            if (first.starts_with('-')) return "rs204: unknown option " + first + " " + help;
            return "rs204: '" + first + "' is not a command: give " + command_names(app);
        }
        return "rs204: give a command: " + command_names(app) + " " + help;
    }
    if (const std::optional<option_message> about = about_option(what)) {
        // "--rate: 1 required P missing", or a validator's message.
        const std::size_t required = about->message.find(" required ");
        // For "1 required P missing" `required` is 1 and the first non-digit is at 1 too, so it
        // counts; `from` is 11 and 20 - 8 - 11 = 1 character is left, "P".
        const bool counted = required != 0 && about->message.find_first_not_of("0123456789") == required;
        if (counted && about->message.ends_with(" missing")) {
            const std::size_t from = required + std::strlen(" required ");
            return "rs204: " + about->option + " needs a value, " +
                   about->message.substr(from, about->message.size() - std::strlen(" missing") - from);
        }
        return "rs204: " + about->option + " " + about->message;
    }
    std::string plain = what;
    // tolower is undefined for negative values, which a plain char may hold.
    if (!plain.empty()) plain[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(plain[0])));
    return "rs204: " + plain + " " + help;
}

int print_to_stdout(const std::string &text) {
    // Cleared so that an old EPIPE is not taken for this write's failure.
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    // fwrite may only fill the buffer, so a full disk can first show at the flush.
    if (std::fflush(stdout) == 0 && written && !std::ferror(stdout)) return exit_ok;
    if (errno == EPIPE) return exit_broken_pipe;
    // EIO stands in when the stream reports an error but errno was left at 0.
    std::fprintf(stderr, "rs204: cannot write to stdout: %s\n", std::strerror(errno != 0 ? errno : EIO));
    return exit_error;
}

}  // namespace rs204::cli
