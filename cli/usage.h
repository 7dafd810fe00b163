// SPDX-License-Identifier: MIT
// What the tool says about its command line: the help wrapped to the terminal, the version, and
// the parser's refusals in plain words, each line starting "rs204: ".
#pragma once

#include <cstddef>
#include <string>

namespace CLI {
class App;
class Error;
}  // namespace CLI

namespace rs204::cli {

// The width the help is wrapped to: the terminal's when stdout is one, 80 otherwise (a pipe, a
// file, a man page generator).
std::size_t help_width();

// `text` with each line longer than `width` broken between words.  The rest of an option's
// description goes on in the description column, `column` (CLI11's), other lines under their
// first word; a single word longer than the line stays whole.
std::string wrapped(const std::string &text, std::size_t width, std::size_t column);

// The message for a command line the parser refused (not a call for help or the version): what
// is wrong in plain words, "rs204: " first.  `app` is the tool's parser after the failed parse.
std::string refusal_message(const CLI::Error &error, const CLI::App &app, int argc, const char *const *argv);

// Writes the help or the version to stdout: the exit status, 0 when all of it was written and
// flushed, otherwise 1 with the reason on stderr (a full disk, /dev/full), or 141 for a pipe
// closed downstream.
int print_to_stdout(const std::string &text);

}  // namespace rs204::cli
