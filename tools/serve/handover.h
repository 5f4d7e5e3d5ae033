// The hand-over of a logged-in caller to a door, in one place for every
// kind of caller: the node, the drop file, the line the door is told to use
// on the inherited socket (its filters and the caller's character set), the
// door's command line.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "tools/serve/caller.h"
#include "tools/serve/doors.h"
#include "tools/serve/nodes.h"

namespace serve {

// What the door is told about the caller's line.
struct DoorLine {
  bool Telnet = false;  // the door runs telnet on the socket (DOOR32.SYS line type 2, else 1)
  bool WebSocket = false;  // the socket carries WebSocket frames
  host::LineLogin Login = host::LineLogin::None;  // rlogin and SSH callers' plain lines, named for the sysop's list
  host::LineCharset Charset = host::LineCharset::Cp437;  // Auto: the door finds it out
};

// The line for a caller of this kind and character set (the settings
// file's unless the login found the caller's own). An SSH caller's socket
// is the socketpair to its SSH process: a plain line.
DoorLine DoorLineFor(ListenerKind kind, host::LineCharset charset);

// The door's line as its environment names it:
// "fd:N[,telnet|,websocket|,rlogin|,ssh][,utf8|,utf8=auto]", as the door's
// line value is written.
std::string DoorLineValue(const DoorLine& line, int fd);

// Gives the caller (logged in as `name`, code page 437) the lowest free
// node and its door. Answers the words a caller who gets no door is to be
// closed with (no node is free, the door cannot start); nothing when its
// connection is no longer the server's (the door has it, or it is closed).
// The door is forked by `forker` when it runs one.
std::optional<std::string> HandOver(const ServeContext& context, NodeTable& nodes, std::vector<RunningDoor>& doors,
                                    DoorForker& forker, const Caller& caller, const std::string& name, int64_t now);

}  // namespace serve
