// Writing a whole small file back: through a temporary file and a rename
// where that keeps the file as the other programs know it, else in place.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "pc/dos_error.h"
#include "pc/dos_file.h"
#include "pc/dos_file_host.h"
#include "pc/dos_path.h"

namespace pc {
namespace {

constexpr int MaxLinkDepth = 40;  // as the kernel follows

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// A leading dot and a second dot: no DOS program can name this file.
std::string TemporaryPrefix(const std::string& target) {
  const std::string dir = DirectoryOf(target);
  return dir + "." + target.substr(dir.size()) + ".tmp-";
}

// The file a chain of symbolic links ends at (the path itself when it is no
// link, or names nothing yet).
int FollowLinks(const std::string& path, std::string& target) {
  target = path;
  for (int depth = 0; depth < MaxLinkDepth; ++depth) {
    struct stat st;
    if (lstat(target.c_str(), &st) != 0) return errno == ENOENT ? DosOk : DosErrorFromErrno(errno);
    if (!S_ISLNK(st.st_mode)) return DosOk;
    char link[4096];
    ssize_t n = readlink(target.c_str(), link, sizeof link - 1);
    if (n < 0) return DosErrorFromErrno(errno);
    std::string next(link, static_cast<size_t>(n));
    target = next.starts_with('/') ? next : DirectoryOf(target) + next;
  }
  return PathNotFound;
}

int SyncDirectory(const std::string& dir) {
  int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return DosErrorFromErrno(errno);
  int error = fsync(fd) != 0 ? DosErrorFromErrno(errno) : DosOk;
  close(fd);
  return error;
}

enum class Outcome { Done, Failed, NotHere };

// The crash-safe way: a temporary file beside the target that takes its
// owner, group and mode, reaches the disk, and replaces it in one rename. It
// cannot serve (NotHere, nothing changed) where the directory takes no new
// file or the owner cannot be given back. A failed write leaves the target.
Outcome ReplaceThroughTemporary(const std::string& target, const struct stat* old,
                                std::string_view bytes, int& error) {
  const std::string temp = TemporaryPrefix(target) + std::to_string(getpid());
  unlink(temp.c_str());  // left by an earlier run that had our pid
  int fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = DosErrorFromErrno(errno);
    return old && (errno == EACCES || errno == EPERM) ? Outcome::NotHere : Outcome::Failed;
  }
  NoteHostFileOpen(fd, temp);
  if (old && fchown(fd, old->st_uid, old->st_gid) != 0) {
    CloseHostFile(fd);
    unlink(temp.c_str());
    return Outcome::NotHere;
  }
  error = old && fchmod(fd, old->st_mode & 07777) != 0 ? DosErrorFromErrno(errno) : DosOk;
  if (!error) error = WriteAll(fd, bytes.data(), bytes.size());
  if (!error && fsync(fd) != 0) error = DosErrorFromErrno(errno);
  int closed = CloseHostFile(fd);
  if (!error) error = closed;
  if (!error && rename(temp.c_str(), target.c_str()) != 0) error = DosErrorFromErrno(errno);
  if (error) {
    unlink(temp.c_str());
    return Outcome::Failed;
  }
  error = SyncDirectory(DirectoryOf(target));
  return error ? Outcome::Failed : Outcome::Done;
}

// One write over the old bytes from the start, the file cut to the new
// length only after it, and an fsync: the file keeps its owner, group, mode,
// links and every other name it has.
int RewriteInPlace(const std::string& target, std::string_view bytes) {
  int fd = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return DosErrorFromErrno(errno);
  NoteHostFileOpen(fd, target);
  struct stat st;
  int error = fstat(fd, &st) != 0 ? DosErrorFromErrno(errno) : CheckFileAccess(st, true);
  size_t done = 0;
  while (!error && done < bytes.size()) {
    ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) error = n < 0 ? DosErrorFromErrno(errno) : DiskWriteFault;
    else done += static_cast<size_t>(n);
  }
  if (!error && st.st_size > static_cast<off_t>(bytes.size()) &&
      ftruncate(fd, static_cast<off_t>(bytes.size())) != 0)
    error = DosErrorFromErrno(errno);
  if (!error && fsync(fd) != 0) error = DosErrorFromErrno(errno);
  int closed = CloseHostFile(fd);
  return error ? error : closed;
}

}  // namespace

int ReplaceFileContents(const std::string& hostPath, std::string_view bytes) {
  std::string target;
  if (int error = FollowLinks(hostPath, target)) return error;
  struct stat st;
  const bool exists = stat(target.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return DosErrorFromErrno(errno);
  if (exists) {
    if (int error = CheckFileAccess(st, true)) return error;
  }
  // A second name would keep the old bytes after a rename.
  if (exists && st.st_nlink > 1) return RewriteInPlace(target, bytes);
  int error = DosOk;
  if (ReplaceThroughTemporary(target, exists ? &st : nullptr, bytes, error) == Outcome::NotHere)
    return RewriteInPlace(target, bytes);
  return error;
}

int WriteWholeFile(std::string_view dosPath, std::string_view bytes) {
  std::string host;
  if (int error = HostPath(dosPath, host)) return error;
  return ReplaceFileContents(host, bytes);
}

void RemoveLeftoverTemporaries(std::string_view dosPath) {
  std::string host, target;
  if (HostPath(dosPath, host) != DosOk || FollowLinks(host, target) != DosOk) return;
  const std::string dir = DirectoryOf(target);
  const std::string prefix = TemporaryPrefix(target).substr(dir.size());
  DIR* listing = opendir(dir.empty() ? "." : dir.c_str());
  if (!listing) return;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(prefix) || name.size() == prefix.size()) continue;
    if (name.substr(prefix.size()).find_first_not_of("0123456789") != std::string_view::npos) continue;
    unlinkat(dirfd(listing), entry->d_name, 0);
  }
  closedir(listing);
}

}  // namespace pc
