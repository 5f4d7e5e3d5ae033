// Taking and recording a door's node lock.
#include "launch/door_node_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/number.h"
#include "launch/node_lock.h"

namespace launch {
namespace {

constexpr unsigned long MostDescriptor = 1 << 20;

// The descriptor `inherited` names, when it is open on the lock file at
// `path` and holds its lock (flock answers at once for the open file that
// holds it, and refuses while another does); else -1 with the reason.
int InheritedLock(const std::string& inherited, const std::string& path, std::string& reason) {
  unsigned long number;
  struct stat file, lock;
  const std::string shown = std::string(NodeLockVariable) + "=" + inherited + ": ";
  if (!host::ParseWholeNumber(inherited, 0, MostDescriptor, number))
    return reason = shown + "not a descriptor number", -1;
  const int fd = static_cast<int>(number);
  if (fstat(fd, &lock) != 0) return reason = shown + "the descriptor is not open", -1;
  if (stat(path.c_str(), &file) != 0 || file.st_dev != lock.st_dev || file.st_ino != lock.st_ino)
    return reason = shown + "the descriptor is not open on " + path, -1;
  if ((fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDWR || flock(fd, LOCK_EX | LOCK_NB) != 0)
    return reason = shown + "the descriptor does not hold the lock of " + path, -1;
  return fd;
}

void RecordHolder(int fd) {
  const std::string record = NodeHolderText();
  if (ftruncate(fd, 0) == 0) (void)!pwrite(fd, record.data(), record.size(), 0);
}

std::string Holder(const std::string& path) {
  NodeHolder holder;
  if (!ReadNodeHolder(path, holder)) return "another process";
  return "process " + std::to_string(holder.Pid) + (holder.Host.empty() ? "" : " on " + holder.Host);
}

}  // namespace

bool HoldNodeLock(const std::string& nodeDir, int node, const std::string& inherited, std::string& error) {
  const std::string path = NodeLockPath(nodeDir, node);
  int fd = -1;
  if (!inherited.empty()) {
    fd = InheritedLock(inherited, path, error);
    if (fd < 0) return false;
    // The server's lock: kept from programs the door starts (the order hook).
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    RecordHolder(fd);
    return true;
  }
  switch (LockNode(nodeDir, node, fd, error)) {
    case NodeLockResult::Locked:
      RecordHolder(fd);
      return true;  // held open until the process ends
    case NodeLockResult::Busy:
      error = "node " + std::to_string(node) + " is in use by " + Holder(path) + " (" + path + "): not started";
      return false;
    case NodeLockResult::Failed:
      break;
  }
  return false;
}

}  // namespace launch
