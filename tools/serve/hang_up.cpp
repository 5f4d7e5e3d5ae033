// Sending a short text, hanging up, and a caller's closing.
#include "tools/serve/hang_up.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace serve {
namespace {

// Writes from `text` as much as the descriptor takes now; answers how much.
size_t WriteNow(int fd, const char* text, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = send(fd, text + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == ENOTSOCK) n = write(fd, text + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

}  // namespace

Owed::Owed(std::string words) {
  if (!words.empty()) Text = std::make_shared<const std::string>(std::move(words));
}

void Send(int fd, std::string_view text) { WriteNow(fd, text.data(), text.size()); }

void Hang(int fd) {
  shutdown(fd, SHUT_WR);
  char unread[4096];
  for (int reads = 0; reads < 16 && read(fd, unread, sizeof unread) > 0; ++reads) {
  }
  close(fd);
}

void HangUpWith(int fd, std::string_view line) {
  Send(fd, line);
  Hang(fd);
}

bool StepClosing(Closing& closing, int fd, int64_t now) {
  if (now >= closing.Until) return true;
  if (!closing.Shut) {
    errno = 0;
    const std::string_view rest = closing.Waiting.Rest();
    closing.Waiting.Sent += WriteNow(fd, rest.data(), rest.size());
    if (!closing.Waiting.Empty()) return errno != EAGAIN && errno != EWOULDBLOCK;  // else the caller is gone
    closing.Shut = true;
    closing.Until = now + LingerMillis;
    if (shutdown(fd, SHUT_WR) != 0) return true;  // no socket: nothing to linger for
  }
  char dropped[4096];
  for (;;) {
    const ssize_t n = recv(fd, dropped, sizeof dropped, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    if (n <= 0) return true;  // the caller closed too, or the connection broke
    if ((closing.Drained += static_cast<size_t>(n)) >= MaxLingerBytes) return true;
  }
}

}  // namespace serve
