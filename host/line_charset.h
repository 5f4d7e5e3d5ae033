// The caller's character set found out on a door's line (utf8=auto), before
// the program runs: the probe goes out through the line's filters, the
// answers come back through them and never reach the door, and the UTF-8
// filter is added when the caller's terminal decodes UTF-8. The wait runs
// in the machine's service loop, bounded by the probe's deadline; SIGHUP or
// a caller who hangs up ends it. Other bytes the caller sends meanwhile are
// dropped: the door has asked nothing yet.
#pragma once
#include "host/charset_probe.h"
#include "pc/line.h"

namespace host {

// Logs what was chosen and why; answers the choice.
Charset FindLineCharset(pc::Line& line);

}  // namespace host
