// The caller's character set found out on a door's line (utf8=auto), before
// the program runs: the probe goes out through the line's filters, the
// answers come back through them and never reach the door. The wait runs
// in the machine's service loop, bounded by the probe's deadline; SIGHUP or
// a caller who hangs up ends it. Every other byte the caller sends
// meanwhile is kept, in order, as the door's type-ahead; past a bound the
// probe reads no more, and the rest waits on the line.
#pragma once
#include <optional>
#include <string>

#include "host/charset_probe.h"
#include "pc/line.h"

namespace host {

// Type-ahead kept at most while the probe runs.
constexpr size_t ProbeTypeAheadBytes = 4096;

struct LineCharsetFound {
  Charset Result = Charset::Cp437;
  // The UTF-8 filter for a caller whose terminal decodes UTF-8, for the
  // line nearest the device; none for code page 437.
  std::optional<pc::Filter> Filter;
  // What the caller typed during the probe, as the device takes it (through
  // Filter too).
  std::string TypeAhead;
};

// Logs what was chosen and why. The line itself gets no filter: the caller
// adds the one answered.
LineCharsetFound FindLineCharset(pc::Line& line);

}  // namespace host
