// A client of the door's sysop socket: connecting, sending request lines,
// and one request answered by one line.
#pragma once
#include <string>
#include <string_view>

namespace sysop_client {

// The connected socket at path, or -1 with the reason (no "PATH: " in it).
int ConnectSysopSocket(const std::string& path, std::string& error);
// Sends the line and its LF whole; false when the door has closed.
bool SendSysopLine(int fd, std::string_view line);
// Connects to the socket at path, sends the request line and answers the
// answer line (without its LF). False with "PATH: reason" when the socket is
// refused or closes, or no answer comes within a few seconds.
bool AskSysopSocket(const std::string& path, std::string_view request, std::string& answer, std::string& error);

}  // namespace sysop_client
