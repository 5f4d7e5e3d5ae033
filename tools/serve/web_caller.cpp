// The web caller's socket during its login.
#include "tools/serve/web_caller.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "host/log.h"

namespace serve {
namespace {

bool WouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }

// A page file's connection ends unlogged; a caller who had opened the
// WebSocket is logged.
LoginStep Left(const Caller& caller) {
  if (caller.Web.Phase != WebPhase::Request) host::LogForNode(0, "caller from " + caller.Peer + " left before the door");
  return {LoginOutcome::Gone, {}};
}

// Writes what waits; once it is all out, the login's last step decides.
LoginStep WriteWaiting(Caller& caller) {
  WebLogin& web = caller.Web;
  while (!web.Waiting.empty()) {
    const ssize_t n = send(caller.Fd, web.Waiting.data(), web.Waiting.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == ENOTSOCK) return Left(caller);
    if (n < 0 && WouldBlock()) return {};
    if (n <= 0) return web.Then == WebStep::Hang ? LoginStep{LoginOutcome::Gone, {}} : Left(caller);
    web.Waiting.erase(0, static_cast<size_t>(n));
  }
  if (web.Then == WebStep::Hang) return {LoginOutcome::Gone, {}};
  if (web.Then == WebStep::Launch) return {LoginOutcome::LoggedIn, web.Name};
  return {};
}

}  // namespace

LoginStep TakeWebCaller(Caller& caller, const WebSettings& settings, int64_t nowMicros) {
  WebLogin& web = caller.Web;
  if (!web.Waiting.empty()) return WriteWaiting(caller);
  char bytes[MaxLoginReadBytes];
  const ssize_t count = recv(caller.Fd, bytes, sizeof bytes, 0);
  if (count < 0 && WouldBlock()) return {};
  if (count <= 0) return Left(caller);
  if ((caller.BytesIn += static_cast<size_t>(count)) > MaxLoginBytes) {
    host::LogForNode(0, "caller from " + caller.Peer + " sent too much while logging in");
    return {LoginOutcome::Gone, {}};
  }
  std::vector<std::string> log;
  web.Then = TakeWebBytes(web, settings, {bytes, static_cast<size_t>(count)}, log, nowMicros);
  for (const std::string& line : log) host::LogForNode(0, line);
  return WriteWaiting(caller);
}

}  // namespace serve
