// Writing the time left back into DOOR.SYS, through a crash-safe replace.
#include "launch/time_write_back.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace launch {

bool DoorSysWithTimeLeft(std::string_view text, int32_t secondsLeft, std::string& out) {
  if (secondsLeft < 0) secondsLeft = 0;
  out.clear();
  size_t line = 1, begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    const size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    size_t content = end;
    if (content > begin && text[content - 1] == '\r') --content;
    if (line == 18 || line == 19) {
      out += std::to_string(line == 18 ? secondsLeft : secondsLeft / 60);
      out += text.substr(content, next - content);
    } else {
      out += text.substr(begin, next - begin);
    }
    begin = next;
    ++line;
  }
  return line > 19;
}

bool ReplaceFileSafely(const std::string& path, std::string_view bytes, std::string& error) {
  struct stat old;
  const mode_t mode = stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
  const std::string temporary = path + ".tmp-" + std::to_string(getpid());
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return error = temporary + ": " + std::strerror(errno), false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const bool written = done == bytes.size() && fsync(fd) == 0;
  const int saved = errno;
  close(fd);
  if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
    error = path + ": " + std::strerror(written ? errno : saved);
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace launch
