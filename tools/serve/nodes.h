// Node numbers for the door server's callers: one lock file per node in the
// node directory, held with flock by whoever runs a caller on that node. The
// lock belongs to the open file, which the door process inherits, so it is
// held exactly as long as the door (or the server, before the door starts)
// lives: a node whose process died is free again without any clean-up.
#pragma once
#include <string>

namespace serve {

// The lock file of node `node` in `nodeDir`.
std::string NodeLockPath(const std::string& nodeDir, int node);

struct NodeLock {
  int Node = 0;  // 0: none was free
  int Fd = -1;   // the locked file, closed on exec
};

// Takes the lowest node from 1 to `nodes` whose lock nobody holds, creating
// the node directory and lock files as needed. `reason` tells why there is
// none when a lock file cannot be made.
NodeLock LockFreeNode(const std::string& nodeDir, int nodes, std::string& reason);

}  // namespace serve
