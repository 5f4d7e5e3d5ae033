// A client of the door's sysop socket, shared by quorla-snap and quorla-sysop.
#include "tools/sysop_client/sysop_client.h"
#include "host/monotonic_clock.h"
#include "host/unix_address.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sysop_client {

namespace {

// Covers the answer only, counted from the moment the request has been sent.
constexpr int AnswerWaitMilliseconds = 10000;

bool Fail(std::string& error, const std::string& reason) {
  error = reason;
  return false;
}

// Collects bytes until the first LF and returns what precedes it; later bytes are discarded with
// the local buffer. The descriptor stays open, as it belongs to the caller.
bool AwaitAnswer(int fd, const std::string& path, std::string& answer, std::string& error) {
  const int64_t deadline = host::MonotonicMillis() + AnswerWaitMilliseconds;
  std::string received;
  for (;;) {
    const size_t end = received.find('\n');
    if (end != std::string::npos) {
      answer = received.substr(0, end);
      return true;
    }
    // One deadline covers all passes: if a piece arrives after 4 seconds, the next poll waits at
    // most 6 more.
    const int64_t left = deadline - host::MonotonicMillis();
    if (left <= 0) return Fail(error, path + ": no answer from the door");
    pollfd watch = {fd, POLLIN, 0};
    if (poll(&watch, 1, static_cast<int>(left)) < 0 && errno != EINTR)
      return Fail(error, path + ": " + std::strerror(errno));
    // Still 0 after a timeout or an interrupt, when a read could block past the deadline.
    if (watch.revents == 0) continue;
    char buffer[65536];
    const ssize_t count = recv(fd, buffer, sizeof buffer, 0);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return Fail(error, path + ": " + std::strerror(errno));
    if (count == 0) return Fail(error, path + ": the door closed the socket before answering");
    received.append(buffer, static_cast<size_t>(count));
  }
}

}  // namespace

// On success the caller owns the descriptor and must close it.
int ConnectSysopSocket(const std::string& path, std::string& error) {
  sockaddr_un address;
  if (!host::UnixAddress(path, address, error)) return -1;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // The reason is taken before close, which may change errno. When the socket itself could not
    // be made there is nothing to close.
    error = std::strerror(errno);
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

// The line should hold no LF of its own, or the other side would see two lines.
bool SendSysopLine(int fd, std::string_view line) {
  const std::string data = std::string(line) + "\n";
  for (size_t sent = 0; sent < data.size();) {
    const ssize_t count = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (count < 0 && errno == EINTR) continue;
    // Counting 0 as failure keeps the loop from spinning without progress.
    if (count <= 0) return false;
    sent += static_cast<size_t>(count);
  }
  return true;
}

bool AskSysopSocket(const std::string& path, std::string_view request, std::string& answer, std::string& error) {
  const int fd = ConnectSysopSocket(path, error);
  // The connect step leaves a bare reason, so the path is put in front here; AwaitAnswer adds it
  // itself.
  if (fd < 0) return Fail(error, path + ": " + error);
  // A failed send yields no reason of its own, so a fixed one is given. Either way control reaches
  // the close below.
  const bool answered = SendSysopLine(fd, request) ? AwaitAnswer(fd, path, answer, error)
                                                   : Fail(error, path + ": the door closed the socket");
  close(fd);
  return answered;
}

}  // namespace sysop_client
