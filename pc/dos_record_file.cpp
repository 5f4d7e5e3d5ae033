// Typed files: fixed-size records on a host file.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "pc/dos_error.h"
#include "pc/dos_file.h"
#include "pc/dos_file_host.h"
#include "pc/machine.h"

namespace pc {
namespace {

// Only the low three bits of a DOS open mode choose the access; the bits above them are dropped.
// So 0x40 gives 0 and O_RDONLY, 0x41 gives 1 and O_WRONLY, and values 2 to 7 all give O_RDWR.
int AccessFlags(uint8_t mode) {
  switch (mode & 0x07) {
    case 0: return O_RDONLY;
    case 1: return O_WRONLY;
    default: return O_RDWR;
  }
}

// The three openers all end here. The file `f` held is closed first and that close's error is
// dropped, so after a failed open `f` is closed, not back on its old file. `recordSize` must not
// be 0, because RecordCount divides by it.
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

int FileByteSize(const RecordFile& f, int64_t& size) {
  if (f.Handle < 0) return FileNotOpen;
  struct stat st;
  if (fstat(f.Handle, &st) != 0) return NoteHandleFailure("examine", f.Handle, DosErrorFromErrno(errno), errno);
  size = st.st_size;
  return DosOk;
}

// Starts at the size fstat tells and reads on from there until nothing comes, adding what it gets.
// If fstat says 100 and 20 more bytes can be read, the first pread makes it 120 and the second
// ends the loop. pread leaves the file's position alone.
int ReadableByteSize(const RecordFile& f, int64_t& size) {
  if (int error = FileByteSize(f, size)) return error;
  // A bound, for a file that another program, heeding no lock, never stops
  // appending to.
  constexpr int MaxReadsPastSize = 64;
  char bytes[4096];
  // At most 64 reads of 4096 bytes, so the answer exceeds fstat's size by no more than 262144. A
  // read interrupted by a signal uses up one of the 64.
  for (int reads = 0; reads < MaxReadsPastSize; ++reads) {
    const ssize_t n = pread(f.Handle, bytes, sizeof bytes, static_cast<off_t>(size));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return NoteHandleFailure("read", f.Handle, DosErrorFromErrno(errno), errno);
    if (n == 0) break;
    size += n;
  }
  return DosOk;
}

int RecordCount(const RecordFile& f, int32_t& count) {
  int64_t size = 0;
  if (int error = FileByteSize(f, size)) return error;
  // The division drops a trailing partial record: 6 bytes in records of 4 count as 1.
  count = static_cast<int32_t>(size / f.RecordSize);
  return DosOk;
}

int AtEndOfFile(const RecordFile& f, bool& atEnd) {
  int64_t size;
  if (int error = FileByteSize(f, size)) return error;
  off_t position = lseek(f.Handle, 0, SEEK_CUR);
  if (position < 0) return NoteHandleFailure("seek in", f.Handle, DosErrorFromErrno(errno), errno);
  // A seek may have gone past the end, so a position beyond the size counts as the end too.
  atEnd = position >= size;
  return DosOk;
}

int SeekRecord(RecordFile& f, int32_t record) {
  if (f.Handle < 0) return FileNotOpen;
  // The record number is widened before it is multiplied, as the product can pass 32 bits: record
  // 1500000000 of 4 bytes starts at 6000000000. A negative record gives a negative offset, which
  // lseek refuses.
  if (lseek(f.Handle, static_cast<off_t>(record) * f.RecordSize, SEEK_SET) < 0)
    return NoteHandleFailure("seek in", f.Handle, DosErrorFromErrno(errno), errno);
  return DosOk;
}

int ReadRecord(RecordFile& f, void* record) {
  if (f.Handle < 0) return FileNotOpen;
  size_t got;
  if (int error = ReadFully(f.Handle, record, f.RecordSize, got)) return AccessError(error);
  return got == f.RecordSize ? DosOk : NoteHandleFailure("read", f.Handle, ReadPastEnd, 0);
}

int WriteRecord(RecordFile& f, const void* record) {
  if (f.Handle < 0) return FileNotOpen;
  return AccessError(WriteAll(f.Handle, record, f.RecordSize));
}

int TruncateAtByte(RecordFile& f, int64_t size) {
  if (f.Handle < 0) return FileNotOpen;
  // ftruncate does not move the position. Without the seek, a position beyond the cut would stay
  // there, and the next write would leave a gap of zeros.
  if (ftruncate(f.Handle, size) != 0 || lseek(f.Handle, size, SEEK_SET) < 0)
    return NoteHandleFailure("truncate", f.Handle, DosErrorFromErrno(errno), errno);
  return DosOk;
}

int TruncateAtRecord(RecordFile& f, int32_t record) {
  return TruncateAtByte(f, static_cast<int64_t>(record) * f.RecordSize);
}

// Tries the lock without blocking and sleeps between tries, so that the wait can be bounded and
// `giveUp`, which may be null, can be asked. Both are looked at only after a failed try, so a free
// lock is taken even with a wait of 0.
int LockExclusive(RecordFile& f, uint32_t waitMillis, bool (*giveUp)()) {
  if (f.Handle < 0) return FileNotOpen;
  constexpr uint32_t RetryMillis = 50;
  const int64_t until = HostNow() + EmulatedMillisToHostMicros(waitMillis);
  for (;;) {
    if (flock(f.Handle, LOCK_EX | LOCK_NB) == 0) return DosOk;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return NoteHandleFailure("lock", f.Handle, DosErrorFromErrno(errno), errno);
    const int64_t now = HostNow();
    if (now >= until || (giveUp && giveUp())) return NoteHandleFailure("lock", f.Handle, LockViolation, 0);
    // The last sleep is cut at the deadline, which leaves one more try there: a wait of 120 tries
    // at about 0, 50, 100 and 120.
    WaitUntil(std::min(until, now + EmulatedMillisToHostMicros(RetryMillis)));
  }
}

int CloseRecordFile(RecordFile& f) {
  if (f.Handle < 0) return FileNotOpen;
  const int handle = f.Handle;
  // Reset before the host's close, so `f` counts as closed even when that close fails, and a
  // second call answers FileNotOpen.
  f = RecordFile{};
  return CloseHostFile(handle);
}

}  // namespace pc
