// Non-blocking reads and writes of a line's descriptor.
#include "host/line_io.h"

#include <unistd.h>

#include <cerrno>

namespace host {

size_t ReadLineBytes(int fd, uint8_t* buf, size_t max, bool& gone) {
  if (max == 0) return 0;  // a read of 0 bytes would look like the end of the file
  ssize_t n = read(fd, buf, max);
  if (n > 0) return static_cast<size_t>(n);
  if (n == 0 || (errno != EAGAIN && errno != EINTR)) gone = true;
  return 0;
}

size_t WriteLineBytes(int fd, const uint8_t* buf, size_t count, bool& gone) {
  ssize_t n = write(fd, buf, count);
  if (n >= 0) return static_cast<size_t>(n);
  if (errno == EAGAIN || errno == EINTR) return 0;
  gone = true;
  return count;
}

}  // namespace host
