// DOS file services: typed files of fixed-size records and text files.
// Every operation answers a DOS error number (0 for success): the last I/O
// error, which the door passes to IoCheck where a failure must stop it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/dos_error.h"

namespace pc {

// Open modes of a typed file. The low three bits are the DOS access code (0
// read, 1 write, 2 read/write); the sharing bits have no host counterpart,
// the host never denies another opener.
constexpr uint8_t OpenReadWrite = 0x02;          // compatibility sharing
constexpr uint8_t OpenReadWriteDenyNone = 0x42;

struct RecordFile {
  int Handle = -1;
  uint32_t RecordSize = 0;
};

// Opening a file that is already open closes it first.
// Every open is without blocking, and anything but a regular file (a
// directory, FIFO, device or socket) gives 5, as does a file without write
// bits opened for writing (DOS's read-only attribute, which holds for root
// too).
int OpenRecordFile(RecordFile& f, std::string_view dosPath, uint32_t recordSize,
                   uint8_t mode = OpenReadWrite);                    // open an existing file
// Opens read/write like mode 2, making the file empty when it does not exist
// (never truncating one that another process has just made).
int OpenOrCreateRecordFile(RecordFile& f, std::string_view dosPath, uint32_t recordSize);
// Creates the file empty (an existing one is cut to nothing).
int CreateRecordFile(RecordFile& f, std::string_view dosPath, uint32_t recordSize);
int RecordCount(const RecordFile& f, int32_t& count);  // whole records
int AtEndOfFile(const RecordFile& f, bool& atEnd);     // position at or past the end, in bytes
int SeekRecord(RecordFile& f, int32_t record);
// 100 on a short record: the bytes that were there are in `record` (the rest
// of it is unchanged) and the position is the end of the file.
int ReadRecord(RecordFile& f, void* record);
int WriteRecord(RecordFile& f, const void* record);    // 101 on a full disk
// Cut the file at that record (or byte); the position is then its end.
int TruncateAtRecord(RecordFile& f, int32_t record);
int TruncateAtByte(RecordFile& f, int64_t size);
int FileByteSize(const RecordFile& f, int64_t& size);
// The size as far as bytes can be read: the file's size, and on past it for
// as long as a read finds more (on a shared filesystem another host's cache
// can keep the size stale while the bytes are there). The position is then
// unspecified.
int ReadableByteSize(const RecordFile& f, int64_t& size);
// An exclusive lock on the whole file (flock) that other processes wait for;
// released by close. While another process holds a lock this waits at
// service points (host events, signals and the caller's line go on being
// taken in) for at most `waitMillis` of the machine's time, or until
// `giveUp` (when given) answers true, then answers 33.
constexpr uint32_t LockWaitMillis = 10000;
int LockExclusive(RecordFile& f, uint32_t waitMillis = LockWaitMillis, bool (*giveUp)() = nullptr);
int CloseRecordFile(RecordFile& f);

// Text files: lines end at CR (an LF right after it belongs to the line end),
// Ctrl-Z ends the file, only the first 255 characters of a line count.
// Written text goes through a 128-byte buffer, flushed when full and at close.
// Opening a text file that is already open closes it first.
struct TextFile {
  int Handle = -1;
  bool Output = false;
  uint8_t Buffer[128] = {};
  uint16_t BufferEnd = 0;   // bytes held (input: bytes read in)
  uint16_t BufferPos = 0;   // input: next byte
};

int OpenText(TextFile& f, std::string_view dosPath);    // open for reading
int CreateText(TextFile& f, std::string_view dosPath);  // create empty, for writing
// Append: cuts the file at the first Ctrl-Z of its last 128 bytes, then
// writes from its end; a missing file gives 2.
int AppendText(TextFile& f, std::string_view dosPath);
int TextAtEnd(TextFile& f, bool& atEnd);                // true at the end, or with a Ctrl-Z next
int ReadTextLine(TextFile& f, std::string& line);       // one line; "" at the end
int WriteText(TextFile& f, std::string_view text);      // through the buffer
int CloseText(TextFile& f);                             // flushes, then closes

// The last file operation that failed, kept so that a stop can name the host
// file and the host's reason, which the DOS error number alone does not.
struct FileFailure {
  std::string Operation;  // "open", "read", "write", "close", "find", ...
  std::string HostPath;   // the host file (the DOS path when it has none)
  int HostErrno = 0;      // 0 when the refusal is DOS's own (a short record, a read-only file)
  int DosError = 0;
};
const FileFailure& LastFileFailure();
// Puts back a failure kept aside, for a stop that names an earlier failure
// than the operations since.
void SetLastFileFailure(const FileFailure& failure);
// "cannot open /srv/bbs/CONFIG.1: No such file or directory".
std::string DescribeFileFailure(const FileFailure& failure);

// Writes a small file back whole (a drop file the BBS reads after the door):
// a symbolic link is written through to its target when the owner of the
// link's directory made it (a link anyone else made is refused with 5 and a
// log line). A temporary file beside the target (".NAME.tmp-<pid>") takes
// the target's owner, group and mode, reaches the disk and is renamed over
// it, so a crash or a full disk never leaves a truncated file; a failed
// write leaves the old file. Where that cannot serve (a directory the
// process may not write, an owner it cannot give back, a file with a second
// name) the bytes go over the old ones in one write with an fsync. A missing
// file is made.
int ReplaceFileContents(const std::string& hostPath, std::string_view bytes);
int WriteWholeFile(std::string_view dosPath, std::string_view bytes);

// Files the program's starter rebuilds before every run are a scratch copy
// that a crash may lose: the write-backs above of a file directly in that
// directory (whatever path names it) go the same way but without an fsync
// of the file or the directory. New files (WriteNewFile) always reach the
// disk. One directory at a time; a directory that cannot be found marks
// none.
void SetScratchDirectory(const std::string& hostDirectory);
void ClearScratchDirectory();

// A new file of the door's own, written whole the same way beside whatever
// has the name now: 80 when the name is taken (a file, a directory, a link),
// which is never followed nor written over. The temporary file gets its name
// with renameat2's RENAME_NOREPLACE; on a filesystem without it (a FUSE
// client answers EINVAL) with a hard link and the temporary name removed;
// without hard links either, the bytes are written under the name itself,
// created exclusively (O_EXCL), and synced.
int WriteNewFile(std::string_view dosPath, std::string_view bytes);

// Removes the temporary files that killed write-backs of this file left
// beside it (whatever their pid), and nothing else.
void RemoveLeftoverTemporaries(std::string_view dosPath);
// The same for every message text of a directory (".NNNNNNNN.msg.tmp-<pid>").
void RemoveLeftoverTextTemporaries(std::string_view dosDirectory);

// Removes a file (never what a link names): 0, or the DOS error.
int EraseFile(std::string_view dosPath);

// Makes a directory: 5 when the name exists, 3 when its parent does not.
int MakeDirectory(std::string_view dosPath);
// 0 when files can be made in the directory, 3 when it does not exist (or is
// no directory), 5 when the process may not write it.
int DirectoryWritable(std::string_view dosPath);

// A directory search for exactly one name (no wildcards): true when a file
// of that name exists (a directory does not count).
bool FileExists(std::string_view dosPath);

// Closes every file the program left open, as DOS does at a program's end;
// done by Boot and PowerOff.
void CloseAllFiles();

}  // namespace pc
