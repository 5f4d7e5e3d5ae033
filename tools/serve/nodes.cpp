// Lowest free node by the nodes' locks.
#include "tools/serve/nodes.h"

#include "launch/node_lock.h"

namespace serve {

NodeLock LockFreeNode(const std::string& nodeDir, int nodes, std::string& reason) {
  for (int node = 1; node <= nodes; ++node) {
    int fd = -1;
    switch (launch::LockNode(nodeDir, node, fd, reason)) {
      case launch::NodeLockResult::Locked: return {node, fd};
      case launch::NodeLockResult::Busy: break;
      case launch::NodeLockResult::Failed: return {};
    }
  }
  return {};
}

}  // namespace serve
