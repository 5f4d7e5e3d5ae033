// Admission, the callers logging in and their deadlines, over one Server.
#include "tools/serve/server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/line_tcp.h"
#include "host/log.h"
#include "tools/serve/doors.h"
#include "tools/serve/handover.h"
#include "tools/serve/hang_up.h"
#include "tools/serve/login.h"
#include "tools/serve/peer.h"
#include "tools/serve/ssh_process.h"

namespace serve {
namespace {

constexpr const char* TooMany = "Too many callers are connecting; please call again later.\r\n";

const char* KindName(ListenerKind kind) {
  switch (kind) {
    case ListenerKind::Telnet: return "telnet";
    case ListenerKind::Rlogin: return "rlogin";
    case ListenerKind::Web: return "web";
    case ListenerKind::Ssh: return "ssh";
  }
  return "?";
}

// Why the caller cannot be taken now ("" when it can), and the line it hears.
std::string Refusal(Server& server, ListenerKind kind, const std::string& host, int64_t now, const char*& line) {
  const ServeOptions& options = server.Context.Options;
  line = "";  // a host not allowed hears nothing
  const auto& allowed = options.RloginAllow;
  if (kind == ListenerKind::Rlogin && !allowed.empty() && std::find(allowed.begin(), allowed.end(), host) == allowed.end())
    return "not an allowed host";
  line = TooMany;
  if (static_cast<int>(server.Callers.size()) >= options.MaxConnecting)
    return std::to_string(server.Callers.size()) + " callers still connecting";
  const auto from = server.CallersFrom.find(host);
  const auto& proxies = server.Context.Web.TrustedProxies;  // every caller behind one comes from its address
  if (from != server.CallersFrom.end() && from->second >= options.MaxConnectingPerAddress &&
      std::find(proxies.begin(), proxies.end(), host) == proxies.end())
    return std::to_string(from->second) + " callers from " + host + " still connecting";
  line = AllBusy;
  // An SSH caller hears the busy line once its login has a terminal to show it on.
  if (kind != ListenerKind::Ssh && !NodeMayBeFree(server.Nodes, now)) return "all nodes busy";
  return "";
}

// Takes every caller waiting on the listener. Out of descriptors, accepting
// stops for a moment (once logged): the listener would be ready at once again.
void AcceptAll(Server& server, const Listener& listener, int64_t now) {
  for (;;) {
    const int fd = host::AcceptConnection(listener.Fd);
    if (fd >= 0) {
      AdmitCaller(server, fd, listener.Kind, now);
      continue;
    }
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
      host::LogForNode(0, std::string("cannot take callers for a second: ") + std::strerror(errno));
      server.AcceptPausedUntil = now + AcceptPauseMillis;
    }
    return;
  }
}

void Step(Server& server, int fd, const LoginStep& step, int64_t now) {
  switch (step.Outcome) {
    case LoginOutcome::Waiting: break;
    case LoginOutcome::LoggedIn: HandOver(server, fd, step.Name, now); break;
    case LoginOutcome::Gone: ForgetCaller(server, fd, true); break;
  }
}

void TakeCaller(Server& server, int fd, int64_t now) {
  Step(server, fd, TakeLoginInput(server.Callers.at(fd), server.Context, now), now);
}

}  // namespace

Server MakeServer(const ServeContext& context) {
  Server server;
  server.Context = context;
  server.Nodes = MakeNodeTable(context.Settings.NodeDirectory, context.Options.Nodes);
  return server;
}

