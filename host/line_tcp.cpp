// The TCP listener and connection that give a caller's descriptor.
#include "host/line_tcp.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "host/number.h"

namespace host {
namespace {

// Tries each address of host:port with `setUp` (bind and listen, or
// connect); answers the first socket it works on.
int OpenSocket(const std::string& host, const std::string& port, bool passive,
               bool (*setUp)(int socket, const addrinfo& address, int backlog), int backlog,
               std::string& reason) {
  addrinfo hints = {};
  // Both IPv4 and IPv6 addresses come back, so one name may give several to try in turn.
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = passive ? AI_PASSIVE : 0;
  addrinfo* found = nullptr;
  if (int error = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); error != 0) {
    reason = "cannot resolve " + TcpAddress(host, port) + ": " + gai_strerror(error);
    return -1;
  }
  int fd = -1;
  int error = 0;
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    // Only a listener is made non-blocking. An outgoing socket blocks, so connect returns the
    // final outcome; a non-blocking one would answer EINPROGRESS, which the loop would take for a
    // failure.
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | (passive ? SOCK_NONBLOCK : 0),
                a->ai_protocol);
    if (fd < 0) {
      error = errno;
    } else if (!setUp(fd, *a, backlog)) {
      // Kept before close, which may overwrite errno. When every address fails, the reason names
      // the error of the last one tried.
      error = errno;
      close(fd);
      // Back to -1, or the loop would stop here and answer a closed descriptor.
      fd = -1;
    }
  }
  freeaddrinfo(found);
  if (fd < 0)
    reason = std::string(passive ? "cannot listen on " : "cannot connect to ") +
             TcpAddress(host, port) + ": " + strerror(error);
  return fd;
}

void NoDelay(int socket) {
  int on = 1;
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

bool BindAndListen(int fd, const addrinfo& a, int backlog) {
  int on = 1;
  // Must come before bind: it lets a restarted program take the port again while old connections
  // still linger in TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  return bind(fd, a.ai_addr, a.ai_addrlen) == 0 && listen(fd, backlog) == 0;
}

// The unnamed backlog is there only to match the signature OpenSocket calls through.
bool Connect(int fd, const addrinfo& a, int) {
  return connect(fd, a.ai_addr, a.ai_addrlen) == 0;
}

}  // namespace

std::string TcpAddress(const std::string& host, const std::string& port) {
  return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + port;
}

// On false, host and port may already have been overwritten.
bool SplitHostPort(std::string_view text, std::string& host, std::string& port) {
  size_t colon;
  if (text.starts_with('[')) {
    size_t close = text.find(']');
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
      return false;
    // For "[::1]:23" the bracket closes at 4, so the host is the 3 characters from 1, "::1", and
    // the colon is at 5.
    host = text.substr(1, close - 1);
    colon = close + 1;
  } else {
    // The last colon divides, so an unbracketed "::1:23" still gives host "::1" and port "23".
    colon = text.rfind(':');
    if (colon == std::string_view::npos) return false;
    host = text.substr(0, colon);
  }
  port = text.substr(colon + 1);
  // No name or address holds a bracket, nor a port or service name a colon;
  // one left in would not survive TcpAddress and back.
  return !host.empty() && !port.empty() && host.find_first_of("[]") == std::string::npos &&
         port.find_first_of("[]:") == std::string::npos;
}

bool PortIsSound(std::string_view port) {
  unsigned long number;
  // The port must not be empty, since its first character is read; SplitHostPort refuses an empty
  // one. The cast keeps a negative char out of isdigit, which is undefined for it.
  return !std::isdigit(static_cast<unsigned char>(port[0])) || ParseWholeNumber(port, 1, 65535, number);
}

bool PeerHostPort(int socket, std::string& host, std::string& port) {
  sockaddr_storage address;
  socklen_t length = sizeof address;
  if (getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
  // Only an internet peer has a host and port (a Unix-domain one has neither).
  if (address.ss_family != AF_INET && address.ss_family != AF_INET6) return false;
  char name[NI_MAXHOST];
  char service[NI_MAXSERV];
  // The numeric flags keep this from waiting on a name lookup.
  if (getnameinfo(reinterpret_cast<sockaddr*>(&address), length, name, sizeof name, service,
                  sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return false;
  host = name;
  // Drops the 7 characters of "::ffff:" from a mapped IPv4 address; the dot shows that the rest is
  // in dotted form.
  if (host.starts_with("::ffff:") && host.find('.') != std::string::npos) host.erase(0, 7);
  port = service;
  return true;
}

int ListenTcp(const std::string& host, const std::string& port, std::string& reason,
              int backlog) {
  return OpenSocket(host, port, true, BindAndListen, backlog, reason);
}

int BoundPort(int socket) {
  sockaddr_storage address;
  socklen_t length = sizeof address;
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return -1;
  // The port is held in network byte order, in a structure that depends on the family; any family
  // but IPv6 is read as IPv4.
  if (address.ss_family == AF_INET6)
    return ntohs(reinterpret_cast<sockaddr_in6&>(address).sin6_port);
  return ntohs(reinterpret_cast<sockaddr_in&>(address).sin_port);
}

int AcceptCaller(int listener) {
  // The caller's socket is blocking here, unlike AcceptConnection's: accept4 on Linux does not
  // pass on the listener's non-blocking mode.
  int caller = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  // The listener stays open on failure, so the call can be repeated; after a success its
  // descriptor must not be used again.
  if (caller < 0) return -1;
  NoDelay(caller);
  close(listener);
  return caller;
}

int AcceptConnection(int listener) {
  int caller = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (caller >= 0) NoDelay(caller);
  return caller;
}

int ConnectTcp(const std::string& host, const std::string& port, std::string& reason) {
  int fd = OpenSocket(host, port, false, Connect, 0, reason);
  if (fd >= 0) NoDelay(fd);
  return fd;
}

}  // namespace host
