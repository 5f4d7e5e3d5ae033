// The address of a Unix-domain socket file.
#pragma once
#include <sys/socket.h>
#include <sys/un.h>

#include <string>

namespace host {

// Fills address for path; false with the reason when the path is empty or
// does not fit.
bool UnixAddress(const std::string& path, sockaddr_un& address, std::string& error);

}  // namespace host
