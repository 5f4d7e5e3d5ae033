// Where a program finds the sysop's settings file when no --config names one.
#pragma once
#include <string>

namespace host {

// quorla.conf in the current directory when it is there, else the installed
// one of this program's prefix when that is there (/etc/quorla/quorla.conf
// for a program in /usr/bin, PREFIX/etc/quorla/quorla.conf for one in
// PREFIX/bin), else quorla.conf (whose absence the reader reports).
std::string DefaultSettingsPath();

// The same rule, for a program at `program` with `here` the current
// directory's quorla.conf: the choice without looking at this process.
std::string DefaultSettingsPathFor(const std::string& program, bool here);

}  // namespace host
