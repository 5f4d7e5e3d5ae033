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

int FollowOwnLinks(const std::string& path, std::string& target) {
  target = path;
  for (int depth = 0; depth < MaxLinkDepth; ++depth) {
    struct stat link, dir;
    if (lstat(target.c_str(), &link) != 0) return errno == ENOENT ? DosOk : DosErrorFromErrno(errno);
    if (!S_ISLNK(link.st_mode)) return DosOk;
    const std::string parent = DirectoryOf(target);
    if (stat(parent.empty() ? "." : parent.c_str(), &dir) != 0) return DosErrorFromErrno(errno);
    if (link.st_uid != dir.st_uid) {
      Log("refused: " + target + " is a link made by user " + std::to_string(link.st_uid) +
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

}  // namespace pc
