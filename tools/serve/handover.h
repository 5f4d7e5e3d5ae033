// The hand-over of a logged-in caller to a door, in one place for every
// kind of caller: the node, the drop file, the line the door is told to use
// on the inherited socket (its filters and the caller's character set), the
// door's command line.
#pragma once
#include <string>

#include "tools/serve/server.h"

namespace serve {

enum class CallerCharset { Cp437, Utf8 };

// What the door is told about the caller's line.
struct DoorLine {
  bool Telnet = false;  // the door runs telnet on the socket (DOOR32.SYS line type 2, else 1)
  bool WebSocket = false;  // the socket carries WebSocket frames
  CallerCharset Charset = CallerCharset::Cp437;
};

// The line for a caller of this kind; the character set is the settings
// file's unless the login found the caller's own.
DoorLine DoorLineFor(ListenerKind kind, const launch::SysopSettings& settings);

// The door's line as its environment names it: "fd:N[,telnet][,websocket][,utf8]".
std::string DoorLineValue(const DoorLine& line, int fd);

// Gives the caller on `fd` (logged in as `name`, code page 437) the lowest
// free node and its door. A caller for whom no node is free hears that all
// are busy and is closed. The caller leaves the server's table either way.
void HandOver(Server& server, int fd, const std::string& name, int64_t now);

}  // namespace serve
