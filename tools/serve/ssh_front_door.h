// What the server keeps for its SSH callers: the session program it spawns
// for each (ssh_process.h) and the keys every session is handed.
#pragma once
#include <string>

namespace serve {

struct SshFrontDoor {
  std::string Program;  // quorla-ssh-front
  int KeysFd = -1;      // the keys as every session reads them (tools/ssh_front/shared_keys.h)
};

}  // namespace serve
