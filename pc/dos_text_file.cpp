// DOS text files: lines ended by CR (with an optional LF), Ctrl-Z as the end,
// and a 128-byte buffer in each direction.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "pc/dos_error.h"
#include "pc/dos_file.h"
#include "pc/dos_file_host.h"

namespace pc {
namespace {

constexpr uint8_t CtrlZ = 0x1A;
constexpr size_t MaxLine = 255;
constexpr uint16_t BufferSize = sizeof(TextFile::Buffer);

// Common to the three ways of opening. A file still open in f is closed first, which flushes its
// output and resets its buffer; f gets the new handle only after the host open succeeds.
int OpenWith(TextFile& f, std::string_view dosPath, int flags, bool truncate, bool output) {
  if (f.Handle >= 0) CloseText(f);
  int fd;
  if (int error = OpenHostFile(dosPath, flags, truncate, fd)) return error;
  f.Handle = fd;
  f.Output = output;
  return DosOk;
}

int InputError(const TextFile& f) {
  if (f.Handle < 0) return FileNotOpen;
  return f.Output ? FileNotOpenForInput : DosOk;
}

// The next byte without taking it, or -1 at the end: the physical end or a
// Ctrl-Z, which is never taken, so the file stays at its end.
int Peek(TextFile& f, int& error) {
  if (f.BufferPos == f.BufferEnd) {
    ssize_t n;
    do n = read(f.Handle, f.Buffer, BufferSize);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
      error = NoteHandleFailure("read", f.Handle, DosErrorFromErrno(errno), errno);
      return -1;
    }
    // Set before the test for the end, so that at the physical end the buffer is empty and a later
    // call asks the host again.
    f.BufferPos = 0;
    f.BufferEnd = static_cast<uint16_t>(n);
    if (n == 0) return -1;
  }
  uint8_t c = f.Buffer[f.BufferPos];
  return c == CtrlZ ? -1 : c;
}

// The buffer counts as empty even after a failed write, so a later close does not offer the same
// bytes again.
int Flush(TextFile& f) {
  int error = WriteAll(f.Handle, f.Buffer, f.BufferEnd);
  f.BufferEnd = 0;
  return error;
}

// Cuts the file at the first Ctrl-Z among its last 128 bytes.
int CutAtCtrlZ(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return NoteHandleFailure("append to", fd, DosErrorFromErrno(errno), errno);
  // A 300-byte file is searched from byte 172, one shorter than the buffer from byte 0.
  off_t start = std::max<off_t>(0, st.st_size - BufferSize);
  uint8_t tail[BufferSize];
  ssize_t n = pread(fd, tail, BufferSize, start);
  if (n < 0) return NoteHandleFailure("append to", fd, DosErrorFromErrno(errno), errno);
  const uint8_t* z = std::find(tail, tail + n, CtrlZ);
  if (z != tail + n && ftruncate(fd, start + (z - tail)) != 0)
    return NoteHandleFailure("append to", fd, DosErrorFromErrno(errno), errno);
  return DosOk;
}

}  // namespace

int OpenText(TextFile& f, std::string_view dosPath) {
  return OpenWith(f, dosPath, O_RDONLY, false, false);
}

int CreateText(TextFile& f, std::string_view dosPath) {
  return OpenWith(f, dosPath, O_WRONLY | O_CREAT, true, true);
}

int AppendText(TextFile& f, std::string_view dosPath) {
  // Opened for reading too, because the tail is searched before anything is written. Without
  // O_CREAT a missing file is an error.
  if (int error = OpenWith(f, dosPath, O_RDWR, false, true)) return error;
  int error = CutAtCtrlZ(f.Handle);
  // pread does not move the file position, so it must be set behind the kept text here.
  if (!error && lseek(f.Handle, 0, SEEK_END) < 0)
    error = NoteHandleFailure("append to", f.Handle, DosErrorFromErrno(errno), errno);
  if (error) CloseText(f);
  return error;
}

int TextAtEnd(TextFile& f, bool& atEnd) {
  if (int error = InputError(f)) return error;
  int error = DosOk;
  // A failed read also sets atEnd; the returned error tells the two apart.
  atEnd = Peek(f, error) < 0;
  return error;
}

int ReadTextLine(TextFile& f, std::string& line) {
  line.clear();
  if (int error = InputError(f)) return error;
  int error = DosOk;
  for (int c; (c = Peek(f, error)) >= 0;) {
    ++f.BufferPos;
    if (c == '\r') {
      // This Peek may refill the buffer, so an LF that starts the next 128 bytes still belongs to
      // this CR.
      if (Peek(f, error) == '\n') ++f.BufferPos;
      break;
    }
    // Characters past the limit are taken but dropped, so the next call starts on the next line
    // and not in the tail of this one.
    if (line.size() < MaxLine) line += static_cast<char>(c);
  }
  return error;
}

int WriteText(TextFile& f, std::string_view text) {
  if (f.Handle < 0) return FileNotOpen;
  if (!f.Output) return FileNotOpenForOutput;
  while (!text.empty()) {
    size_t n = std::min<size_t>(text.size(), BufferSize - f.BufferEnd);
    std::memcpy(f.Buffer + f.BufferEnd, text.data(), n);
    f.BufferEnd = static_cast<uint16_t>(f.BufferEnd + n);
    text.remove_prefix(n);
    // Flushing as soon as the buffer is full keeps BufferEnd below BufferSize at the top of the
    // loop, so each pass has room for at least one byte.
    if (f.BufferEnd == BufferSize)
      if (int error = Flush(f)) return error;
  }
  return DosOk;
}

int CloseText(TextFile& f) {
  if (f.Handle < 0) return FileNotOpen;
  int flushed = f.Output ? Flush(f) : DosOk;
  // The handle is closed even when the flush failed; the flush error is then the one returned.
  int closed = CloseHostFile(f.Handle);
  f = TextFile{};
  return flushed ? flushed : closed;
}

}  // namespace pc
