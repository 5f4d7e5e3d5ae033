// Fuzzes a connecting caller as the door server takes it: the first byte
// picks telnet, rlogin or web, and whether a PROXY header comes first; the rest arrives on a local socket in reads whose
// sizes the input gives (a length byte, then that many bytes). Whatever
// comes, the login stays within its bounds, answers within its bounds, and
// ends at its deadline, its closing a moment later; a caller who logs in is handed over (to a door that
// cannot start, so nothing runs) and leaves the server's table.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "fuzz/fuzz_door.h"
#include "tools/serve/hang_up.h"
#include "tools/serve/server.h"

namespace {

serve::ServeContext Context(bool behindBalancer) {
  serve::ServeContext context;
  if (behindBalancer) context.Options.ProxyFrom = {"local"};  // a socketpair's peer
  context.Options.Nodes = 2;
  context.Options.LoginSeconds = 60;
  context.Settings.NodeDirectory = (fuzz::ScratchDir() / "nodes").string();
  context.DoorProgram = (fuzz::ScratchDir() / "no-door").string();
  context.Config = (fuzz::ScratchDir() / "quorla.conf").string();
  context.Web.PageDirectory = (fuzz::ScratchDir() / "no-page").string();
  return context;
}

void StepOnce(serve::Server& server, int64_t now) {
  std::vector<pollfd> fds = serve::ServerWatches(server);
  poll(fds.data(), fds.size(), 0);
  serve::StepServer(server, fds, now);
}

// What the server sent the caller, read off and counted.
size_t Drain(int fd) {
  char bytes[65536];
  size_t total = 0;
  ssize_t count;
  while ((count = recv(fd, bytes, sizeof bytes, MSG_DONTWAIT)) > 0) total += static_cast<size_t>(count);
  return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the kind, and whether a PROXY header comes first.
  static const serve::ServeContext direct = Context(false), balanced = Context(true);
  const serve::ServeContext& context = data[0] & 4 ? balanced : direct;
  serve::Server server = serve::MakeServer(context);
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return 0;
  fcntl(ends[0], F_SETFL, O_NONBLOCK);
  const serve::ListenerKind kinds[] = {serve::ListenerKind::Telnet, serve::ListenerKind::Rlogin,
                                       serve::ListenerKind::Web};
  const serve::ListenerKind kind = kinds[data[0] % 3];
  serve::AdmitCaller(server, ends[0], kind, 0);
  fuzz::Require(server.Callers.size() == 1);
  size_t sent = 0, answered = Drain(ends[1]);
  int64_t now = 0;
  for (size_t at = 1; at < size && !server.Callers.empty(); now += 10) {
    const size_t length = std::min<size_t>(1 + data[at], size - at - 1);
    if (length > 0 && send(ends[1], data + at + 1, length, MSG_NOSIGNAL) > 0) sent += length;
    at += 1 + length;
    StepOnce(server, now);
    answered += Drain(ends[1]);
    for (const auto& [fd, caller] : server.Callers) {
      fuzz::Require(caller.BytesIn <= serve::MaxLoginBytes + serve::MaxLoginReadBytes);
      if (const auto* rlogin = std::get_if<serve::RloginLogin>(&caller.State))
        fuzz::Require(rlogin->Taken.size() <= 4 + 3 * 64);
      if (const auto* prompt = std::get_if<serve::PromptLogin>(&caller.State))
        fuzz::Require(prompt->Prompt.Line.Typed.size() <= serve::MaxNameLength + 1 &&
                      prompt->Prompt.Line.Pending.size() < 4);
      if (const auto* web = std::get_if<serve::WebLogin>(&caller.State))
        fuzz::Require(web->Received.size() <= serve::MaxRequestBytes + 1 &&
                      web->Line.Typed.size() <= serve::MaxNameLength + 1);
    }
    // The echo is at most what was typed; negotiation and prompts add a bounded amount.
    fuzz::Require(answered <= 4 * sent + 4096);
  }
  // At the deadline every caller is let go; its closing ends in a moment.
  const int64_t deadline = context.Options.LoginSeconds * 1000LL;
  StepOnce(server, std::max(now, deadline));
  fuzz::Require(server.Callers.size() == server.ClosingCallers && server.CallersFrom.empty());
  StepOnce(server, std::max(now, deadline) + serve::LingerMillis);
  fuzz::Require(server.Callers.empty());
  fuzz::Require(server.Doors.empty() && server.Nodes.States[0] == serve::NodeState::Free);
  serve::DropCallers(server);
  close(ends[1]);
  return 0;
}
