// A pseudo-terminal for a terminal program to attach to: a symbolic link at
// a path names its slave. The caller is there (DCD on) while a program holds
// the slave open; DSR and CTS stay on. The link goes at Close.
#pragma once
#include <string>

#include "pc/line.h"

namespace host {

// Makes the pseudo-terminal (raw, nobody attached yet) and the link; a
// stale link at the path is replaced, anything else there is refused.
bool OpenPtyLine(const std::string& link, pc::Line& line, std::string& reason);

}  // namespace host
