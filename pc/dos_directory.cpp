// Directory services: making one, whether files can be made in one, and
// removing a file from one.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "pc/dos_error.h"
#include "pc/dos_file.h"
#include "pc/dos_file_host.h"
#include "pc/dos_path.h"

namespace pc {

int MakeDirectory(std::string_view dosPath) {
  std::string host;
  if (int error = HostPath(dosPath, host)) return error;
  return mkdir(host.c_str(), 0777) == 0 ? DosOk : DosErrorFromErrno(errno);
}

// A directory is not removed: unlink refuses it with EISDIR or EPERM, and both become
// AccessDenied.
int EraseFile(std::string_view dosPath) {
  std::string host;
  if (int error = HostPath(dosPath, host)) return error;
  return unlink(host.c_str()) == 0 ? DosOk : DosErrorFromErrno(errno);
}

int DirectoryWritable(std::string_view dosPath) {
  std::string host;
  HostEntry entry;
  if (int error = HostPath(dosPath, host, entry)) return error;
  struct stat st;
  // ENOENT is caught here because DosErrorFromErrno would turn it into FileNotFound (2), while a
  // missing directory has to answer 3.
  if (StatHostPath(host, entry, st) != 0) return errno == ENOENT ? PathNotFound : DosErrorFromErrno(errno);
  if (!S_ISDIR(st.st_mode)) return PathNotFound;
  // Making a file needs search permission as well as write permission on the directory, so both
  // are asked for.
  return access(host.c_str(), W_OK | X_OK) == 0 ? DosOk : AccessDenied;
}

}  // namespace pc
