// Admission, the callers logging in and closing, and their deadlines, over
// one Server.
#include "tools/serve/server.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/accept_waiting.h"
#include "host/line_tcp.h"
#include "host/log.h"
#include "tools/serve/handover.h"
#include "tools/serve/hang_up.h"
#include "tools/serve/login.h"
#include "tools/serve/peer.h"
#include "tools/serve/ssh_process.h"

namespace serve {
namespace {

constexpr const char* TooMany = "Too many callers are connecting; please call again later.\r\n";

bool Listed(const std::vector<std::string>& list, const std::string& host) {
  return std::find(list.begin(), list.end(), host) != list.end();
}

size_t LoggingIn(const Server& server) { return server.Callers.size() - server.ClosingCallers; }

// What one listener's callers who have not begun may take of the callers
// logging in.
int ListenerShare(const Server& server) {
  const int listeners = std::max<int>(1, static_cast<int>(server.Listeners.size()));
  return std::max(1, server.Context.Options.MaxConnecting / listeners);
}

// Whether the caller's own address comes after its connection: from a load
// balancer's PROXY header, or a web proxy's X-Forwarded-For. The limits by
// address wait for it.
bool AddressComesLater(const Server& server, ListenerKind kind, const std::string& host) {
  return Listed(server.Context.Options.ProxyFrom, host) ||
         (kind == ListenerKind::Web && Listed(server.Context.Web.TrustedProxies, host));
}

bool RloginAllowed(const Server& server, const std::string& host) {
  const auto& allowed = server.Context.Options.RloginAllow;
  return allowed.empty() || Listed(allowed, host);
}

// Why one more caller from `host` cannot be taken ("" when it can), with
// `already` callers from there logging in.
std::string TooManyFrom(const Server& server, const std::string& host, int already) {
  if (already < server.Context.Options.MaxConnectingPerAddress) return "";
  return std::to_string(already) + " callers from " + host + " still connecting";
}

int CountFrom(const Server& server, const std::string& host) {
  const auto from = server.CallersFrom.find(host);
  return from == server.CallersFrom.end() ? 0 : from->second;
}

// Why the caller cannot be taken now ("" when it can), and the line it hears.
std::string Refusal(Server& server, ListenerKind kind, int listener, const std::string& host, int64_t now,
                    const char*& line) {
  const ServeOptions& options = server.Context.Options;
  const bool later = AddressComesLater(server, kind, host);
  line = "";  // a host not allowed hears nothing
  if (kind == ListenerKind::Rlogin && !later && !RloginAllowed(server, host)) return "not an allowed host";
  line = TooMany;
  if (static_cast<int>(LoggingIn(server)) >= options.MaxConnecting)
    return std::to_string(LoggingIn(server)) + " callers still connecting";
  if (listener >= 0 && server.Listeners[listener].Starting >= ListenerShare(server))
    return std::to_string(server.Listeners[listener].Starting) + " " + OpsFor(kind).Name +
           " callers still connecting";
  if (!later)
    if (std::string why = TooManyFrom(server, host, CountFrom(server, host)); !why.empty()) return why;
  // An SSH connection's handshake rate bound answers here, before its process starts.
  if (kind == ListenerKind::Ssh)
    if (std::string why = TakeSshArrival(server.SshArrivals, options.SshRate, later ? "" : host, now); !why.empty())
      return why;
  line = AllBusy;
  // An SSH caller hears the busy line once its login has a terminal to show it on.
  if (kind != ListenerKind::Ssh && !NodeMayBeFree(server.Nodes, now)) return "all nodes busy";
  return "";
}

void CountFrom(Server& server, const std::string& host, int by) {
  if ((server.CallersFrom[host] += by) <= 0) server.CallersFrom.erase(host);
}

// The caller leaves the counts of callers logging in.
void Uncount(Server& server, Caller& caller) {
  CountFrom(server, caller.PeerHost, -1);
  if (caller.Listener >= 0 && !caller.UnderWay) --server.Listeners[caller.Listener].Starting;
  caller.UnderWay = true;
}

void EndClosing(Server& server, int fd) {
  close(fd);
  server.Callers.erase(fd);
  --server.ClosingCallers;
}

// The caller's closing, in the server's table while there is room for it.
void StartClosing(Server& server, Caller& caller, Owed words, int64_t now, bool counted = true) {
  if (counted) Uncount(server, caller);
  if (server.ClosingCallers >= static_cast<size_t>(server.Context.Options.MaxConnecting)) {
    const int fd = caller.Fd;
    server.Callers.erase(fd);
    HangUpWith(fd, words.Rest());
    return;
  }
  Closing& closing = caller.State.emplace<Closing>();
  closing.Waiting = std::move(words);
  closing.Until = std::max(caller.Deadline, now + LingerMillis);
  ++server.ClosingCallers;
  if (StepClosing(closing, caller.Fd, now)) EndClosing(server, caller.Fd);
}

// The connection is no longer the server's (a door has it, or it is closed).
void Forget(Server& server, int fd) {
  Uncount(server, server.Callers.at(fd));
  server.Callers.erase(fd);
}

// The caller's kind's login begins, an SSH caller's process first.
void BeginLogin(Server& server, int fd, int64_t now) {
  if (server.Callers.at(fd).Kind == ListenerKind::Ssh) {
    std::string why;
    const int pair = StartSshProcess(server.Context.Ssh, fd, why);  // the connection is the front's, or closed
    if (pair < 0) {
      host::LogForNode(0, "refused ssh from " + server.Callers.at(fd).Peer + ": " + why);
      return Forget(server, fd);
    }
    auto node = server.Callers.extract(fd);
    node.key() = node.mapped().Fd = fd = pair;
    server.Callers.insert(std::move(node));
  }
  Caller& caller = server.Callers.at(fd);
  const CallerOps& ops = OpsFor(caller.Kind);
  if (caller.Kind != ListenerKind::Web)  // a web caller is logged once its WebSocket opens, not for each page file
    host::LogForNode(0, "connect from " + caller.Peer + " by " + ops.Name);
  ops.Start(caller, server.Context, now);
}

// The caller's own address is known: it is counted there, and the limits
// by address are checked.
void Readdress(Server& server, int fd, const LoginStep& step, int64_t now) {
  Caller& caller = server.Callers.at(fd);
  const bool header = std::holds_alternative<ProxyWait>(caller.State);
  const std::string host = step.Host.empty() ? caller.PeerHost : step.Host;
  caller.AddressPending = false;
  CountFrom(server, caller.PeerHost, -1);
  if (header && host != caller.PeerHost) {
    const std::string peer = host::TcpAddress(host, step.Port);
    host::LogForNode(0, "caller from " + caller.Peer + " is " + peer + " by its PROXY header");
    caller.Peer = peer;
  }
  caller.PeerHost = host;
  if (auto* web = std::get_if<WebLogin>(&caller.State)) web->PeerHost = host;
  std::string why = TooManyFrom(server, host, CountFrom(server, host));
  CountFrom(server, host, 1);
  std::string words = OpsFor(caller.Kind).RefusalWords(TooMany);
  if (caller.Kind == ListenerKind::Rlogin && !RloginAllowed(server, host)) {
    why = "not an allowed host";
    words.clear();
  }
  if (!why.empty()) {
    host::LogForNode(0, std::string("refused ") + OpsFor(caller.Kind).Name + " from " + caller.Peer + ": " + why);
    return StartClosing(server, caller, words, now);
  }
  if (header) BeginLogin(server, fd, now);
}

void Step(Server& server, int fd, const LoginStep& step, int64_t now) {
  switch (step.Outcome) {
    case LoginOutcome::Waiting: break;
    case LoginOutcome::Moved: Readdress(server, fd, step, now); break;
    case LoginOutcome::LoggedIn: {
      Caller& caller = server.Callers.at(fd);
      const auto words = HandOver(server.Context, server.Nodes, server.Doors, server.Forker, caller, step.Name, now);
      if (words) StartClosing(server, caller, *words, now);
      else Forget(server, fd);
      break;
    }
    case LoginOutcome::Gone: StartClosing(server, server.Callers.at(fd), step.Last, now); break;
  }
}

// A caller who finished its handshake or began to answer leaves its
// listener's share to those who have not.
void NoteUnderWay(Server& server, Caller& caller) {
  if (caller.UnderWay || std::holds_alternative<ProxyWait>(caller.State) || !OpsFor(caller.Kind).UnderWay(caller))
    return;
  caller.UnderWay = true;
  if (caller.Listener >= 0) --server.Listeners[caller.Listener].Starting;
}

void TakeCaller(Server& server, int fd, int64_t now) {
  Caller& caller = server.Callers.at(fd);
  if (auto* closing = std::get_if<Closing>(&caller.State)) {
    if (StepClosing(*closing, fd, now)) EndClosing(server, fd);
    return;
  }
  const LoginStep step = std::holds_alternative<ProxyWait>(caller.State)
                             ? TakeProxyHeader(caller)
                             : OpsFor(caller.Kind).Take(caller, server.Context, now);
  if (step.Outcome == LoginOutcome::Waiting) NoteUnderWay(server, caller);
  Step(server, fd, step, now);
}

// When the caller's phase is due to move on without input.
int64_t Due(const Caller& caller) {
  if (const auto* closing = std::get_if<Closing>(&caller.State)) return closing->Until;
  if (std::holds_alternative<ProxyWait>(caller.State)) return caller.Deadline;
  return OpsFor(caller.Kind).PhaseDeadline(caller);
}

void EndLate(Server& server, int fd, int64_t now) {
  Caller& caller = server.Callers.at(fd);
  if (std::holds_alternative<Closing>(caller.State)) return EndClosing(server, fd);
  if (now < caller.Deadline)
    return Step(server, fd, OpsFor(caller.Kind).TimeUp(caller, server.Context, now), now);
  host::LogForNode(0, "caller from " + caller.Peer + " did not log in in time");
  const bool header = std::holds_alternative<ProxyWait>(caller.State);
  StartClosing(server, caller, header ? "" : OpsFor(caller.Kind).LateWords(caller), now);
}

// Takes every caller waiting on the listener. Out of descriptors, accepting
// stops for a moment (once logged): the listener would be ready at once again.
void AcceptAll(Server& server, int listener, int64_t now) {
  const ListenerKind kind = server.Listeners[listener].Kind;
  if (host::AcceptWaiting(server.Listeners[listener].Fd,
                          [&](int fd) { AdmitCaller(server, fd, kind, now, listener); }))
    return;
  host::LogForNode(0, std::string("cannot take callers for a second: ") + std::strerror(errno));
  server.AcceptPausedUntil = now + AcceptPauseMillis;
}

}  // namespace

Server MakeServer(const ServeContext& context) {
  Server server;
  server.Context = context;
  server.Nodes = MakeNodeTable(context.Settings.NodeDirectory, context.Options.Nodes);
  // A server for one caller on standard input reads only the file it asks for.
  if (!context.Web.PageDirectory.empty() && !context.Options.Stdin)
    server.Context.Web.Pages = LoadPageFiles(context.Web.PageDirectory);
  return server;
}

void AdmitCaller(Server& server, int fd, ListenerKind kind, int64_t now, int listener) {
  std::string host;
  const std::string peer = DescribePeer(fd, host);
  const char* line = "";
  const std::string why = Refusal(server, kind, listener, host, now, line);
  Caller& caller = server.Callers[fd];
  caller.Fd = fd;
  caller.Kind = kind;
  caller.Peer = peer;
  caller.PeerHost = host;
  caller.Deadline = now + server.Context.Options.LoginSeconds * 1000LL;
  if (!why.empty()) {
    host::LogForNode(0, std::string("refused ") + OpsFor(kind).Name + " from " + peer + ": " + why);
    return StartClosing(server, caller, *line ? OpsFor(kind).RefusalWords(line) : "", now, false);
  }
  caller.Listener = listener;
  if (listener >= 0) ++server.Listeners[listener].Starting;
  CountFrom(server, host, 1);
  caller.AddressPending = AddressComesLater(server, kind, host);
  if (Listed(server.Context.Options.ProxyFrom, host)) return;  // its PROXY header comes first
  BeginLogin(server, fd, now);
}

std::vector<pollfd> ServerWatches(const Server& server) {
  std::vector<pollfd> fds;
  for (const Listener& listener : server.Listeners)
    fds.push_back({listener.Fd, static_cast<short>(server.AcceptPausedUntil > 0 ? 0 : POLLIN), 0});
  for (const auto& [fd, caller] : server.Callers) {
    const auto* closing = std::get_if<Closing>(&caller.State);
    const auto* web = std::get_if<WebLogin>(&caller.State);
    const bool writes = closing ? ClosingWrites(*closing) : web && web->Owes();
    fds.push_back({fd, static_cast<short>(writes ? POLLOUT : POLLIN), 0});
  }
  return fds;
}

void StepServer(Server& server, const std::vector<pollfd>& ready, int64_t now) {
  const bool resumed = server.AcceptPausedUntil > 0 && now >= server.AcceptPausedUntil;
  if (resumed) server.AcceptPausedUntil = 0;
  const size_t listeners = std::min(ready.size(), server.Listeners.size());
  // Callers first: one that leaves frees its descriptor before the listeners take new ones.
  for (size_t i = listeners; i < ready.size(); ++i)
    if (ready[i].revents && server.Callers.count(ready[i].fd)) TakeCaller(server, ready[i].fd, now);
  std::vector<int> due;
  for (const auto& [fd, caller] : server.Callers)
    if (now >= Due(caller)) due.push_back(fd);
  for (int fd : due)
    if (server.Callers.count(fd)) EndLate(server, fd, now);
  for (size_t i = 0; i < listeners; ++i)
    if (server.AcceptPausedUntil == 0 && (ready[i].revents || resumed)) AcceptAll(server, static_cast<int>(i), now);
}

int MillisToNextDeadline(const Server& server, int64_t now) {
  int64_t next = server.AcceptPausedUntil > 0 ? server.AcceptPausedUntil : INT64_MAX;
  for (const auto& [fd, caller] : server.Callers) next = std::min(next, Due(caller));
  if (next == INT64_MAX) return -1;
  return static_cast<int>(std::clamp<int64_t>(next - now, 0, 24 * 3600 * 1000));
}

void ReapServerDoors(Server& server) {
  for (int node : ReapDoors(server.Doors, server.Forker)) GiveNodeBack(server.Nodes, node);
}

void DropCallers(Server& server) {
  for (const Listener& listener : server.Listeners) close(listener.Fd);
  server.Listeners.clear();
  for (const auto& [fd, caller] : server.Callers) Hang(fd);
  server.Callers.clear();
  server.CallersFrom.clear();
  server.ClosingCallers = 0;
}

}  // namespace serve
