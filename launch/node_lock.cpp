/*
 * Takes and probes the flock that marks a node as in use, and handles the text naming its holder.
 * LockNode leaves that text alone; NodeHolderText makes it and ReadNodeHolder parses it back. The
 * text does not show that the lock is still held: ProbeNodeLock tells that.
 */
#include "launch/node_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/host_name.h"
#include "host/number.h"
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
  // No O_TRUNC: the file is opened before the lock is won, and a Busy attempt must not wipe the
  // holder's record.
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

std::string NodeHolderText() { return host::HostName() + " " + std::to_string(getpid()) + "\n"; }

// "alpha 4711\n" gives Host "alpha" and Pid 4711; "4711\n" gives an empty Host. The newline is
// required so that a half-written "alpha 47" is not taken for process 47.
bool ParseNodeHolder(std::string_view text, NodeHolder& holder) {
  if (!text.ends_with('\n')) return false;
  text.remove_suffix(1);
  const size_t space = text.find(' ');
  const std::string_view name = space == std::string_view::npos ? std::string_view() : text.substr(0, space);
  if (space != std::string_view::npos && !host::IsHostName(name)) return false;
  if (!host::ParseWholeNumber(space == std::string_view::npos ? text : text.substr(space + 1), 1, 1u << 30, holder.Pid))
    return false;
  holder.Host = name;
  return true;
}

bool ReadNodeHolder(const std::string& path, NodeHolder& holder) {
  char text[96];
  // O_NONBLOCK keeps a FIFO at this path from stalling the open.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  const ssize_t count = fd < 0 ? -1 : read(fd, text, sizeof text);
  if (fd >= 0) close(fd);
  return count > 0 && ParseNodeHolder(std::string_view(text, static_cast<size_t>(count)), holder);
}

NodeLockProbe ProbeNodeLock(const std::string& nodeDir, int node) {
  const int fd = open(NodeLockPath(nodeDir, node).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return NodeLockProbe::Unknown;
  // Shared, so that probes running together do not report each other as holders.
  const bool free = flock(fd, LOCK_SH | LOCK_NB) == 0;
  close(fd);  // lets the shared lock go
  return free ? NodeLockProbe::Free : NodeLockProbe::Held;
}

}  // namespace launch
