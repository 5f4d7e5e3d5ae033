// The last failed file operation and the sentence that names a failure.
#include <cstring>

#include "pc/dos_error.h"
#include "pc/dos_file.h"
#include "pc/dos_file_host.h"
#include "pc/dos_path.h"

namespace pc {
namespace {

// One record serves the whole program: each noted failure overwrites the one before and a success
// does not clear it, so read it only after an operation has failed.
FileFailure Last;

// The reason for a refusal that has no host errno behind it.
const char* DosReason(int dosError) {
  switch (dosError) {
    case FileNotFound: return "no such file";
    case PathNotFound: return "no such directory";
    case AccessDenied: return "a directory or a read-only file";
    case InvalidDrive: return "the drive is not mapped";
    case LockViolation: return "another program holds it locked";
    case ReadPastEnd: return "the file ends inside a record";
    case DiskWriteFault: return "the disk is full";
    case FileNotOpen: return "the file is not open";
    default: return "DOS error";
  }
}

}  // namespace

// This refers to the live record, so a caller that wants to keep a failure across later operations
// must copy it.
const FileFailure& LastFileFailure() { return Last; }

void SetLastFileFailure(const FileFailure& failure) { Last = failure; }

std::string DescribeFileFailure(const FileFailure& failure) {
  std::string text = "cannot " + failure.Operation + " " + failure.HostPath + ": ";
  // The host's reason wins when there is one: PathNotFound noted with ENOENT reads "No such file
  // or directory", not "no such directory".
  text += failure.HostErrno != 0 ? std::strerror(failure.HostErrno) : DosReason(failure.DosError);
  return text;
}

int NoteFileFailure(const char* operation, std::string hostPath, int dosError, int hostErrno) {
  Last = FileFailure{operation, AbsoluteHostPath(hostPath), hostErrno, dosError};
  return dosError;
}

int NoteHandleFailure(const char* operation, int fd, int dosError, int hostErrno) {
  // The path comes from the table of open files, so a failure must be noted before the descriptor
  // is erased there, as CloseHostFile does; otherwise only its number can be named.
  const std::string* known = HostPathOfHandle(fd);
  return NoteFileFailure(operation, known ? *known : "descriptor " + std::to_string(fd), dosError, hostErrno);
}

}  // namespace pc
