// Which symbolic links the door follows for a file it writes: only one owned
// by the owner of the directory it stands in, as a BBS links its own door
// file. A link another user made (in a directory others can write, even a
// sticky one) is never followed: the write is refused with a log line.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "pc/dos_error.h"
#include "pc/dos_file_host.h"
#include "pc/log.h"

namespace pc {
namespace {

constexpr int MaxLinkDepth = 40;  // as the kernel follows

}  // namespace

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

int FollowOwnLinks(const std::string& path, std::string& target, HostEntry& entry) {
  target = path;
  for (int depth = 0; depth < MaxLinkDepth; ++depth) {
    if (!entry.Known) {
      entry.Exists = lstat(target.c_str(), &entry.Info) == 0;
      if (!entry.Exists && errno != ENOENT) return DosErrorFromErrno(errno);
      entry.Known = true;
    }
    if (!entry.Exists || !S_ISLNK(entry.Info.st_mode)) return DosOk;
    const uid_t linkOwner = entry.Info.st_uid;
    entry = {};
    const std::string parent = DirectoryOf(target);
    struct stat dir;
    if (stat(parent.empty() ? "." : parent.c_str(), &dir) != 0) return DosErrorFromErrno(errno);
    if (linkOwner != dir.st_uid) {
      Log("refused: " + target + " is a link made by user " + std::to_string(linkOwner) +
          ", not by its directory's owner; it is not followed");
      return NoteFileFailure("follow", target, AccessDenied, ELOOP);
    }
    char text[4096];
    ssize_t n = readlink(target.c_str(), text, sizeof text - 1);
    if (n < 0) return DosErrorFromErrno(errno);
    std::string next(text, static_cast<size_t>(n));
    target = next.starts_with('/') ? next : parent + next;
  }
  return NoteFileFailure("follow", target, PathNotFound, ELOOP);
}

int StatHostPath(const std::string& hostPath, const HostEntry& entry, struct stat& st) {
  if (entry.Known && entry.Exists && !S_ISLNK(entry.Info.st_mode)) return st = entry.Info, 0;
  return stat(hostPath.c_str(), &st);
}

}  // namespace pc
