// Reading a whole small file, bounded, with the reason when it cannot be.
#include "launch/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace launch {

bool ReadWholeFile(const std::string& path, size_t limit, std::string& bytes, std::string& error) {
  bytes.clear();
  // Without blocking and without becoming the controlling terminal: a FIFO,
  // a device or a kernel file that waits must not hold the door.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return error = path + ": cannot read: " + std::strerror(errno), false;
  struct stat st;
  bool ok = false;
  if (fstat(fd, &st) != 0) {
    error = path + ": cannot read: " + std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    error = path + ": not a file";
  } else if (static_cast<uint64_t>(st.st_size) > limit) {
    error = path + ": larger than " + std::to_string(limit) + " bytes";
  } else {
    // At most one byte past the limit is read, whatever the size said.
    bytes.resize(limit + 1);
    size_t got = 0;
    ok = true;
    while (got < bytes.size()) {
      const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = path + ": cannot read: " + std::strerror(errno);
        ok = false;
        break;
      }
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    bytes.resize(ok ? got : 0);
    if (ok && got > limit) {
      error = path + ": larger than " + std::to_string(limit) + " bytes";
      ok = false;
    }
  }
  close(fd);
  if (!ok) bytes.clear();
  return ok;
}

}  // namespace launch
