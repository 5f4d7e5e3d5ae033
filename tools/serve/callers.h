// Callers who have connected but not yet reached a door: a telnet caller
// giving a name, an rlogin caller's handshake. Each holds a node from the
// moment it is taken in; each has a time limit, and their number is bounded,
// so a flood of silent connections holds neither memory nor nodes for long.
#pragma once
#include <poll.h>

#include <string>
#include <vector>

#include "launch/settings_file.h"
#include "tools/serve/options.h"
#include "tools/serve/web_login.h"

namespace serve {

enum class Protocol { Telnet, Rlogin, Web };

struct ServeContext {
  ServeOptions Options;
  launch::SysopSettings Settings;  // node_directory and serve_minutes are the server's
  std::string DoorProgram;
  std::string Config;  // the settings file as given to each door
  bool BecomeDoor = false;  // one caller on standard input: exec the door in place
  WebSettings Web;
};

// Takes a new connection in: refuses it with one line when the limits are
// reached or no node is free; otherwise greets it (the name prompt, for
// telnet) and watches it. A web caller takes a node only once its request
// is a WebSocket handshake.
void AdmitCaller(const ServeContext& context, int fd, Protocol protocol);

// The connecting callers' descriptors to watch, appended to `fds`.
void WatchCallers(std::vector<pollfd>& fds);
// Moves each caller on by what `fds` (as WatchCallers left them, from
// `first`) reports, and ends callers past their time limit.
void TakeCallers(const ServeContext& context, const std::vector<pollfd>& fds, size_t first);
// Milliseconds until the next caller's time limit (-1: none waiting).
int NextCallerDeadline();
int ConnectingCallers();
// Closes every connecting caller (the server is stopping).
void DropCallers();

}  // namespace serve
