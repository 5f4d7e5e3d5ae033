// Short texts to a caller and the close that lets them arrive.
#pragma once
#include <string>

#include "tools/serve/server.h"

namespace serve {

constexpr const char* AllBusy = "All nodes are busy; please call again later.\r\n";

// Best effort: the texts are short, and a caller who does not read them is
// leaving anyway.
void Send(int fd, const std::string& text);

// Closes a connection so that what was sent last still arrives: bytes the
// caller sent and nobody read would make the close a reset, which may throw
// away the last line before the caller reads it.
void Hang(int fd);

// Sends the line and closes the connection.
void HangUpWith(int fd, const std::string& line);

// Tells a caller not yet answered why it cannot be taken, as its kind of
// client shows it, and closes the connection.
void Refuse(int fd, ListenerKind kind, const std::string& line);

}  // namespace serve
