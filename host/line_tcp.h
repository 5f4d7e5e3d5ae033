// TCP sockets for the caller's line: a listener that takes one caller, or a
// connection out. Each answers a descriptor (-1 with the reason on failure)
// for an fd line; they set TCP_NODELAY on the caller's socket, so that
// keystrokes and echoes go out at once.
#pragma once
#include <string>
#include <string_view>

namespace host {

// host:port as people write it ("[::1]:23" for an IPv6 host).
std::string TcpAddress(const std::string& host, const std::string& port);
// Splits HOST:PORT as TcpAddress writes it (the brackets taken off); false
// when either part is missing.
bool SplitHostPort(std::string_view text, std::string& host, std::string& port);
// A port that starts with a digit is a number and must be one a port can
// have (1..65535); anything else is a service name for the resolver.
bool PortIsSound(std::string_view port);
// The numeric host and port of a connected socket's peer (an IPv4 peer on
// an IPv6 socket as plain IPv4); false when it has none.
bool PeerHostPort(int socket, std::string& host, std::string& port);

// A non-blocking listener (readable when a caller is waiting), holding up
// to `backlog` callers the program has not taken yet.
int ListenTcp(const std::string& host, const std::string& port, std::string& reason,
              int backlog = 1);
// The port a socket is bound to (the one chosen for port 0).
int BoundPort(int socket);
// Takes a waiting caller and closes the listener; -1 while none is waiting.
int AcceptCaller(int listener);
// Takes a waiting caller and keeps listening; -1 while none is waiting. The
// connection is non-blocking and closed on exec.
int AcceptConnection(int listener);

int ConnectTcp(const std::string& host, const std::string& port, std::string& reason);

}  // namespace host
