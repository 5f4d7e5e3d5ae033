// Starting a program of the server's own (a door, the SSH front): in a
// session of its own, so a Ctrl-C at the server's terminal reaches the
// server alone, with no signal blocked, and its standard input and output
// on /dev/null (standard error is the server's, for the log).
#pragma once
#include <sys/types.h>

namespace serve {

// posix_spawn's answer: 0 with `pid` set, else the error number.
int SpawnDetached(const char* program, char* const argv[], char* const envp[], pid_t& pid);

}  // namespace serve
