// Taking what waits on a listener.
#include "host/accept_waiting.h"

#include <cerrno>

#include "host/line_tcp.h"

namespace host {

bool AcceptWaiting(int listener, const std::function<void(int fd)>& take) {
  for (;;) {
    const int fd = AcceptConnection(listener);
    if (fd >= 0) {
      take(fd);
      continue;
    }
    // A signal or a caller who gave up while queued says nothing about the connections behind it.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    // EAGAIN, the queue emptied, answers true.
    return !(errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM);
  }
}

}  // namespace host
