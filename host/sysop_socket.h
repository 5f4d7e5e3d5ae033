// The sysop socket (QUORLA_SYSOP_SOCKET): a Unix stream socket through which
// the sysop's tools type keys and read or watch the screen. Only the door's
// own user and root may connect; several clients may. One request per line,
// one answer line each, in order (sysop_request.h); a watching client also
// gets screen lines unasked. A client that leaves more than 256 KiB of
// answers unread, or sends a line longer than 64 KiB, is dropped and the drop
// logged. At most 16 clients at once; out of descriptors, the socket takes
// no one for a second (one log line) instead of trying again at once.
#pragma once
#include <string>

namespace host {

// Creates the socket file (mode 0600) and watches it; false with the reason
// when it cannot. A stale socket file left by a door that is gone is
// replaced; a live one, or a file of another kind, is not.
bool OpenSysopSocket(const std::string& path, std::string& error);
// The socket of node `node` in a directory of sockets: DIR/node-<n>.sock.
std::string SysopSocketPath(const std::string& directory, int node);

// Drops every client, closes the socket and removes its file.
void CloseSysopSocket();

}  // namespace host
