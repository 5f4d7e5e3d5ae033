// UTF-8 on a line, for callers on UTF-8, VT100-style terminals. Going out,
// each CP437 byte becomes its screen glyph in UTF-8 (CR, LF, BS, BEL, ESC,
// TAB and FF stay controls). Coming in, UTF-8
// becomes CP437; a character without a CP437 byte is dropped. The door (and
// its capture file) keeps the CP437 bytes.
#pragma once
#include "pc/line.h"

namespace host {

pc::Filter Utf8Filter();

}  // namespace host
