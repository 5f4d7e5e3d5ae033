// A line over connected descriptors: a socket, a terminal or a pipe pair.
// The caller is there (DCD, DSR and CTS on) until end of file, a reset, a
// broken pipe or SIGHUP; DCD then drops for good.
#pragma once
#include "pc/line.h"

namespace host {

// Reads from `in`, writes to `out` (the same descriptor for a socket), both
// made non-blocking for the run; a terminal among them goes into raw mode.
// Close restores both and closes them when `owned`. Writes never raise
// SIGPIPE (the process ignores it from here on).
pc::Line OpenFdLine(int in, int out, bool owned);

}  // namespace host
