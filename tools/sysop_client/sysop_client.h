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

// The sysop socket directory the settings file at `config` names; false with
// the reason when the file does not read or names none.
bool SocketDirectory(const std::string& config, std::string& directory, std::string& error);
// Whether a command line's operand names a node (it starts with a digit and
// has no "/") rather than a socket path.
bool NamesNode(const std::string& operand);
// The socket a command line names: a node number 1 to 255 (an operand that
// starts with a digit and has no "/") is that node's socket in the settings
// file's directory; anything else is a socket path. False with the reason
// (a node number out of range: "NODE takes a number from 1 to 255, ...").
bool NodeSocketPath(const std::string& operand, const std::string& config, std::string& path, std::string& error);

}  // namespace sysop_client
