// Writing the node's own records.
#include "launch/node_records.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace launch {
namespace {

// Never through a link (the node directory is the door's own; a link there
// is no record of it), over the old bytes, cut only where they ran longer:
// the records of the node before keep their blocks, so a start does not free
// and allocate them again.
bool WriteBytes(int dirFd, const std::string& dir, const std::string& name, const void* data, size_t size,
                std::string& error) {
  const int fd = openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  bool ok = fd >= 0;
  struct stat st;
  if (ok && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) ok = false, errno = EISDIR;
  const char* bytes = static_cast<const char*>(data);
  for (size_t done = 0; ok && done < size;) {
    const ssize_t n = pwrite(fd, bytes + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (ok && st.st_size > static_cast<off_t>(size) && ftruncate(fd, static_cast<off_t>(size)) != 0) ok = false;
  int reason = errno;
  if (fd >= 0 && close(fd) != 0 && ok) ok = false, reason = errno;
  if (!ok) error = "cannot write " + dir + "/" + name + ": " + std::strerror(reason);
  return ok;
}

}  // namespace

void StampCallTime(NodeCaller& caller) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%m/%d/%y", &local);
  caller.DateText = text;
  std::strftime(text, sizeof text, "%H:%M", &local);
  caller.TimeText = text;
}

bool WriteNodeRecords(int dirFd, const std::string& dir, int node, const NodeRecords& records, std::string& error) {
  const std::string n = std::to_string(node);
  ::mkdirat(dirFd, "DATA", 0755);
  return WriteBytes(dirFd, dir, "CONFIG." + n, &records.Config, sizeof records.Config, error) &&
         WriteBytes(dirFd, dir, "SXDOOR." + n, &records.Door, sizeof records.Door, error) &&
         WriteBytes(dirFd, dir, "DATA/SXDOOR." + n, &records.Door, sizeof records.Door, error) &&
         WriteBytes(dirFd, dir, "ZUZEZEZU.CFG", records.OrderConfig.data(), records.OrderConfig.size(), error);
}

}  // namespace launch
