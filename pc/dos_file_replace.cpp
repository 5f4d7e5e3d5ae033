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

// A leading dot and a second dot: no DOS program can name this file.
std::string TemporaryPrefix(const std::string& target) {
  const std::string dir = DirectoryOf(target);
  return dir + "." + target.substr(dir.size()) + ".tmp-";
}

int SyncDirectory(const std::string& dir) {
  int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return DosErrorFromErrno(errno);
  int error = fsync(fd) != 0 ? DosErrorFromErrno(errno) : DosOk;
  close(fd);
  return error;
}

enum class Outcome { Done, Failed, NotHere };

// The crash-safe way: a temporary file beside the target that takes the old
// file's owner, group and mode (when `old` is given), reaches the disk, and
// replaces it in one rename, which never follows a link at the name. With
// `keepExisting` the rename refuses a name that is taken (80). It cannot
// serve (NotHere, nothing changed) where the directory takes no new file or
// the owner cannot be given back. A failed write leaves the target.
Outcome ReplaceThroughTemporary(const std::string& target, const struct stat* old, bool keepExisting,
                                std::string_view bytes, int& error) {
  const std::string temp = TemporaryPrefix(target) + std::to_string(getpid());
  unlink(temp.c_str());  // left by an earlier run that had our pid
  int fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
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
  if (!error) {
    const int moved = keepExisting ? renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE)
                                   : rename(temp.c_str(), target.c_str());
    if (moved != 0) error = errno == EEXIST ? FileAlreadyExists : NoteFileFailure("rename", target, DosErrorFromErrno(errno), errno);
  }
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
  int fd = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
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
  if (int error = FollowOwnLinks(hostPath, target)) return error;
  struct stat st;
  const bool exists = lstat(target.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return DosErrorFromErrno(errno);
  if (exists) {
    if (int error = CheckFileAccess(st, true)) return error;
  }
  // A second name would keep the old bytes after a rename.
  if (exists && st.st_nlink > 1) return RewriteInPlace(target, bytes);
  int error = DosOk;
  if (ReplaceThroughTemporary(target, exists ? &st : nullptr, false, bytes, error) == Outcome::NotHere)
    return RewriteInPlace(target, bytes);
  return error;
}

int WriteWholeFile(std::string_view dosPath, std::string_view bytes) {
  std::string host;
  if (int error = HostPath(dosPath, host)) return error;
  return ReplaceFileContents(host, bytes);
}

int WriteNewFile(std::string_view dosPath, std::string_view bytes, NewFile placement) {
  std::string host;
  if (int error = HostPath(dosPath, host)) return error;
  int error = DosOk;
  ReplaceThroughTemporary(host, nullptr, placement == NewFile::BesideExisting, bytes, error);
  return error;
}

namespace {

// Removes ".NAME.tmp-<digits>" in a host directory for each NAME `ofName`
// accepts, and nothing else.
void RemoveTemporaries(const std::string& dir, bool (*ofName)(std::string_view name, std::string_view wanted),
                       std::string_view wanted) {
  constexpr std::string_view Mark = ".tmp-";
  DIR* listing = opendir(dir.empty() ? "." : dir.c_str());
  if (!listing) return;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    const size_t mark = name.rfind(Mark);
    if (!name.starts_with('.') || mark == std::string_view::npos || mark + Mark.size() == name.size()) continue;
    if (name.substr(mark + Mark.size()).find_first_not_of("0123456789") != std::string_view::npos) continue;
    if (!ofName(name.substr(1, mark - 1), wanted)) continue;
    unlinkat(dirfd(listing), entry->d_name, 0);
  }
  closedir(listing);
}

bool SameName(std::string_view name, std::string_view wanted) { return name == wanted; }

// "NNNNNNNN.msg": eight or more digits, as the message writer names texts.
bool TextName(std::string_view name, std::string_view) {
  return name.size() >= 12 && name.ends_with(".msg") &&
         name.substr(0, name.size() - 4).find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

void RemoveLeftoverTemporaries(std::string_view dosPath) {
  std::string host, target;
  if (HostPath(dosPath, host) != DosOk || FollowOwnLinks(host, target) != DosOk) return;
  const std::string dir = DirectoryOf(target);
  RemoveTemporaries(dir, SameName, std::string_view(target).substr(dir.size()));
}

void RemoveLeftoverTextTemporaries(std::string_view dosDirectory) {
  std::string host;
  if (HostPath(dosDirectory, host) != DosOk) return;
  RemoveTemporaries(host + "/", TextName, "");
}

}  // namespace pc
