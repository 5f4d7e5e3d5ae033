// The pieces every kind's login shares, and the PROXY header phase.
#include "tools/serve/login.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "host/log.h"
#include "tools/serve/proxy_header.h"

namespace serve {
namespace {

bool WouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }

// The bytes of a descriptor that is no socket (standard input as a pipe or
// a terminal) are read plainly; `peeked` false then, as they are taken.
ssize_t Receive(int fd, char* bytes, size_t room, int flags, bool& peeked) {
  const ssize_t count = recv(fd, bytes, room, flags);
  peeked = (flags & MSG_PEEK) != 0;
  if (count >= 0 || errno != ENOTSOCK) return count;
  peeked = false;
  return read(fd, bytes, room);
}

}  // namespace

LoginStep Gone(const Caller& caller, const std::string& why) {
  host::LogForNode(0, "caller from " + caller.Peer + " " + why);
  return {LoginOutcome::Gone, {}, {}, {}, {}};
}

ssize_t ReadLogin(Caller& caller, char* bytes, LoginStep& gone) {
  bool peeked;
  const ssize_t count = Receive(caller.Fd, bytes, MaxLoginReadBytes, 0, peeked);
  if (count < 0 && WouldBlock()) return -1;
  if (count <= 0) return gone = Gone(caller, "left before the door"), 0;
  if ((caller.BytesIn += static_cast<size_t>(count)) > MaxLoginBytes)
    return gone = Gone(caller, "sent too much while logging in"), 0;
  return count;
}

Peeked PeekHandshake(Caller& caller, const std::string& taken, size_t room) {
  Peeked made;
  std::string bytes(room, '\0');
  bool peeked;
  const ssize_t count = Receive(caller.Fd, bytes.data(), room, MSG_PEEK, peeked);
  if (count < 0 && WouldBlock()) return made;
  if (count <= 0) return made.Left = true, made;
  bytes.resize(static_cast<size_t>(count));
  made.Plain = !peeked;
  made.Seen = taken + bytes;
  return made;
}

bool TakeHandshake(Caller& caller, std::string& taken, const Peeked& peeked, size_t used) {
  const size_t take = used - taken.size();
  std::string bytes(take, '\0');
  bool again;
  if (!peeked.Plain && take > 0 && Receive(caller.Fd, bytes.data(), take, 0, again) != static_cast<ssize_t>(take))
    return false;
  taken.append(peeked.Seen, taken.size(), take);
  return true;
}

int64_t LoginDeadline(const Caller& caller) { return caller.Deadline; }
LoginStep NoTimeUp(Caller&, const ServeContext&, int64_t) { return {}; }
std::string NoWords(const Caller&) { return ""; }

LoginStep TakeProxyHeader(Caller& caller) {
  auto& wait = std::get<ProxyWait>(caller.State);
  const Peeked peeked = PeekHandshake(caller, wait.Taken, MaxProxyHeaderBytes - wait.Taken.size());
  if (peeked.Left) return Gone(caller, "left before its PROXY header");
  if (peeked.Seen.empty()) return {};
  const ProxyHeader header = ReadProxyHeader(peeked.Seen);
  if (header.State == ProxyState::Refused) {
    host::LogForNode(0, "refused caller from " + caller.Peer + ": " + header.Reason);
    return {LoginOutcome::Gone, {}, {}, {}, {}};
  }
  const size_t used = header.State == ProxyState::Complete ? header.Used : peeked.Seen.size();
  if (!TakeHandshake(caller, wait.Taken, peeked, used)) return Gone(caller, "left before its PROXY header");
  if (header.State == ProxyState::Incomplete) return {};
  return {LoginOutcome::Moved, {}, {}, header.Host, header.Port};
}

}  // namespace serve
