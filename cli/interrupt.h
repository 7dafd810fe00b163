// SPDX-License-Identifier: MIT
// SIGINT and SIGTERM end a run cleanly instead of killing it: the handler only records the signal
// and wakes the reader (through a pipe, which is async-signal-safe), so the blocks in flight are
// finished, whole records written, and the summary reported.  A second signal kills as usual.
#pragma once

namespace rs204::cli {

// Installs the handlers (and ignores SIGPIPE: a closed output is seen as EPIPE); wake_fd is written one byte when a signal arrives (or -1 for none).
void catch_interrupts(int wake_fd);
// The signal caught so far, or 0.
int caught_signal();
const char *signal_name(int signal);  // "SIGINT", "SIGTERM"

}  // namespace rs204::cli
