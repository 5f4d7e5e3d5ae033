// Node numbers for the door server's callers, taken by the nodes' locks.
#pragma once
#include <string>

namespace serve {

struct NodeLock {
  int Node = 0;  // 0: none was free
  int Fd = -1;   // the locked file, closed on exec
};

// Takes the lowest node from 1 to `nodes` whose lock nobody holds, creating
// the node directory and lock files as needed. `reason` tells why there is
// none when a lock file cannot be made.
NodeLock LockFreeNode(const std::string& nodeDir, int nodes, std::string& reason);

}  // namespace serve
