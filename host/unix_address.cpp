/*
 * Turns a path into a socket address, refusing one that leaves no room for the terminating zero
 * the cleared array supplies.
 */
#include "host/unix_address.h"

#include <cstring>

namespace host {

bool UnixAddress(const std::string& path, sockaddr_un& address, std::string& error) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    error = "the socket path is empty or too long";
    return false;
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

}  // namespace host
