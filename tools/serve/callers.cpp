// Connecting callers: limits, node, name prompt or rlogin handshake, hand-over
// to the door.
#include "tools/serve/callers.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/line_tcp.h"
#include "host/log.h"
#include "host/telnet_options.h"
#include "tools/serve/doors.h"
#include "tools/serve/dropfile.h"
#include "tools/serve/name.h"
#include "tools/serve/nodes.h"
#include "tools/serve/rlogin.h"
#include "host/monotonic_clock.h"

namespace serve {
namespace {

constexpr const char* TooMany = "Too many callers are connecting; please call again later.\r\n";

// One connection from its admission until it is dropped or handed to a door. AdmitCaller allocates
// it and Forget deletes it; the descriptors are closed by hand, by Drop or on the way into the
// door. Node.Node is 0 while no node is held, as for a web caller before its upgrade.
struct Caller {
  int Fd = -1;
  Protocol Kind = Protocol::Telnet;
  std::string Peer;
  // Set once on admission, on the monotonic clock; input that arrives later does not extend it.
  int64_t DeadlineMillis = 0;
  NodeLock Node;
  std::string Received;  // rlogin: the handshake so far; telnet: data of one read
  std::string Reply;     // telnet: bytes to send back
  telnet_t* Telnet = nullptr;
  bool Echo = false;     // the client let the server echo
  bool AfterCr = false;  // the last byte ended an answer with CR
  NameLine Line;
  // Name prompts sent so far; AdmitCaller sends the first, hence 1.
  int Asks = 1;
  WebLogin Web;
  std::string Out;                    // web: bytes still to send
  WebStep Then = WebStep::Continue;   // web: what follows once they are sent
};

// Owns its entries. The order matters: WatchCallers adds one descriptor per entry in this order
// and TakeCallers pairs them up again by index, so new callers go at the end.
std::vector<Caller*> Callers;

// Best effort: the texts are short, and a caller who does not read them is
// leaving anyway.
void Send(int fd, const std::string& text) { (void)!write(fd, text.data(), text.size()); }

// Closes a connection so that what was sent last still arrives: bytes the
// caller sent and nobody read would make the close a reset, which may throw
// away the last line before the caller reads it.
void Hang(int fd) {
  // Ends the sending side first, so the caller sees the end of the stream after the last text.
  shutdown(fd, SHUT_WR);
  char unread[4096];
  // Stops at the end of input, at an error or when nothing waits on a non-blocking socket. The
  // limit of 16 reads, 64 KiB in all, keeps a caller who goes on sending from holding the server
  // here.
  for (int reads = 0; reads < 16 && read(fd, unread, sizeof unread) > 0; ++reads) {
  }
  close(fd);
}

// Turns a connection away and closes it; for connections that have no Caller and no node yet. An
// rlogin client expects a zero byte before any session text, so the line goes behind one.
void Refuse(int fd, Protocol protocol, const std::string& line) {
  Send(fd, protocol == Protocol::Web      ? WebRefusal(line)
           : protocol == Protocol::Rlogin ? std::string(1, '\0') + line
                                          : line);
  Hang(fd);
}

// Takes the caller off the list; its descriptors are someone else's now.
void Forget(Caller* caller) {
  // The telnet state holds `caller` as its callback context, so it goes before the caller does.
  // The caller must be on the list, since the erase below relies on finding it.
  if (caller->Telnet) telnet_free(caller->Telnet);
  Callers.erase(std::find(Callers.begin(), Callers.end(), caller));
  delete caller;
}

// Ends a caller who does not reach a door: closes the connection and, if a node was taken, its
// lock descriptor. The pointer is dead afterwards.
void Drop(Caller* caller) {
  Hang(caller->Fd);
  if (caller->Node.Node != 0) close(caller->Node.Fd);
  Forget(caller);
}

const char* KindName(Protocol protocol) {
  return protocol == Protocol::Telnet ? "telnet" : protocol == Protocol::Rlogin ? "rlogin" : "web";
}

// Called by libtelnet while telnet_recv, telnet_send or the option offer runs. It only collects:
// typed data in Received, protocol bytes in Reply. Whoever made the libtelnet call has to send
// Reply afterwards. A DO for ECHO is the client agreeing that the server echoes.
void OnTelnetEvent(telnet_t*, telnet_event_t* event, void* context) {
  Caller* caller = static_cast<Caller*>(context);
  switch (event->type) {
    case TELNET_EV_DATA: caller->Received.append(event->data.buffer, event->data.size); break;
    case TELNET_EV_SEND: caller->Reply.append(event->data.buffer, event->data.size); break;
    case TELNET_EV_DO:
      if (event->neg.telopt == TELNET_TELOPT_ECHO) caller->Echo = true;
      break;
    case TELNET_EV_DONT:
      if (event->neg.telopt == TELNET_TELOPT_ECHO) caller->Echo = false;
      break;
    default: break;
  }
}

// The caller has a name: the drop file, then the door with the connection.
void Launch(const ServeContext& context, Caller* caller, const std::string& name) {
  const int node = caller->Node.Node;
  CallerDrop drop;
  drop.LineType = caller->Kind == Protocol::Telnet ? 2 : 1;
  drop.Fd = caller->Fd;
  drop.Name = name;
  drop.MinutesLeft = context.Settings.ServeMinutes;
  drop.Node = node;
  DoorStart start;
  start.Program = context.DoorProgram;
  start.Config = context.Config;
  start.DropFile = DropFilePath(context.Settings.NodeDirectory, node);
  start.Connection = caller->Fd;
  start.LockFd = caller->Node.Fd;
  start.Node = node;
  start.Name = name;
  // For a web caller on descriptor 9 this is "fd:9,websocket,utf8".
  if (caller->Kind == Protocol::Web) start.ComLine = "fd:" + std::to_string(caller->Fd) + ",websocket,utf8";
  std::string reason;
  if (!WriteDropFile(start.DropFile, drop, reason)) {
    host::LogForNode(node, reason);
    Drop(caller);
    return;
  }
  // The door gets the socket as a BBS hands one over: blocking.
  fcntl(caller->Fd, F_SETFL, fcntl(caller->Fd, F_GETFL) & ~O_NONBLOCK);
  // BecomeDoor comes back only if the door could not be run. Both descriptors are still open then,
  // so the caller is dropped, not just forgotten.
  if (context.BecomeDoor) {
    BecomeDoor(start, reason);
    host::LogForNode(node, reason);
    Drop(caller);
    return;
  }
  // Also after a failure the caller is only forgotten: Drop would close the same descriptor
  // numbers a second time, and they may belong to another connection by then.
  if (!StartDoor(start, reason)) host::LogForNode(node, reason);
  Forget(caller);  // StartDoor closed the server's copies of its descriptors
}

// The handshake may come in pieces, so the bytes pile up in Received and are read from the start
// each time until they are complete or refused.
void TakeRlogin(const ServeContext& context, Caller* caller, const char* bytes, size_t count) {
  caller->Received.append(bytes, count);
  RloginHandshake handshake = ReadRloginHandshake(caller->Received);
  if (handshake.State == RloginState::Incomplete) return;
  if (handshake.State == RloginState::Refused) {
    host::LogForNode(caller->Node.Node,
                     "refused rlogin from " + caller->Peer + ": " + handshake.Reason);
    Drop(caller);
    return;
  }
  // The zero byte tells the rlogin client that its handshake is accepted. It has to go out before
  // the door writes anything, so before Launch.
  Send(caller->Fd, std::string(1, '\0'));
  host::LogForNode(caller->Node.Node,
                   "rlogin caller " + handshake.Name +
                       (handshake.Tag.empty() ? "" : " [" + handshake.Tag + "]") + " from " +
                       caller->Peer + " terminal " + handshake.Terminal);
  Launch(context, caller, handshake.Name);
}

// One read's worth of a telnet caller's typing. libtelnet takes the protocol bytes out and
// OnTelnetEvent fills Received and Reply, which is why both are emptied first. The caller may be
// gone when this returns.
void TakeTelnet(const ServeContext& context, Caller* caller, const char* bytes, size_t count) {
  caller->Received.clear();
  caller->Reply.clear();
  telnet_recv(caller->Telnet, bytes, count);
  std::string echo;
  for (unsigned char byte : caller->Received) {
    // Enter arrives as CR alone, CR LF or CR NUL. The second byte is skipped even when it comes
    // with the next read, because AfterCr is kept in the caller; otherwise it would count as input
    // to the next answer.
    const bool restOfEnter = caller->AfterCr && (byte == '\n' || byte == '\0');
    caller->AfterCr = false;
    if (restOfEnter) continue;
    if (caller->Line.Ended) break;  // type-ahead after the answer is not kept
    echo += TypeNameByte(caller->Line, byte);
    caller->AfterCr = byte == '\r';
  }
  // This sends nothing yet: libtelnet escapes the echo and hands it to OnTelnetEvent, which adds
  // it to Reply. So it has to come before the Send below.
  if (caller->Echo) telnet_send(caller->Telnet, echo.data(), echo.size());
  Send(caller->Fd, caller->Reply);
  if (!caller->Line.Ended) return;
  std::string name;
  if (CheckName(caller->Line.Typed, name) == NameVerdict::Good) {
    host::LogForNode(caller->Node.Node, "telnet caller " + name + " from " + caller->Peer);
    Launch(context, caller, name);
    return;
  }
  // Compares the prompts sent so far, then counts the next one. If NameAsks were 3, the first two
  // bad answers would bring a new prompt and the third the goodbye.
  if (caller->Asks++ == NameAsks) {
    Send(caller->Fd, NameGoodbye);
    host::LogForNode(caller->Node.Node, "telnet caller from " + caller->Peer + " gave no name");
    Drop(caller);
    return;
  }
  // Clears the answer but not AfterCr, so the LF of the Enter that ended it is still skipped.
  caller->Line = {};
  Send(caller->Fd, std::string(NameAgain) + NamePrompt);
}

// Sends what the socket takes now; the rest waits for POLLOUT.
void WriteOut(Caller* caller) {
  // A partial write keeps its remainder in Out. A full socket and a failed one both end the loop.
  while (!caller->Out.empty()) {
    const ssize_t n = write(caller->Fd, caller->Out.data(), caller->Out.size());
    if (n <= 0) break;
    caller->Out.erase(0, static_cast<size_t>(n));
  }
}

// Writes what waits; once it is all out, the caller hangs up or goes to its
// door as its last step said.
void FinishOut(const ServeContext& context, Caller* caller) {
  // With bytes left over, WatchCallers asks for POLLOUT and TakeCallers comes back here.
  // WebStep::Continue does nothing more, so the caller is read from again. Launch waits for an
  // empty Out because the door writes to the same socket and must not overtake the handshake
  // answer.
  WriteOut(caller);
  if (!caller->Out.empty()) return;
  if (caller->Then == WebStep::Hang) Drop(caller);
  else if (caller->Then == WebStep::Launch) Launch(context, caller, caller->Web.Name);
}

// Feeds one read to the web login. A node is locked only when the request asks for a WebSocket, so
// a browser fetching a page takes none.
void TakeWeb(const ServeContext& context, Caller* caller, const char* bytes, size_t count) {
  std::string log;
  WebStep step = TakeWebBytes(caller->Web, context.Web, {bytes, count}, caller->Out, log);
  if (step == WebStep::Upgrade) {
    std::string reason;
    caller->Node = LockFreeNode(context.Settings.NodeDirectory, context.Options.Nodes, reason);
    if (caller->Node.Node == 0) {
      // Replaces whatever was waiting, so the refusal is the whole answer.
      caller->Out = WebRefusal(AllNodesBusy);
      log = "refused web from " + caller->Web.Address + ": " + (reason.empty() ? "all nodes busy" : reason);
      step = WebStep::Hang;
    } else {
      host::LogForNode(caller->Node.Node, "connect from " + caller->Web.Address + " by web");
      step = AcceptWebSocket(caller->Web, context.Web, caller->Out, log);
    }
  }
  if (!log.empty()) host::LogForNode(caller->Node.Node, log);
  // Kept in the caller because sending Out may take several rounds of polling.
  caller->Then = step;
  FinishOut(context, caller);
}

}  // namespace

// Takes over `fd` on every path: it is either closed here or owned by a new Caller. The checks
// that need no lock come first, so a refused connection never touches a node.
void AdmitCaller(const ServeContext& context, int fd, Protocol protocol) {
  std::string host, port;
  const std::string peer = host::PeerHostPort(fd, host, port) ? host::TcpAddress(host, port) : "?";
  const char* kind = KindName(protocol);
  const auto& allowed = context.Options.RloginAllow;
  // An empty list lets every host in. A host that is not on the list is hung up on without a line
  // of text.
  if (protocol == Protocol::Rlogin && !allowed.empty() &&
      std::find(allowed.begin(), allowed.end(), host) == allowed.end()) {
    host::LogForNode(0, "refused rlogin from " + peer + ": not an allowed host");
    Hang(fd);
    return;
  }
  if (static_cast<int>(Callers.size()) >= context.Options.MaxConnecting) {
    host::LogForNode(0, std::string("refused ") + kind + " from " + peer + ": " +
                            std::to_string(Callers.size()) + " callers still connecting");
    Refuse(fd, protocol, TooMany);
    return;
  }
  // Nothing is sent and no node is locked: the browser speaks first, and TakeWeb takes the node
  // later.
  if (protocol == Protocol::Web) {
    auto* caller = new Caller();
    caller->Fd = fd;
    caller->Kind = protocol;
    caller->Peer = peer;
    caller->Web.PeerHost = host.empty() ? "?" : host;
    caller->DeadlineMillis = host::MonotonicMillis() + context.Options.LoginSeconds * 1000LL;
    Callers.push_back(caller);
    return;
  }
  std::string reason;
  NodeLock node = LockFreeNode(context.Settings.NodeDirectory, context.Options.Nodes, reason);
  if (node.Node == 0) {
    host::LogForNode(0, std::string("refused ") + kind + " from " + peer + ": " +
                            (reason.empty() ? "all nodes busy" : reason));
    Refuse(fd, protocol, AllNodesBusy);
    return;
  }
  auto* caller = new Caller();
  caller->Fd = fd;
  caller->Kind = protocol;
  caller->Peer = peer;
  caller->Node = node;
  caller->DeadlineMillis = host::MonotonicMillis() + context.Options.LoginSeconds * 1000LL;
  Callers.push_back(caller);
  host::LogForNode(node.Node, std::string("connect from ") + peer + " by " + kind);
  if (protocol == Protocol::Telnet) {
    // The caller's address is the callback context, so it has to stay put; that is one reason the
    // list holds pointers. The option offer lands in Reply and goes out in one write with the
    // first prompt.
    caller->Telnet = telnet_init(host::TelnetOptions, OnTelnetEvent, 0, caller);
    host::OfferTelnetOptions(caller->Telnet);
    Send(fd, caller->Reply + NamePrompt);
    caller->Reply.clear();
  }
}

// A caller with output waiting is watched for writing only, so no further request is read until
// the last answer is out.
void WatchCallers(std::vector<pollfd>& fds) {
  for (const Caller* caller : Callers)
    fds.push_back({caller->Fd, static_cast<short>(caller->Out.empty() ? POLLIN : POLLOUT), 0});
}

// The callers' entries have to be the last ones in `fds`. Callers admitted since WatchCallers
// stand at the end of the list without an entry and wait for the next round: with 5 entries,
// `first` 2 and 4 callers, only the first 3 are handled. Handling one caller removes no other, so
// the copied pointers stay good.
void TakeCallers(const ServeContext& context, const std::vector<pollfd>& fds, size_t first) {
  // Callers may leave the list while it is walked: take a copy of who was watched.
  std::vector<Caller*> watched(Callers.begin(),
                               Callers.begin() + std::min(Callers.size(), fds.size() - first));
  const int64_t now = host::MonotonicMillis();
  for (size_t i = 0; i < watched.size(); ++i) {
    Caller* caller = watched[i];
    if (caller->Kind == Protocol::Web && !caller->Out.empty() && fds[first + i].revents) {
      if (fds[first + i].revents & (POLLERR | POLLHUP)) Drop(caller);
      else FinishOut(context, caller);
    } else if (fds[first + i].revents) {
      char bytes[4096];
      const ssize_t count = read(caller->Fd, bytes, sizeof bytes);
      // Nothing to read after all; the next poll reports the caller again. Zero bytes means the
      // caller closed the connection.
      if (count < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (count <= 0) {
        // A browser may open a connection it never uses: that is no caller.
        const bool unused = caller->Kind == Protocol::Web && caller->Web.Phase == WebPhase::Request &&
                            caller->Web.Received.empty();
        if (!unused) host::LogForNode(caller->Node.Node, "caller from " + caller->Peer + " left before the door");
        Drop(caller);
      } else if (caller->Kind == Protocol::Rlogin) {
        TakeRlogin(context, caller, bytes, static_cast<size_t>(count));
      } else if (caller->Kind == Protocol::Web) {
        TakeWeb(context, caller, bytes, static_cast<size_t>(count));
      } else {
        TakeTelnet(context, caller, bytes, static_cast<size_t>(count));
      }
    } else if (now >= caller->DeadlineMillis) {
      host::LogForNode(caller->Node.Node,
                       "caller from " + caller->Peer + " did not log in in time");
      // An rlogin caller is hung up on without a text.
      if (caller->Kind == Protocol::Telnet) Send(caller->Fd, LoginTimeUp);
      if (caller->Kind == Protocol::Web) Send(caller->Fd, WebTimeUp(caller->Web));
      Drop(caller);
    }
  }
}

// Made for poll's timeout. A time limit already past gives 0, as a negative number would make poll
// wait without end.
int NextCallerDeadline() {
  if (Callers.empty()) return -1;
  int64_t next = Callers.front()->DeadlineMillis;
  for (const Caller* caller : Callers) next = std::min(next, caller->DeadlineMillis);
  return static_cast<int>(std::max<int64_t>(next - host::MonotonicMillis(), 0));
}

int ConnectingCallers() { return static_cast<int>(Callers.size()); }

void DropCallers() {
  while (!Callers.empty()) Drop(Callers.back());
}

}  // namespace serve
