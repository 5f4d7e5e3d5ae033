// Lowest free node by flock on per-node lock files.
#include "tools/serve/nodes.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace serve {

std::string NodeLockPath(const std::string& nodeDir, int node) {
  return nodeDir + "/node" + std::to_string(node) + ".lock";
}

NodeLock LockFreeNode(const std::string& nodeDir, int nodes, std::string& reason) {
  if (mkdir(nodeDir.c_str(), 0700) != 0 && errno != EEXIST) {
    reason = "cannot make " + nodeDir + ": " + std::strerror(errno);
    return {};
  }
  for (int node = 1; node <= nodes; ++node) {
    const std::string path = NodeLockPath(nodeDir, node);
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
      reason = "cannot open " + path + ": " + std::strerror(errno);
      return {};
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return {node, fd};
    close(fd);
  }
  return {};
}

}  // namespace serve
