// Judging and making directories of this user's alone.
#include "host/own_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {
namespace {

std::string Failure(const std::string& what, const std::string& shown) {
  return what + " " + shown + ": " + std::strerror(errno);
}

int Open(int parent, const std::string& name, const std::string& shown, bool follow, std::string& reason) {
  const int fd = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
  if (fd < 0)
    reason = errno == ELOOP || errno == ENOTDIR ? shown + " is not a real directory (a link or another file)"
                                                : Failure("cannot open", shown);
  return fd;
}

// mkdirat of `name`, 0700 whatever the umask: true when made or there.
bool Make(int parent, const std::string& name) {
  // The umask may take the owner's own bits too: what this user makes is
  // 0700 exactly, with no moment of another mode (the door and the server
  // each run one thread).
  const mode_t mask = umask(077);
  const bool made = mkdirat(parent, name.c_str(), 0700) == 0;
  const int error = errno;
  umask(mask);
  errno = error;
  return made || errno == EEXIST;
}

}  // namespace

std::string OwnDirectoryRefusal(int fd, const std::string& shown) {
  struct stat info;
  if (fstat(fd, &info) != 0) return Failure("cannot look at", shown);
  if (!S_ISDIR(info.st_mode)) return shown + " is not a real directory (a link or another file)";
  if (info.st_uid != geteuid()) return shown + " belongs to another user (uid " + std::to_string(info.st_uid) + ")";
  if (info.st_mode & (S_IWGRP | S_IWOTH)) return shown + " may be written by other users: refusing to use it";
  return "";
}

bool MakeOwnDirectory(int parent, const std::string& name) {
  struct stat info;
  return fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 || Make(parent, name);
}

int OpenOwnDirectory(int parent, const std::string& name, const std::string& shown, bool follow,
                     std::string& reason) {
  // Nearly always there already: made only when the open finds nothing.
  int fd = Open(parent, name, shown, follow, reason);
  if (fd < 0 && errno == ENOENT) {
    if (!Make(parent, name)) {
      reason = Failure("cannot make", shown);
      return -1;
    }
    fd = Open(parent, name, shown, follow, reason);
  }
  if (fd < 0) return -1;
  reason = OwnDirectoryRefusal(fd, shown);
  if (reason.empty()) return fd;
  close(fd);
  return -1;
}

std::string ExistingDirectoryRefusal(int parent, const std::string& name, const std::string& shown) {
  struct stat info;
  if (fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) return "";
  std::string reason;
  const int fd = Open(parent, name, shown, false, reason);
  if (fd < 0) return reason;
  reason = OwnDirectoryRefusal(fd, shown);
  close(fd);
  return reason;
}

}  // namespace host
