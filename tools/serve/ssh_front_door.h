// What the server keeps for its SSH callers: the front program it starts
// once and passes each caller to (ssh_process.h), and the keys it hands it.
#pragma once
#include <string>

namespace serve {

struct SshFrontDoor {
  std::string Program;  // quorla-ssh-front
  int KeysFd = -1;      // the keys as the front reads them (tools/ssh_front/shared_keys.h)
  int CallersFd = -1;   // the server's end of the socketpair callers are passed on; -1 before the front starts
  int LoginSeconds = 60;
  bool ManyCallers = true;  // the front warms up first; not for the one caller of --stdin
};

}  // namespace serve
