// The peer of a connection, by its address family.
#include "tools/serve/peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "host/line_tcp.h"

namespace serve {

std::string DescribePeer(int fd, std::string& host) {
  sockaddr_storage address = {};
  socklen_t length = sizeof address;
  // Set before the first call that can fail, so that `host` never keeps an old value: for a pipe
  // both it and the result are "?".
  host = "?";
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return host;
  std::string port;
  switch (address.ss_family) {
    case AF_INET:
    case AF_INET6:
      if (host::PeerHostPort(fd, host, port)) return host::TcpAddress(host, port);
      host = "?";
      return host;
    case AF_UNIX: {
      host = "local";
      ucred peer = {};
      socklen_t size = sizeof peer;
      // Without credentials the peer is still known to be local, so the answer falls back to plain
      // "local".
      if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return host;
      return "local uid " + std::to_string(peer.uid);
    }
    default: return host;
  }
}

std::string ValidAddress(std::string_view text) {
  // INET6_ADDRSTRLEN counts the closing NUL, so a text of that length is already too long for an
  // address.
  if (text.size() >= INET6_ADDRSTRLEN) return "";
  const std::string terminated(text);
  in6_addr address6;
  in_addr address4;
  char shown[INET6_ADDRSTRLEN];
  if (inet_pton(AF_INET, terminated.c_str(), &address4) == 1)
    return inet_ntop(AF_INET, &address4, shown, sizeof shown);
  if (inet_pton(AF_INET6, terminated.c_str(), &address6) != 1) return "";
  if (IN6_IS_ADDR_V4MAPPED(&address6)) return inet_ntop(AF_INET, &address6.s6_addr[12], shown, sizeof shown);
  return inet_ntop(AF_INET6, &address6, shown, sizeof shown);
}

}  // namespace serve
