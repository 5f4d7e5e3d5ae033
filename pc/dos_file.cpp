// What the typed and the text files share: opening host files with DOS's
// checks, whole writes and reads, close, the files a program has open, and
// the one-name directory search.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <unordered_map>

#include "pc/dos_error.h"
#include "pc/dos_file.h"
#include "pc/dos_file_host.h"
#include "pc/dos_path.h"

namespace pc {

// The program's open host files, each with the host path it was opened on.
static std::unordered_map<int, std::string> openFiles;

void NoteHostFileOpen(int fd, std::string hostPath) { openFiles[fd] = std::move(hostPath); }

const std::string* HostPathOfHandle(int fd) {
  auto open = openFiles.find(fd);
  return open != openFiles.end() ? &open->second : nullptr;
}

void CloseAllFiles() {
  for (const auto& [fd, path] : openFiles) close(fd);
  openFiles.clear();
}

int CheckFileAccess(const struct stat& st, bool writing) {
  if (!S_ISREG(st.st_mode)) return AccessDenied;
  if (writing && (st.st_mode & 0222) == 0) return AccessDenied;
  return DosOk;
}

namespace {

int OpenWithoutBlocking(const std::string& host, int flags) {
  // Without blocking: a FIFO with no writer would hold the door for ever.
  int handle;
  do handle = open(host.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  while (handle < 0 && errno == EINTR);
  return handle;
}

}  // namespace

int OpenHostFile(std::string_view dosPath, int flags, bool truncate, int& fd) {
  const bool writing = (flags & O_ACCMODE) != O_RDONLY;
  std::string host;
  // The names as written, when they stand so on the host and end at a file
  // that is no link: the very open the look-ups below would come to, so it
  // is tried first (making nothing, following no link).
  int handle = HostPathAsWritten(dosPath, host) ? OpenWithoutBlocking(host, (flags & ~O_CREAT) | O_NOFOLLOW) : -1;
  if (handle < 0) {
    HostEntry entry;
    if (int error = HostPath(dosPath, host, entry))
      return NoteFileFailure("open", host.empty() ? std::string(dosPath) : host, error,
                             error == PathNotFound ? ENOENT : 0);
    // A file written or made goes through no link another user planted.
    if (writing || (flags & O_CREAT)) {
      std::string target;
      if (int error = FollowOwnLinks(host, target, entry)) return error;
      host = target;
      flags |= O_NOFOLLOW;
    }
    handle = OpenWithoutBlocking(host, flags);
    if (handle < 0) return NoteFileFailure("open", host, DosErrorFromErrno(errno), errno);
  }
  struct stat st;
  int hostErrno = 0;
  int error = fstat(handle, &st) != 0 ? DosErrorFromErrno(hostErrno = errno) : CheckFileAccess(st, writing);
  if (!error && truncate && S_ISREG(st.st_mode) && ftruncate(handle, 0) != 0)
    error = DosErrorFromErrno(hostErrno = errno);
  if (error) {
    close(handle);
    return NoteFileFailure("open", host, error, hostErrno);
  }
  NoteHostFileOpen(handle, host);
  fd = handle;
  return DosOk;
}

int WriteAll(int fd, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return NoteHandleFailure("write", fd, DosErrorFromErrno(errno), errno);
    if (n == 0) return NoteHandleFailure("write", fd, DiskWriteFault, 0);
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return DosOk;
}

int ReadFully(int fd, void* data, size_t size, size_t& got) {
  char* bytes = static_cast<char*>(data);
  got = 0;
  while (got < size) {
    ssize_t n = read(fd, bytes + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return NoteHandleFailure("read", fd, DosErrorFromErrno(errno), errno);
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return DosOk;
}

int CloseHostFile(int fd) {
  if (HostPathOfHandle(fd) == nullptr) return DosOk;
  // Linux releases the descriptor even when close reports an error; EINTR
  // must not be retried.
  const int error = close(fd) == 0 || errno == EINTR ? DosOk : NoteHandleFailure("close", fd, DosErrorFromErrno(errno), errno);
  openFiles.erase(fd);
  return error;
}

bool FileExists(std::string_view dosPath) {
  std::string host;
  HostEntry entry;
  struct stat st;
  if (int error = HostPath(dosPath, host, entry)) {
    NoteFileFailure("find", host.empty() ? std::string(dosPath) : host, error, error == PathNotFound ? ENOENT : 0);
    return false;
  }
  if (StatHostPath(host, entry, st) != 0) {
    NoteFileFailure("find", host, DosErrorFromErrno(errno), errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    NoteFileFailure("find", host, FileNotFound, 0);
    return false;
  }
  return true;
}

}  // namespace pc
