// The check a sysop runs before the first caller pays: the settings file and
// everything it points at, as the user the door runs as.
#pragma once
#include <string>
#include <vector>

namespace launch {

// The problems of the settings file at `configPath` and of the door program
// at `doorProgram`, one line each "PATH: reason" (none: all is well): the
// file reads; the message area, node and unfiled directories exist, are
// writable and take locks; the order hook can be run; the sysop socket
// directory can hold the nodes' sockets; the log file can be appended to;
// the door program can be run.
std::vector<std::string> CheckSettings(const std::string& configPath, const std::string& doorProgram);

// Prints the problems on standard error, or "PATH: all is well" on standard
// output after the notes on a message area that other hosts may share
// (launch/shared_area.h); answers the exit code, 0 when all is well and 1
// when not. An empty `doorProgram` is this very program.
int CheckSettingsFile(const std::string& configPath, const std::string& doorProgram);

}  // namespace launch
