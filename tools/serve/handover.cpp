// Node, drop file and door for a logged-in caller.
#include "tools/serve/handover.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/cp437.h"
#include "host/log.h"
#include "launch/drop_file.h"
#include "tools/serve/hang_up.h"
#include "tools/serve/state_dir.h"
#include "tools/serve/web_login.h"

namespace serve {
namespace {

// The door reads its line from COM1's entry, which a DOOR32.SYS door uses.
constexpr const char* DoorLineName = "QUORLA_COM1";
constexpr const char* NoDoor = "The door cannot start now; please call again later.\r\n";

}  // namespace

DoorLine DoorLineFor(ListenerKind kind, host::LineCharset charset) {
  DoorLine line;
  line.Charset = charset;
  switch (kind) {
    case ListenerKind::Telnet: line.Telnet = true; break;
    case ListenerKind::Rlogin: line.Login = host::LineLogin::Rlogin; break;  // a plain byte stream: 0xFF is a byte
    case ListenerKind::Ssh: line.Login = host::LineLogin::Ssh; break;
    case ListenerKind::Web:  // frames on the socket; a browser's terminal takes UTF-8 alone
      line.WebSocket = true;
      line.Charset = host::LineCharset::Utf8;
      break;
  }
  return line;
}

std::string DoorLineValue(const DoorLine& line, int fd) {
  host::LineValue value = host::StandardLineValue(0);
  value.Kind = host::LineKind::Fd;
  value.Fd = fd;
  value.Telnet = line.Telnet;
  value.WebSocket = line.WebSocket;
  value.Login = line.Login;
  value.Charset = line.Charset;
  return host::FormatLineValue(value, 0);
}

std::optional<std::string> HandOver(const ServeContext& context, NodeTable& nodes, std::vector<RunningDoor>& doors,
                                    DoorForker& forker, const Caller& caller, const std::string& name, int64_t now) {
  const int fd = caller.Fd;
  const std::string shownName = host::Cp437ToUtf8(name);
  std::string reason;
  const NodeLock node = TakeFreeNode(nodes, now, reason);
  if (node.Node == 0) {
    host::LogForNode(0, "refused " + shownName + " from " + caller.Peer + ": " +
                            (reason.empty() ? "all nodes busy" : reason));
    // The login has answered already (the prompt, the handshake's NUL; a
    // web caller's in frames on its open WebSocket).
    return caller.Kind == ListenerKind::Web ? WebSocketGoodbye(AllBusy) : AllBusy;
  }
  const DoorLine line = DoorLineFor(caller.Kind, caller.Charset);
  launch::DropFile drop;
  drop.Line = line.Telnet ? launch::CallerLine::Socket : launch::CallerLine::Descriptor;
  drop.Descriptor = fd;
  drop.RealName = drop.Alias = name;
  drop.SecurityLevel = 10;  // every caller alike
  drop.SecondsLeft = context.Settings.ServeMinutes * 60;
  drop.Node = node.Node;
  DoorStart start;
  start.Program = context.DoorProgram;
  start.Config = context.Config;
  start.Log = context.Log;
  start.DropFile = DropFilePath(context.Settings.NodeDirectory, node.Node);
  start.LineName = DoorLineName;
  start.LineValue = DoorLineValue(line, fd);
  start.Connection = fd;
  start.LockFd = node.Fd;
  start.Node = node.Node;
  start.Name = shownName;
  auto fail = [&]() {
    host::LogForNode(node.Node, reason);
    GiveNodeBack(nodes, node.Node);
    close(node.Fd);
    return NoDoor;
  };
  const std::string text = launch::Door32SysText(drop, "Quorla door server");
  if (!WriteDropFile(context.Settings.NodeDirectory, node.Node, text, reason)) return fail();
  // The door gets the socket as a BBS hands one over: blocking.
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    reason = std::string("cannot hand the line to the door: ") + std::strerror(errno);
    return fail();
  }
  if (context.BecomeDoor) {
    BecomeDoor(start, reason);
    fcntl(fd, F_SETFL, flags);  // the server closes it as it does every caller
    return fail();
  }
  if (StartDoor(doors, forker, start, reason)) return std::nullopt;
  host::LogForNode(node.Node, reason);  // it closed the server's copies either way
  GiveNodeBack(nodes, node.Node);
  return std::nullopt;
}

}  // namespace serve
