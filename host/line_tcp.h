// TCP sockets for the caller's line: a listener that takes one caller, or a
// connection out. Each answers a descriptor (-1 with the reason on failure)
// for an fd line; they set TCP_NODELAY on the caller's socket, so that
// keystrokes and echoes go out at once.
#pragma once
#include <string>

namespace host {

// host:port as people write it ("[::1]:23" for an IPv6 host).
std::string TcpAddress(const std::string& host, const std::string& port);

// A non-blocking listener (readable when a caller is waiting).
int ListenTcp(const std::string& host, const std::string& port, std::string& reason);
// The port a socket is bound to (the one chosen for port 0).
int BoundPort(int socket);
// Takes a waiting caller and closes the listener; -1 while none is waiting.
int AcceptCaller(int listener);

int ConnectTcp(const std::string& host, const std::string& port, std::string& reason);

}  // namespace host
