// Web callers: a browser's request (a page file is sent and the connection
// closed), then the WebSocket and the name prompt in its frames, through
// the web login (web_login.h); what waits for the caller is written as the
// socket takes it.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "host/log.h"
#include "tools/serve/login.h"

namespace serve {
namespace {

bool WouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }

LoginStep Closed(Owed last = {}) { return {LoginOutcome::Gone, {}, std::move(last), {}, {}}; }

// A page file's connection ends unlogged; a caller who had opened the
// WebSocket is logged.
LoginStep Left(const Caller& caller) {
  if (std::get<WebLogin>(caller.State).Phase != WebPhase::Request)
    host::LogForNode(0, "caller from " + caller.Peer + " left before the door");
  return Closed();
}

// Writes what waits; once it is all out, the login's last step decides. A
// caller being let go is owed the rest in its closing.
LoginStep WriteWaiting(Caller& caller) {
  WebLogin& web = std::get<WebLogin>(caller.State);
  if (web.Then == WebStep::Hang) return Closed(web.Page.Text ? std::move(web.Page) : Owed(std::move(web.Waiting)));
  while (!web.Waiting.empty()) {
    const ssize_t n = send(caller.Fd, web.Waiting.data(), web.Waiting.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == ENOTSOCK) return Left(caller);
    if (n < 0 && WouldBlock()) return {};
    if (n <= 0) return Left(caller);
    web.Waiting.erase(0, static_cast<size_t>(n));
  }
  if (web.Then == WebStep::Launch) return {LoginOutcome::LoggedIn, web.Name, {}, {}, {}};
  return {};
}

void Start(Caller& caller, const ServeContext&, int64_t) {  // the browser speaks first
  caller.State.emplace<WebLogin>().PeerHost = caller.PeerHost;
}

LoginStep Take(Caller& caller, const ServeContext& context, int64_t now) {
  WebLogin& web = std::get<WebLogin>(caller.State);
  if (web.Owes()) return WriteWaiting(caller);
  char bytes[MaxLoginReadBytes];
  const ssize_t count = recv(caller.Fd, bytes, sizeof bytes, 0);
  if (count < 0 && WouldBlock()) return {};
  if (count <= 0) return Left(caller);
  if ((caller.BytesIn += static_cast<size_t>(count)) > MaxLoginBytes) {
    host::LogForNode(0, "caller from " + caller.Peer + " sent too much while logging in");
    return Closed();
  }
  const bool request = web.Phase == WebPhase::Request;
  std::vector<std::string> log;
  web.Then = TakeWebBytes(web, context.Web, {bytes, static_cast<size_t>(count)}, log, now * 1000);
  for (const std::string& line : log) host::LogForNode(0, line);
  // Behind a trusted proxy the caller's own address is known now: the
  // server counts it there before anything is sent.
  if (request && caller.AddressPending && !web.Address.empty())
    return {LoginOutcome::Moved, {}, {}, web.Address, {}};
  return WriteWaiting(caller);
}

std::string LateWords(const Caller& caller) { return WebTimeUp(std::get<WebLogin>(caller.State)); }

// Before its request is read: an HTTP answer.
std::string Refusal(std::string_view line) { return WebRefusal(line); }

bool UnderWay(const Caller& caller) {
  const auto* web = std::get_if<WebLogin>(&caller.State);
  return web && web->Phase != WebPhase::Request;
}

}  // namespace

extern const CallerOps WebOps = {"web", Start, Take, LoginDeadline, NoTimeUp, LateWords, Refusal, UnderWay};

}  // namespace serve
