// Directories of this user's alone, and the drop file made anew in one.
#include "tools/serve/state_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace serve {
namespace {

std::string Failure(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// Makes `name` under `parent` when missing and opens it; `follow` false
// refuses a link in its place.
int OpenOwn(int parent, const std::string& name, const std::string& shown, bool follow, std::string& reason) {
  if (mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) {
    reason = Failure("cannot make", shown);
    return -1;
  }
  const int fd = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
  if (fd < 0) {
    reason = errno == ELOOP || errno == ENOTDIR ? shown + " is not a real directory (a link or another file)"
                                                : Failure("cannot open", shown);
    return -1;
  }
  struct stat info;
  if (fstat(fd, &info) != 0) {
    reason = Failure("cannot look at", shown);
  } else if (info.st_uid != geteuid()) {
    reason = shown + " belongs to another user (uid " + std::to_string(info.st_uid) + ")";
  } else if (info.st_mode & (S_IWGRP | S_IWOTH)) {
    reason = shown + " may be written by other users: refusing to use it";
  } else {
    return fd;
  }
  close(fd);
  return -1;
}

}  // namespace

int OpenNodeDirectory(const std::string& path, std::string& reason) {
  return OpenOwn(AT_FDCWD, path, path, true, reason);
}

std::string DropFilePath(const std::string& nodeDir, int node) {
  return nodeDir + "/serve" + std::to_string(node) + "/door32.sys";
}

bool WriteDropFile(const std::string& nodeDir, int node, const std::string& text, std::string& reason) {
  const int top = OpenNodeDirectory(nodeDir, reason);
  if (top < 0) return false;
  const std::string name = "serve" + std::to_string(node);
  const int dir = OpenOwn(top, name, nodeDir + "/" + name, false, reason);
  close(top);
  if (dir < 0) return false;
  const std::string path = DropFilePath(nodeDir, node);
  if (unlinkat(dir, "door32.sys", 0) != 0 && errno != ENOENT) {
    reason = Failure("cannot replace", path);
    close(dir);
    return false;
  }
  const int fd = openat(dir, "door32.sys", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  close(dir);
  if (fd < 0) {
    reason = Failure("cannot write", path);
    return false;
  }
  const bool whole = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (close(fd) != 0 || !whole) {
    reason = Failure("cannot write", path);
    return false;
  }
  return true;
}

}  // namespace serve
