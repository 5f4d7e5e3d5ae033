// Host file access shared by the typed and the text file services.
#pragma once
#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "pc/dos_path.h"

namespace pc {

// 5 for anything but a regular file (a directory, FIFO, device or socket),
// and for a file without write bits when opening it for writing: DOS's
// read-only attribute, which root must honour too.
int CheckFileAccess(const struct stat& st, bool writing);

// Opens the host file of a DOS path with open(2) flags (created 0666 less the
// umask). With `truncate` a regular file is emptied, after the checks above.
// An open that writes or creates follows only the links FollowOwnLinks does.
int OpenHostFile(std::string_view dosPath, int flags, bool truncate, int& fd);

// The directory part of a host path, with its "/" ("" for none).
std::string DirectoryOf(const std::string& path);

// The file a chain of symbolic links ends at (the path itself when it is no
// link or names nothing yet), following only links owned by the owner of the
// directory they stand in; 5 with a log line for any other link, 3 for a loop.
// `entry` comes in as what is known of `path` (HostPath's) and goes out as
// the lstat of the target (Exists false: it names nothing yet).
int FollowOwnLinks(const std::string& path, std::string& target, HostEntry& entry);

// stat(2) of a host path, from HostPath's `entry` when that is the lstat of
// an entry that is no link: 0, or -1 with errno.
int StatHostPath(const std::string& hostPath, const HostEntry& entry, struct stat& st);

// The whole buffer, or 101 when the disk takes less.
int WriteAll(int fd, const void* data, size_t size);

// Up to `size` bytes, stopping only at the end of the file.
int ReadFully(int fd, void* data, size_t size, size_t& got);

// Counts a descriptor among the program's open files, which a boot or a
// power-off closes (OpenHostFile does this itself), with the host path it
// was opened on, which failures on it name.
void NoteHostFileOpen(int fd, std::string hostPath);
// That path, or null for a descriptor the program does not have open.
const std::string* HostPathOfHandle(int fd);

// Closes a descriptor the program has open; one closed already by a boot or
// a power-off is left alone.
int CloseHostFile(int fd);

// Record a failure as LastFileFailure and answer `dosError`. The handle form
// names the host path the descriptor was opened on.
int NoteFileFailure(const char* operation, std::string hostPath, int dosError, int hostErrno);
int NoteHandleFailure(const char* operation, int fd, int dosError, int hostErrno);

}  // namespace pc
