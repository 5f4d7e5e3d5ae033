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

// The directory whose files are a scratch copy (device and inode, so any
// path that names it counts): their write-backs need not reach the disk.
struct ScratchDirectory {
  bool Set = false;
  dev_t Device = 0;
  ino_t Inode = 0;
};
ScratchDirectory Scratch;

bool InScratchDirectory(const std::string& target) {
  if (!Scratch.Set) return false;
  const std::string dir = DirectoryOf(target);
  struct stat st;
  return stat(dir.empty() ? "." : dir.c_str(), &st) == 0 && st.st_dev == Scratch.Device && st.st_ino == Scratch.Inode;
}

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

// The filesystem has no such call or flag (ENOTSUP is EOPNOTSUPP on Linux).
bool Unsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EPERM; }

// The bytes under a name that must be free, created exclusively: for a
// filesystem that can neither rename without replacing nor link. A failed
// write removes the file again.
int WriteUnderFreeName(const std::string& target, std::string_view bytes, bool sync) {
  int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EEXIST ? FileAlreadyExists : NoteFileFailure("create", target, DosErrorFromErrno(errno), errno);
  NoteHostFileOpen(fd, target);
  int error = WriteAll(fd, bytes.data(), bytes.size());
  if (!error && sync && fsync(fd) != 0) error = NoteFileFailure("sync", target, DosErrorFromErrno(errno), errno);
  const int closed = CloseHostFile(fd);
  if (!error) error = closed;
  if (error) unlink(target.c_str());
  return error;
}

// Gives the temporary file a name that must be free (80 when it is taken):
// renameat2 without replacing, else a hard link (which refuses a taken name
// too) and the temporary name removed, else the bytes written again under
// the name itself. The temporary file is gone afterwards either way.
int MoveToFreeName(const std::string& temp, const std::string& target, std::string_view bytes, bool sync) {
  int error = DosOk;
  if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return DosOk;
  if (errno == EEXIST) error = FileAlreadyExists;
  else if (!Unsupported(errno)) error = NoteFileFailure("rename", target, DosErrorFromErrno(errno), errno);
  else if (link(temp.c_str(), target.c_str()) == 0) error = DosOk;
  else if (errno == EEXIST) error = FileAlreadyExists;
  else if (!Unsupported(errno)) error = NoteFileFailure("link", target, DosErrorFromErrno(errno), errno);
  else error = WriteUnderFreeName(target, bytes, sync);
  unlink(temp.c_str());
  return error;
}

// The crash-safe way: a temporary file beside the target that takes the old
// file's owner, group and mode (when `old` is given), reaches the disk, and
// replaces it in one rename, which never follows a link at the name. With
// `keepExisting` a name that is taken is refused (80): MoveToFreeName. It cannot
// serve (NotHere, nothing changed) where the directory takes no new file or
// the owner cannot be given back. A failed write leaves the target.
// With `sync` false nothing is forced to the disk: the rename still keeps a
// failed write from leaving a truncated file.
Outcome ReplaceThroughTemporary(const std::string& target, const struct stat* old, bool keepExisting, bool sync,
                                std::string_view bytes, int& error) {
  const std::string temp = TemporaryPrefix(target) + std::to_string(getpid());
  int fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST) {  // left by an earlier run that had our pid
    unlink(temp.c_str());
    fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  }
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
  if (!error && sync && fsync(fd) != 0) error = DosErrorFromErrno(errno);
  int closed = CloseHostFile(fd);
  if (!error) error = closed;
  if (!error && keepExisting) {
    error = MoveToFreeName(temp, target, bytes, sync);
  } else if (!error && rename(temp.c_str(), target.c_str()) != 0) {
    error = NoteFileFailure("rename", target, DosErrorFromErrno(errno), errno);
  }
  if (error) {
    unlink(temp.c_str());
    return Outcome::Failed;
  }
  if (sync) error = SyncDirectory(DirectoryOf(target));
  return error ? Outcome::Failed : Outcome::Done;
}

// One write over the old bytes from the start, the file cut to the new
// length only after it, and an fsync unless `sync` is false: the file keeps
// its owner, group, mode, links and every other name it has.
int RewriteInPlace(const std::string& target, bool sync, std::string_view bytes) {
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
  if (!error && sync && fsync(fd) != 0) error = DosErrorFromErrno(errno);
  int closed = CloseHostFile(fd);
  return error ? error : closed;
}

}  // namespace

namespace {

// ReplaceFileContents, with what is known of the path's entry.
int ReplaceKnownFile(const std::string& hostPath, HostEntry entry, std::string_view bytes) {
  std::string target;
  if (int error = FollowOwnLinks(hostPath, target, entry)) return error;
  const struct stat& st = entry.Info;
  const bool exists = entry.Exists;
  if (exists) {
    if (int error = CheckFileAccess(st, true)) return error;
  }
  const bool sync = !InScratchDirectory(target);
  // A second name would keep the old bytes after a rename.
  if (exists && st.st_nlink > 1) return RewriteInPlace(target, sync, bytes);
  int error = DosOk;
  if (ReplaceThroughTemporary(target, exists ? &st : nullptr, false, sync, bytes, error) == Outcome::NotHere)
    return RewriteInPlace(target, sync, bytes);
  return error;
}

}  // namespace

int ReplaceFileContents(const std::string& hostPath, std::string_view bytes) {
  return ReplaceKnownFile(hostPath, HostEntry{}, bytes);
}

void SetScratchDirectory(const std::string& hostDirectory) {
  struct stat st;
  Scratch = {};
  if (stat(hostDirectory.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) Scratch = {true, st.st_dev, st.st_ino};
}

void ClearScratchDirectory() { Scratch = {}; }

int WriteWholeFile(std::string_view dosPath, std::string_view bytes) {
  std::string host;
  HostEntry entry;
  if (int error = HostPath(dosPath, host, entry)) return error;
  return ReplaceKnownFile(host, entry, bytes);
}

int WriteNewFile(std::string_view dosPath, std::string_view bytes) {
  std::string host;
  if (int error = HostPath(dosPath, host)) return error;
  int error = DosOk;
  ReplaceThroughTemporary(host, nullptr, true, true, bytes, error);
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
  HostEntry entry;
  if (HostPath(dosPath, host, entry) != DosOk || FollowOwnLinks(host, target, entry) != DosOk) return;
  const std::string dir = DirectoryOf(target);
  RemoveTemporaries(dir, SameName, std::string_view(target).substr(dir.size()));
}

void RemoveLeftoverTextTemporaries(std::string_view dosDirectory) {
  std::string host;
  if (HostPath(dosDirectory, host) != DosOk) return;
  RemoveTemporaries(host + "/", TextName, "");
}

}  // namespace pc
