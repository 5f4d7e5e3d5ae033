// Directories of this user's alone, and the drop file made anew in one.
#include "tools/serve/state_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/own_directory.h"

namespace serve {
namespace {

// Reads errno, so it belongs right after the call that failed.
std::string Failure(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

int OpenNodeDirectory(const std::string& path, std::string& reason) {
  return host::OpenOwnDirectory(AT_FDCWD, path, path, true, reason);
}

std::string DropFilePath(const std::string& nodeDir, int node) {
  return nodeDir + "/serve" + std::to_string(node) + "/door32.sys";
}

bool WriteDropFile(const std::string& nodeDir, int node, const std::string& text, std::string& reason) {
  const int top = OpenNodeDirectory(nodeDir, reason);
  if (top < 0) return false;
  const std::string name = "serve" + std::to_string(node);
  // Opened relative to top, so serveN is looked up in the very directory just checked, even if the
  // path has been renamed meanwhile.
  const int dir = host::OpenOwnDirectory(top, name, nodeDir + "/" + name, false, reason);
  close(top);
  if (dir < 0) return false;
  const std::string path = DropFilePath(nodeDir, node);
  // Unlinking removes a link itself and leaves its target alone. ENOENT is the ordinary case of a
  // node's first drop file.
  if (unlinkat(dir, "door32.sys", 0) != 0 && errno != ENOENT) {
    reason = Failure("cannot replace", path);
    close(dir);
    return false;
  }
  // O_EXCL makes the open fail if any file or link has taken the name since the unlink.
  const int fd = openat(dir, "door32.sys", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  close(dir);
  if (fd < 0) {
    reason = Failure("cannot write", path);
    return false;
  }
  const bool whole = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // close comes first in the condition so that the descriptor is released after a short write too.
  if (close(fd) != 0 || !whole) {
    reason = Failure("cannot write", path);
    return false;
  }
  return true;
}

}  // namespace serve
