#include "launch/node_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/own_directory.h"

namespace launch {

std::string NodeLockPath(const std::string& nodeDir, int node) {
  return nodeDir + "/node" + std::to_string(node) + ".lock";
}

NodeLockResult LockNode(const std::string& nodeDir, int node, int& fd, std::string& reason) {
  fd = -1;
  if (!host::MakeOwnDirectory(AT_FDCWD, nodeDir)) {
    reason = "cannot make " + nodeDir + ": " + std::strerror(errno);
    return NodeLockResult::Failed;
  }
  const std::string path = NodeLockPath(nodeDir, node);
  const int file = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (file < 0) {
    reason = "cannot open " + path + ": " + std::strerror(errno);
    return NodeLockResult::Failed;
  }
  if (flock(file, LOCK_EX | LOCK_NB) != 0) {
    close(file);
    return NodeLockResult::Busy;
  }
  fd = file;
  return NodeLockResult::Locked;
}

}  // namespace launch
