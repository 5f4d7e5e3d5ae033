// Typed files: fixed-size records on a host file, and the safe rewrite.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "pc/dos_error.h"
#include "pc/dos_file.h"
#include "pc/dos_file_host.h"
#include "pc/dos_path.h"

namespace pc {
namespace {

int AccessFlags(uint8_t mode) {
  switch (mode & 0x07) {
    case 0: return O_RDONLY;
    case 1: return O_WRONLY;
    default: return O_RDWR;
  }
}

int OpenWith(RecordFile& f, std::string_view dosPath, uint32_t recordSize, int flags,
             bool truncate) {
  if (f.Handle >= 0) CloseRecordFile(f);
  int fd;
  if (int error = OpenHostFile(dosPath, flags, truncate, fd)) return error;
  f.Handle = fd;
  f.RecordSize = recordSize;
  return DosOk;
}

// A handle of ours that the host calls bad was opened without that access,
// which DOS refuses with 5.
int AccessError(int error) { return error == InvalidHandle ? AccessDenied : error; }

// Writes remember their first failure, so that closing a safe rewrite knows
// to throw the temporary file away.
int NoteWrite(RecordFile& f, int error) {
  if (error && !f.WriteError) f.WriteError = error;
  return error;
}

int SyncDirectory(const std::string& dir) {
  int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return DosErrorFromErrno(errno);
  int error = fsync(fd) != 0 ? DosErrorFromErrno(errno) : DosOk;
  close(fd);
  return error;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The temporary file takes the target's mode and owner, reaches the disk,
// and replaces the target in one rename; on any failure it is removed and
// the target stays as it was.
int CommitSafeRewrite(const RecordFile& f) {
  int error = f.WriteError;
  struct stat target;
  if (!error && stat(f.FinalPath.c_str(), &target) == 0) {
    // Only root can give a file away; anyone else keeps owning the new one.
    if (fchown(f.Handle, target.st_uid, target.st_gid) != 0) {}
    if (fchmod(f.Handle, target.st_mode & 07777) != 0) error = DosErrorFromErrno(errno);
  }
  if (!error && fsync(f.Handle) != 0) error = DosErrorFromErrno(errno);
  int closed = CloseHostFile(f.Handle);
  if (!error) error = closed;
  if (!error && rename(f.TempPath.c_str(), f.FinalPath.c_str()) != 0)
    error = DosErrorFromErrno(errno);
  if (error) {
    unlink(f.TempPath.c_str());
    return error;
  }
  return SyncDirectory(DirectoryOf(f.FinalPath));
}

}  // namespace

int OpenRecordFile(RecordFile& f, std::string_view dosPath, uint32_t recordSize, uint8_t mode) {
  return OpenWith(f, dosPath, recordSize, AccessFlags(mode), false);
}

int OpenOrCreateRecordFile(RecordFile& f, std::string_view dosPath, uint32_t recordSize) {
  return OpenWith(f, dosPath, recordSize, O_RDWR | O_CREAT, false);
}

int CreateRecordFile(RecordFile& f, std::string_view dosPath, uint32_t recordSize) {
  return OpenWith(f, dosPath, recordSize, O_RDWR | O_CREAT, true);
}

int CreateRecordFileSafely(RecordFile& f, std::string_view dosPath, uint32_t recordSize) {
  if (f.Handle >= 0) CloseRecordFile(f);
  std::string target;
  if (int error = HostPath(dosPath, target)) return error;
  struct stat st;
  if (stat(target.c_str(), &st) == 0) {
    if (int error = CheckFileAccess(st, true)) return error;
  } else if (errno != ENOENT) {
    return DosErrorFromErrno(errno);
  }
  // A leading dot and a second dot: no DOS program can name this file.
  std::string dir = DirectoryOf(target);
  std::string temp = dir + "." + target.substr(dir.size()) + ".tmp-" + std::to_string(getpid());
  unlink(temp.c_str());  // left by an earlier run that had our pid
  int fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return DosErrorFromErrno(errno);
  NoteHostFileOpen(fd);
  f.Handle = fd;
  f.RecordSize = recordSize;
  f.TempPath = temp;
  f.FinalPath = target;
  return DosOk;
}

int FileByteSize(const RecordFile& f, int64_t& size) {
  if (f.Handle < 0) return FileNotOpen;
  struct stat st;
  if (fstat(f.Handle, &st) != 0) return DosErrorFromErrno(errno);
  size = st.st_size;
  return DosOk;
}

int RecordCount(const RecordFile& f, int32_t& count) {
  int64_t size;
  if (int error = FileByteSize(f, size)) return error;
  count = static_cast<int32_t>(size / f.RecordSize);
  return DosOk;
}

int AtEndOfFile(const RecordFile& f, bool& atEnd) {
  int64_t size;
  if (int error = FileByteSize(f, size)) return error;
  off_t position = lseek(f.Handle, 0, SEEK_CUR);
  if (position < 0) return DosErrorFromErrno(errno);
  atEnd = position >= size;
  return DosOk;
}

int SeekRecord(RecordFile& f, int32_t record) {
  if (f.Handle < 0) return FileNotOpen;
  if (lseek(f.Handle, static_cast<off_t>(record) * f.RecordSize, SEEK_SET) < 0)
    return DosErrorFromErrno(errno);
  return DosOk;
}

int ReadRecord(RecordFile& f, void* record) {
  if (f.Handle < 0) return FileNotOpen;
  size_t got;
  if (int error = ReadFully(f.Handle, record, f.RecordSize, got)) return AccessError(error);
  return got == f.RecordSize ? DosOk : ReadPastEnd;
}

int WriteRecord(RecordFile& f, const void* record) {
  if (f.Handle < 0) return FileNotOpen;
  return NoteWrite(f, AccessError(WriteAll(f.Handle, record, f.RecordSize)));
}

int TruncateAtByte(RecordFile& f, int64_t size) {
  if (f.Handle < 0) return FileNotOpen;
  if (ftruncate(f.Handle, size) != 0 || lseek(f.Handle, size, SEEK_SET) < 0)
    return NoteWrite(f, DosErrorFromErrno(errno));
  return DosOk;
}

int TruncateAtRecord(RecordFile& f, int32_t record) {
  return TruncateAtByte(f, static_cast<int64_t>(record) * f.RecordSize);
}

int LockExclusive(RecordFile& f) {
  if (f.Handle < 0) return FileNotOpen;
  int result;
  do result = flock(f.Handle, LOCK_EX);
  while (result != 0 && errno == EINTR);
  return result == 0 ? DosOk : DosErrorFromErrno(errno);
}

int CloseRecordFile(RecordFile& f) {
  if (f.Handle < 0) return FileNotOpen;
  RecordFile closing = std::move(f);
  f = RecordFile{};
  return closing.TempPath.empty() ? CloseHostFile(closing.Handle) : CommitSafeRewrite(closing);
}

}  // namespace pc
