// The pieces every kind's login shares, and the PROXY header phase.
#include "tools/serve/login.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "host/log.h"
#include "tools/serve/proxy_header.h"

namespace serve {
namespace {

// An interrupted call counts as nothing to read yet, so the caller is kept and tried again at a
// later step. It reads errno, so call it straight after the failed read.
bool WouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }

// The bytes of a descriptor that is no socket (standard input as a pipe or
// a terminal) are read plainly; `peeked` false then, as they are taken.
ssize_t Receive(int fd, char* bytes, size_t room, int flags, bool& peeked) {
  const ssize_t count = recv(fd, bytes, room, flags);
  peeked = (flags & MSG_PEEK) != 0;
  if (count >= 0 || errno != ENOTSOCK) return count;
  // Even if a peek was asked for, read() has removed these bytes, and TakeHandshake must not take
  // them a second time.
  peeked = false;
  return read(fd, bytes, room);
}

}  // namespace

LoginStep Gone(const Caller& caller, const std::string& why) {
  host::LogForNode(0, "caller from " + caller.Peer + " " + why);
  return {LoginOutcome::Gone, {}, {}, {}, {}};
}

// `bytes` must have room for MaxLoginReadBytes. BytesIn adds up over the calls, and the read that
// takes it past MaxLoginBytes is answered with 0, so its bytes go unused.
ssize_t ReadLogin(Caller& caller, char* bytes, LoginStep& gone) {
  bool peeked;
  const ssize_t count = Receive(caller.Fd, bytes, MaxLoginReadBytes, 0, peeked);
  if (count < 0 && WouldBlock()) return -1;
  if (count <= 0) return gone = Gone(caller, "left before the door"), 0;
  if ((caller.BytesIn += static_cast<size_t>(count)) > MaxLoginBytes)
    return gone = Gone(caller, "sent too much while logging in"), 0;
  return count;
}

bool TakeHandshake(Caller& caller, std::string& taken, size_t room, const HandshakeWords& words,
                   const std::function<Judged(const std::string&)>& judge, LoginStep& step) {
  step = {};
  std::string seen(room, '\0');
  bool peeked;
  const ssize_t count = Receive(caller.Fd, seen.data(), room, MSG_PEEK, peeked);
  if (count < 0 && WouldBlock()) return false;
  if (count <= 0) return step = Gone(caller, words.Left), false;
  seen.resize(static_cast<size_t>(count));
  // The judge sees the handshake from its first byte, so its Used counts the bytes taken in
  // earlier calls too.
  seen.insert(0, taken);
  const Judged judged = judge(seen);
  if (judged.Refused) {
    host::LogForNode(0, std::string("refused ") + words.Kind + " from " + caller.Peer + ": " + judged.Reason);
    return step = {LoginOutcome::Gone, {}, {}, {}, {}}, false;
  }
  // With 10 bytes taken and 30 peeked, `seen` holds 40; if Used is 25, 15 are taken now and 15
  // stay on the socket. A Used below taken.size() would wrap round. An incomplete handshake takes
  // all it saw, so that poll does not wake again for the same bytes.
  const size_t take = (judged.Complete ? judged.Used : seen.size()) - taken.size();
  std::string bytes(take, '\0');
  bool again;
  // A descriptor that cannot be peeked at has had its bytes taken already.
  if (peeked && take > 0 && Receive(caller.Fd, bytes.data(), take, 0, again) != static_cast<ssize_t>(take))
    return step = Gone(caller, words.Left), false;
  taken.append(seen, taken.size(), take);
  return judged.Complete;
}

int64_t LoginDeadline(const Caller& caller) { return caller.Deadline; }
LoginStep NoTimeUp(Caller&, const ServeContext&, int64_t) { return {}; }
std::string NoWords(const Caller&) { return ""; }

LoginStep TakeProxyHeader(Caller& caller) {
  auto& wait = std::get<ProxyWait>(caller.State);
  ProxyHeader header;
  LoginStep step;
  // The room shrinks by what was taken, which keeps the header within MaxProxyHeaderBytes over all
  // calls.
  if (!TakeHandshake(caller, wait.Taken, MaxProxyHeaderBytes - wait.Taken.size(),
                     {"left before its PROXY header", "caller"},
                     [&header](const std::string& seen) {
                       // Each call parses afresh into the outer `header`, so after the complete
                       // one it holds the Host and Port returned below.
                       header = ReadProxyHeader(seen);
                       return Judged{header.State == ProxyState::Refused, header.State == ProxyState::Complete,
                                     header.Used, header.Reason};
                     },
                     step))
    return step;
  return {LoginOutcome::Moved, {}, {}, header.Host, header.Port};
}

}  // namespace serve
