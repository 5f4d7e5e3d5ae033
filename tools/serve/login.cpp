// The login phases: the telnet name prompt and the rlogin handshake.
#include "tools/serve/login.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "host/cp437.h"
#include "host/log.h"
#include "tools/serve/hang_up.h"
#include "tools/serve/rlogin.h"
#include "tools/serve/web_caller.h"

namespace serve {
namespace {

// The handshake can be no longer than its four NULs and three longest fields.
constexpr size_t MaxHandshakeBytes = 4 + 3 * MaxRloginField;

LoginStep Gone(const Caller& caller, const std::string& why) {
  host::LogForNode(0, "caller from " + caller.Peer + " " + why);
  return {LoginOutcome::Gone, {}};
}

// The bytes of a descriptor that is no socket (standard input as a pipe or
// a terminal) are read plainly; `peeked` false then, as they are taken.
ssize_t Receive(int fd, char* bytes, size_t room, int flags, bool& peeked) {
  const ssize_t count = recv(fd, bytes, room, flags);
  peeked = (flags & MSG_PEEK) != 0;
  if (count >= 0 || errno != ENOTSOCK) return count;
  peeked = false;
  return read(fd, bytes, room);
}

LoginStep TakeNamePrompt(Caller& caller) {
  char bytes[MaxLoginReadBytes];
  bool peeked;
  const ssize_t count = Receive(caller.Fd, bytes, sizeof bytes, 0, peeked);
  if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return {};
  if (count <= 0) return Gone(caller, "left before the door");
  if ((caller.BytesIn += static_cast<size_t>(count)) > MaxLoginBytes) return Gone(caller, "sent too much while logging in");
  std::string name;
  switch (TypeAtPrompt(caller.Prompt, caller.Fd, bytes, static_cast<size_t>(count), name)) {
    case PromptResult::Waiting: return {};
    case PromptResult::Named:
      host::LogForNode(0, "telnet caller " + host::Cp437ToUtf8(name) + " from " + caller.Peer);
      return {LoginOutcome::LoggedIn, name};
    case PromptResult::GaveUp: return Gone(caller, "gave no name");
  }
  return {};
}

// The handshake's bytes are taken off the socket and no more: what the
// caller typed after it stays there for the door to read, in order. (From
// a descriptor that cannot be peeked at, what was read is taken.)
LoginStep TakeRloginHandshake(Caller& caller) {
  char bytes[MaxHandshakeBytes + 1];
  bool peeked;
  const ssize_t count = Receive(caller.Fd, bytes, sizeof bytes, MSG_PEEK, peeked);
  if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return {};
  if (count <= 0) return Gone(caller, "left before the door");
  const std::string seen = caller.Handshake + std::string(bytes, static_cast<size_t>(count));
  const RloginHandshake handshake = ReadRloginHandshake(seen);
  if (handshake.State == RloginState::Refused) {
    host::LogForNode(0, "refused rlogin from " + caller.Peer + ": " + handshake.Reason);
    return {LoginOutcome::Gone, {}};
  }
  const size_t take = handshake.State == RloginState::Complete ? handshake.Used - caller.Handshake.size()
                                                                : static_cast<size_t>(count);
  if (peeked && Receive(caller.Fd, bytes, take, 0, peeked) != static_cast<ssize_t>(take))
    return Gone(caller, "left before the door");
  caller.Handshake.append(bytes, take);
  if (handshake.State == RloginState::Incomplete) return {};
  Send(caller.Fd, std::string(1, '\0'));
  host::LogForNode(0, "rlogin caller " + handshake.Name + (handshake.Tag.empty() ? "" : " [" + handshake.Tag + "]") +
                          " from " + caller.Peer + " terminal " + handshake.Terminal);
  return {LoginOutcome::LoggedIn, handshake.Name};
}

}  // namespace

void StartLogin(Caller& caller) {
  switch (caller.Kind) {
    case ListenerKind::Telnet:
      caller.Phase = LoginPhase::NamePrompt;
      StartNamePrompt(caller.Prompt, caller.Fd);
      break;
    case ListenerKind::Rlogin: caller.Phase = LoginPhase::RloginHandshake; break;
    case ListenerKind::Web:  // the browser speaks first
      caller.Phase = LoginPhase::Web;
      caller.Web.PeerHost = caller.PeerHost;
      break;
  }
}

LoginStep TakeLoginInput(Caller& caller, const ServeContext& context) {
  switch (caller.Phase) {
    case LoginPhase::NamePrompt: return TakeNamePrompt(caller);
    case LoginPhase::RloginHandshake: return TakeRloginHandshake(caller);
    case LoginPhase::Web: return TakeWebCaller(caller, context.Web);
  }
  return {};
}

void EndLoginLate(Caller& caller) {
  host::LogForNode(0, "caller from " + caller.Peer + " did not log in in time");
  switch (caller.Phase) {
    case LoginPhase::NamePrompt: Send(caller.Fd, LoginTimeUp); break;
    case LoginPhase::Web: Send(caller.Fd, WebTimeUp(caller.Web)); break;
    case LoginPhase::RloginHandshake: break;  // the client shows nothing before its NUL
  }
}

}  // namespace serve
