// Sending a short text and hanging up.
#include "tools/serve/hang_up.h"

#include <sys/socket.h>
#include <unistd.h>

namespace serve {

void Send(int fd, const std::string& text) { (void)!write(fd, text.data(), text.size()); }

void Hang(int fd) {
  shutdown(fd, SHUT_WR);
  char unread[4096];
  for (int reads = 0; reads < 16 && read(fd, unread, sizeof unread) > 0; ++reads) {
  }
  close(fd);
}

void HangUpWith(int fd, const std::string& line) {
  Send(fd, line);
  Hang(fd);
}

void Refuse(int fd, ListenerKind kind, const std::string& line) {
  switch (kind) {
    case ListenerKind::Telnet:
    case ListenerKind::Ssh: HangUpWith(fd, line); break;  // SSH: the socketpair to its process, which relays it
    case ListenerKind::Rlogin: HangUpWith(fd, std::string(1, '\0') + line); break;  // the client shows text after its NUL
    case ListenerKind::Web: HangUpWith(fd, WebRefusal(line)); break;  // before its request is read: an HTTP answer
  }
}

}  // namespace serve
