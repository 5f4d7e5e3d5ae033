// The peer of a connection, by its address family.
#include "tools/serve/peer.h"

#include <sys/socket.h>

#include "host/line_tcp.h"

namespace serve {

std::string DescribePeer(int fd, std::string& host) {
  sockaddr_storage address = {};
  socklen_t length = sizeof address;
  // Set before anything can fail, so the early return and the default case report an unknown peer.
  host = "?";
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return host;
  std::string port;
  switch (address.ss_family) {
    case AF_INET:
    case AF_INET6:
      if (host::PeerHostPort(fd, host, port)) return host::TcpAddress(host, port);
      // Put back, whatever the failed lookup left in host.
      host = "?";
      return host;
    case AF_UNIX: {
      host = "local";
      ucred peer = {};
      socklen_t size = sizeof peer;
      if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return host;
      // The uid goes into the text alone; host stays "local", so Unix-domain callers share one
      // count in the per-address limit.
      return "local uid " + std::to_string(peer.uid);
    }
    default: return host;
  }
}

}  // namespace serve
