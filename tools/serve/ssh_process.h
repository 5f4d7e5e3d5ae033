// The server's side of an SSH caller's session: the session program
// (quorla-ssh-front) spawned at accept with the connection, one end of a
// socketpair and the keys, each passed by its number on the command line
// (and nothing else of the server's: no listener, no other caller, no node
// lock), so the server's one-thread loop only ever sees the other end, a
// plain caller that first sends a note (tools/ssh_front/note.h). The
// session ends with its connection; the server reaps it as it reaps doors.
#pragma once
#include <string>

#include "tools/serve/caller.h"
#include "tools/serve/ssh_front_door.h"

namespace serve {

// Loads the host key (made when missing) and the allowed keys, hands them
// to a sealed file the sessions inherit, and finds the session program:
// beside the server in a build tree (libexec/), else where the install put
// it. False with the reason.
bool PrepareSshFrontDoor(const std::string& hostKey, const std::string& authorizedKeys,
                         const std::string& programDirectory, SshFrontDoor& front, std::string& reason);

// Answers the server's end of the socketpair (non-blocking), or -1 with the
// reason; the connection is the session's (or closed) either way.
int StartSshProcess(const ServeContext& context, int connection, std::string& reason);

}  // namespace serve