void AdmitCaller(Server& server, int fd, ListenerKind kind, int64_t now) {
  std::string host;
  const std::string peer = DescribePeer(fd, host);
  const char* line = "";
  std::string why = Refusal(server, kind, host, now, line);
  if (why.empty() && kind == ListenerKind::Ssh) why = TakeSshArrival(server.SshArrivals, server.Context.Options.SshRate, host, now);
  if (why.empty() && kind == ListenerKind::Ssh && (fd = StartSshProcess(server, fd, why)) < 0) line = "";
  if (!why.empty()) {
    host::LogForNode(0, std::string("refused ") + KindName(kind) + " from " + peer + ": " + why);
    if (*line && kind != ListenerKind::Ssh)
      Refuse(fd, kind, line);
    else if (fd >= 0)
      Hang(fd);  // an SSH client has no terminal to show a line on before its login
    return;
  }
  Caller& caller = server.Callers[fd];
  caller.Fd = fd;
  caller.Kind = kind;
  caller.Peer = peer;
  caller.PeerHost = host;
  caller.Deadline = now + server.Context.Options.LoginSeconds * 1000LL;
  ++server.CallersFrom[host];
  if (kind != ListenerKind::Web)  // a web caller is logged once its WebSocket opens, not for each page file
    host::LogForNode(0, "connect from " + peer + " by " + KindName(kind));
  StartLogin(caller, server.Context, now);
}

std::vector<pollfd> ServerWatches(const Server& server) {
  std::vector<pollfd> fds;
  for (const Listener& listener : server.Listeners)
    fds.push_back({listener.Fd, static_cast<short>(server.AcceptPausedUntil > 0 ? 0 : POLLIN), 0});
  for (const auto& [fd, caller] : server.Callers)
    fds.push_back({fd, static_cast<short>(caller.Web.Waiting.empty() ? POLLIN : POLLOUT), 0});
  return fds;
}

void StepServer(Server& server, const std::vector<pollfd>& ready, int64_t now) {
  const bool resumed = server.AcceptPausedUntil > 0 && now >= server.AcceptPausedUntil;
  if (resumed) server.AcceptPausedUntil = 0;
  const size_t listeners = std::min(ready.size(), server.Listeners.size());
  // Callers first: one that leaves frees its descriptor before the listeners take new ones.
  for (size_t i = listeners; i < ready.size(); ++i)
    if (ready[i].revents && server.Callers.count(ready[i].fd)) TakeCaller(server, ready[i].fd, now);
  for (auto it = server.Callers.begin(); it != server.Callers.end();) {
    Caller& caller = (it++)->second;
    if (now < LoginPhaseDeadline(caller)) continue;
    if (now < caller.Deadline) {
      Step(server, caller.Fd, LoginPhaseTimeUp(caller, server.Context, now), now);
      continue;
    }
    EndLoginLate(caller);
    ForgetCaller(server, caller.Fd, true);
  }
  for (size_t i = 0; i < listeners; ++i)
    if (server.AcceptPausedUntil == 0 && (ready[i].revents || resumed))
      AcceptAll(server, server.Listeners[i], now);
}

int MillisToNextDeadline(const Server& server, int64_t now) {
  int64_t next = server.AcceptPausedUntil > 0 ? server.AcceptPausedUntil : INT64_MAX;
  for (const auto& [fd, caller] : server.Callers) next = std::min(next, LoginPhaseDeadline(caller));
  if (next == INT64_MAX) return -1;
  return static_cast<int>(std::clamp<int64_t>(next - now, 0, 24 * 3600 * 1000));
}

void ReapServerDoors(Server& server) {
  for (int node : ReapDoors(server.Doors)) GiveNodeBack(server.Nodes, node);
}

void ForgetCaller(Server& server, int fd, bool closeFd) {
  const auto it = server.Callers.find(fd);
  if (it == server.Callers.end()) return;
  const auto from = server.CallersFrom.find(it->second.PeerHost);
  if (from != server.CallersFrom.end() && --from->second <= 0) server.CallersFrom.erase(from);
  server.Callers.erase(it);
  if (closeFd) Hang(fd);
}

void DropCallers(Server& server) {
  for (const Listener& listener : server.Listeners) close(listener.Fd);
  server.Listeners.clear();
  while (!server.Callers.empty()) ForgetCaller(server, server.Callers.begin()->first, true);
}

}  // namespace serve
