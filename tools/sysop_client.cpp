// A client of the door's sysop socket: one request line, one answer line.
#include "tools/sysop_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Limits the wait for the answer alone; it starts once the request is sent, so connecting and
// sending are not counted.
constexpr int AnswerWaitMilliseconds = 10000;

// The monotonic clock keeps the deadline right when the system time is changed.
int64_t NowMilliseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

bool Fail(std::string& error, const std::string& reason) {
  error = reason;
  return false;
}

bool Exchange(int fd, const std::string& path, std::string_view request, std::string& answer, std::string& error) {
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // A path that exactly fills the field is refused too, because one byte must remain for the
  // terminating zero. The copy below leaves that zero out; the cleared structure supplies it.
  if (path.size() >= sizeof address.sun_path) return Fail(error, path + ": the socket path is too long");
  std::memcpy(address.sun_path, path.data(), path.size());
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return Fail(error, path + ": " + std::strerror(errno));

  const std::string line = std::string(request) + "\n";
  for (size_t sent = 0; sent < line.size();) {
    // One call may take only part of the line, hence the loop. MSG_NOSIGNAL turns a closed peer
    // into an error return instead of a SIGPIPE that would end the process.
    const ssize_t count = send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return Fail(error, path + ": " + std::strerror(errno));
    sent += static_cast<size_t>(count);
  }

  const int64_t deadline = NowMilliseconds() + AnswerWaitMilliseconds;
  std::string received;
  for (;;) {
    // Looked for before each wait, so an answer arriving in pieces is joined until its LF.
    // Anything after that LF is dropped.
    const size_t end = received.find('\n');
    if (end != std::string::npos) {
      answer = received.substr(0, end);
      return true;
    }
    // Recomputed on each pass, so scattered pieces or interrupts cannot stretch the total wait.
    const int64_t left = deadline - NowMilliseconds();
    if (left <= 0) return Fail(error, path + ": no answer from the door");
    pollfd watch = {fd, POLLIN, 0};
    if (poll(&watch, 1, static_cast<int>(left)) < 0 && errno != EINTR)
      return Fail(error, path + ": " + std::strerror(errno));
    // Reached on a timeout or an interrupted poll, since the field began as 0. The next pass then
    // either waits for the remaining time or reports that no answer came.
    if (watch.revents == 0) continue;
    char buffer[65536];
    const ssize_t count = recv(fd, buffer, sizeof buffer, 0);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return Fail(error, path + ": " + std::strerror(errno));
    // A partial line without its LF is not handed over as an answer.
    if (count == 0) return Fail(error, path + ": the door closed the socket before answering");
    received.append(buffer, static_cast<size_t>(count));
  }
}

}  // namespace

// Uses a fresh connection for each request. The exchange has many exits but never closes the
// descriptor, so the single close here covers them all.
bool AskSysopSocket(const std::string& path, std::string_view request, std::string& answer, std::string& error) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Fail(error, std::string("cannot make a socket: ") + std::strerror(errno));
  const bool answered = Exchange(fd, path, request, answer, error);
  close(fd);
  return answered;
}
