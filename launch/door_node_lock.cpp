// Taking and recording a door's node lock.
#include "launch/door_node_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/number.h"
#include "launch/node_lock.h"

namespace launch {
namespace {

// An open descriptor of this process on the file at path, or -1.
int DescriptorOn(const std::string& path) {
  struct stat wanted;
  if (stat(path.c_str(), &wanted) != 0) return -1;
  DIR* fds = opendir("/proc/self/fd");
  if (!fds) return -1;
  int found = -1;
  while (const dirent* entry = readdir(fds)) {
    unsigned long fd;
    struct stat info;
    if (!host::ParseWholeNumber(entry->d_name, 0, 1 << 20, fd) || static_cast<int>(fd) == dirfd(fds)) continue;
    if (fstat(static_cast<int>(fd), &info) == 0 && info.st_dev == wanted.st_dev && info.st_ino == wanted.st_ino) {
      found = static_cast<int>(fd);
      break;
    }
  }
  closedir(fds);
  return found;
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

bool HoldNodeLock(const std::string& nodeDir, int node, std::string& error) {
  const std::string path = NodeLockPath(nodeDir, node);
  int fd = DescriptorOn(path);
  if (fd >= 0) {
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
