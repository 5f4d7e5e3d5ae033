// The server's side of an SSH caller's process: forked at accept with the
// connection and one end of a socketpair (and nothing else of the
// server's: no listener, no other caller, no node lock), so the server's
// one-thread loop only ever sees the other end, a plain caller that first
// sends a note (ssh_connection.h). The process ends with its connection;
// the server reaps it as it reaps doors.
#pragma once
#include <string>

#include "tools/serve/caller.h"

namespace serve {

// Answers the server's end of the socketpair (non-blocking), or -1 with the
// reason; the connection is the process's (or closed) either way.
int StartSshProcess(const ServeContext& context, int connection, std::string& reason);

}  // namespace serve
