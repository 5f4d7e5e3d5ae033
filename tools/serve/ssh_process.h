// The server's side of its SSH callers: the front program
// (quorla-ssh-front), started once with the keys and its end of a socketpair
// (and nothing else of the server's: no listener, no other caller, no node
// lock), to which each caller's connection is passed at accept with one end
// of a socketpair of its own (tools/ssh_front/passed_caller.h). The front
// forks a process for the caller, so the server's one-thread loop only ever
// sees the other end, a plain caller that first sends a note
// (tools/ssh_front/note.h). The caller's process ends with its connection
// and the front reaps it; the server reaps the front as it reaps doors, and
// starts it again when a caller finds it gone.
#pragma once
#include <string>

#include "tools/serve/caller.h"
#include "tools/serve/ssh_front_door.h"

namespace serve {

// Loads the host key (made when missing) and the allowed keys, hands them
// to a sealed file the front inherits, finds the front program (beside the
// server in a build tree, libexec/, else where the install put it) and
// starts it. False with the reason.
bool PrepareSshFrontDoor(const std::string& hostKey, const std::string& authorizedKeys,
                         const std::string& programDirectory, int loginSeconds, SshFrontDoor& front,
                         std::string& reason);

// Passes the connection to the front: answers the server's end of the
// caller's socketpair (non-blocking), or -1 with the reason; the
// connection is the front's (or closed) either way.
int StartSshProcess(SshFrontDoor& front, int connection, std::string& reason);

}  // namespace serve
